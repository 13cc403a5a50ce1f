#pragma once
// What the demo service holds, all of it in memory: the accounts with their
// agents and every area's records, the sessions, the chats and their running
// turns, the guests and the open codes of the sign-in page. The routes
// (Demo*.cpp) read and change it; DemoSeed.cpp fills it at start.
#include "DemoRun.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace halvo::demo {

// What each agent may do and when it works by itself, by agent id.
struct AgentSettings {
    // Tool id and allowed, in the order the service offers them.
    QHash<QString, QList<QPair<QString, bool>>> permissions;
    QHash<QString, QList<QJsonObject>> schedules;
};
// The account page's confirmation of the e-mail address, apart from the
// code that unlocks a new account's sign-in.
struct AddressCheck {
    bool confirmed = false;
    QString code; // the open code, sent when the page first asks
};
// An account and all that its agents hold.
struct DemoAccount {
    QString id;
    QString email;
    QString name;
    QString language = QStringLiteral("en");
    QByteArray salt;
    QByteArray passwordHash;
    bool confirmed = false;
    bool onboardingCompleted = false;
    QString code; // the open confirmation or reset code
    int failedSignIns = 0;
    QDateTime lockedUntil; // sign-in refused until then (invalid: not locked)
    QList<QJsonObject> agents;
    QList<QJsonObject> tasks;
    QList<QJsonObject> approvals;
    QHash<QString, QByteArray> files; // by agent id and path, "<agent>/<path>"
    QSet<QString> emptyFolders;       // "<agent>/<path>" of folders that hold nothing
    // The workspaces' tool-call logs by agent id, oldest first; each call
    // names the run of the answer that made it.
    QHash<QString, QList<QJsonObject>> toolCalls;
    // Tool groups that wait for a key or a link before they work, by agent id.
    QHash<QString, QSet<QString>> toolsToConnect;
    // The execution status an approval gets when it is approved, where it
    // is not "succeeded" (by approval id).
    QHash<QString, QString> approvalOutcomes;
    // Agents whose calendar the service cannot read.
    QSet<QString> failingCalendars;
    // A fixed usage report in place of the one counted from the turns
    // (period fields are added), or a usage route that fails.
    std::optional<QJsonObject> usageReport;
    bool usageFails = false;
    QList<QJsonObject> notices;
    AgentSettings agentSettings;
    AddressCheck address;
    // The tasks page: what the service asks of the user's device.
    struct TasksPageData {
        QList<QJsonObject> deviceRequests;
    } tasksPage;
    // Credentials, mailbox and Google link (values are never kept).
    struct {
        QHash<QString, QList<QJsonObject>> byAgent;
        QHash<QString, QString> googleStarts; // agent id by the state of its consent page
    } credentials;
    // The agents whose workspace holds the demo's folders and files (they
    // live in `files` beside the uploads).
    QSet<QString> workspaceSeeded;
    // The agents' calendars: events and alarms, each with its "agentId".
    struct Calendar {
        QList<QJsonObject> events;
        QList<QJsonObject> alarms;
    } calendar;
    // Knowledge: memories, journal and nights by agent id (each agent's
    // filled in on first use), and what all agents share.
    struct Knowledge {
        QSet<QString> seededAgents;
        bool sharedSeeded = false;
        QHash<QString, QList<QJsonObject>> memories;
        QHash<QString, QList<QJsonObject>> journal;
        QHash<QString, QList<QJsonObject>> nights;
        QList<QJsonObject> shared;
    } knowledge;
};
// An anonymous guest, known by its token.
struct DemoGuest {
    qint64 used = 0;
    qint64 dailyUsed = 0;
    QDate day; // the day (Berlin time) that dailyUsed counts
};
// A code of the sign-in page, waiting to be exchanged with its verifier.
struct PortalCode {
    QString challenge;
    QDateTime expires;
};
struct DemoTurn {
    std::shared_ptr<DemoRun> run;
    QString accountEmail; // lower case
    QDateTime startedAt;
    QString conversationId;
    QString agentId;
    QString userMessageId;
    QString userCreatedAt;
    QString replyId;
    QString replyCreatedAt;
    QString text;
    QJsonObject usage;
    // The question of a stopped turn, out of the chat's history until the
    // turn is sent again: the app keeps its own copy of it under its own id.
    QJsonObject withdrawnQuestion;
    bool recorded = false;
};
struct DemoConversation {
    QString accountEmail;
    QString agentId;
    QList<QJsonObject> messages; // oldest first
    QHash<QString, QString> runByClientKey;
    QString contextMode = QStringLiteral("full");
};

struct DemoState {
    quint64 next = 0; // the counter of the service's ids
    QHash<QString, DemoAccount> accounts;           // by lower-case e-mail
    QHash<QString, QString> sessions;               // token -> lower-case e-mail
    QHash<QString, DemoConversation> conversations; // by conversation id
    QHash<QString, DemoTurn> turns;                 // by run id
    QHash<QString, DemoGuest> guests;               // by guest token
    QHash<QString, PortalCode> portalCodes;         // by code
};

} // namespace halvo::demo
