#pragma once
#include "DemoRun.h"
#include "support/FakeAgentService.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace halvo::demo {

struct DemoOptions {
    quint16 port = 8790;
    int wordDelayMs = 45;
    // Prints the method and path of every request (the app polls, so this is a lot).
    bool logRequests = false;
    // The service's clock, in UTC: sign-in locks, codes, usage periods and the
    // times of messages follow it. The pace of a streamed reply does not.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // What a new guest has used of today's allowance when it starts, so that
    // the guest profile can be seen close to its daily limit.
    qint64 guestDailyUsedAtStart = 0;
    // The accounts of the usage states and the busy account beside the demo
    // account (the tests of other things leave them out).
    bool moreAccounts = true;
};

// The agent service of `scripts/run.sh --demo`: the tests' fake service with
// routes that keep a small in-memory service behind them. One confirmed
// account with two agents, a short history, a pending approval and two tasks
// is there from the start; new accounts register, confirm with a code that
// this program prints, and sign in. Guests chat without an account, and the
// Apple and Google buttons go through a small sign-in page of its own that
// signs in to the demo account. What it does not serve it refuses with one
// text the app knows. Nothing is written to disk.
class DemoService : public QObject {
    Q_OBJECT
public:
    using Request = FakeAgentService::Request;
    using Reply = FakeAgentService::Reply;

    DemoService(const DemoOptions &options, QTextStream &out, QObject *parent = nullptr);

    bool isListening() const { return _service.isListening(); }
    QString listenError() const { return _service.listenError(); }
    QString origin() const { return _service.origin(); }

    static QString demoEmail();
    static QString demoPassword();
    // The account with a year of use (same password).
    static QString busyEmail();
    // The accounts that show one usage state each (same password), with a
    // few words on what each shows.
    static QList<QPair<QString, QString>> usageAccounts();

private:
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
    struct Account {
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
    using TasksPageData = Account::TasksPageData;
    // An anonymous guest, known by its token.
    struct Guest {
        qint64 used = 0;
        qint64 dailyUsed = 0;
        QDate day; // the day (Berlin time) that dailyUsed counts
    };
    // A code of the sign-in page, waiting to be exchanged with its verifier.
    struct PortalCode {
        QString challenge;
        QDateTime expires;
    };
    struct Turn {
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
    struct Conversation {
        QString accountEmail;
        QString agentId;
        QList<QJsonObject> messages; // oldest first
        QHash<QString, QString> runByClientKey;
        QString contextMode = QStringLiteral("full");
    };

    // The seed data of every account (DemoSeed.cpp).
    void seed();
    Account &seedDemoAccount(const QString &email, const QString &name);
    void seedUsageAccounts();
    void seedBusyAccount();
    // The areas' first data; the workspace and knowledge of every agent,
    // also one made later, are made on their first use.
    void seedAgentSettings(Account &account, const QString &agentId);
    void seedTasksPage(Account &account, const QString &miaId, const QString &theoId);
    void seedCalendar(Account &account);
    void seedKnowledge(Account &account);
    void seedSharedKnowledge(Account::Knowledge &knowledge);
    void seedAgentKnowledge(Account::Knowledge &knowledge, const QString &agentId);
    void seedWorkspace(Account &account, const QString &agentId);
    void addRoutes();
    void addAgentSettingsRoutes();
    void addTasksRoutes();
    void addSecretsRoutes();
    void addWorkspaceRoutes();
    void addCalendarRoutes();
    void addKnowledgeRoutes();
    void addPromptRoutes();
    void route(const QString &method, const QString &pattern, Reply (DemoService::*handler)(const Request &));
    void routeSigned(const QString &method, const QString &pattern,
                     Reply (DemoService::*handler)(const Request &, Account &));
    // A signed-in request about one of the account's agents: `pattern` follows
    // "/v1/agents/<id>", and an agent the account does not have is not found.
    void routeAgent(const QString &method, const QString &pattern,
                    Reply (DemoService::*handler)(const Request &, Account &, const QString &agentId));
    void settleRuns();
    void addAccountPageRoutes();

    QString nextId(const QString &prefix);
    // Messages carry ids in the service's form (a UUID), which the app tells
    // from the ids it makes itself.
    static QString messageId();
    QDateTime now() const { return _options.now(); }
    QString stamp(qint64 laterMs = 0) const;
    void printCode(const QString &what, const QString &email, const QString &code);
    Reply session(Account &account, int status = 200);
    Reply unserved(const Request &request);
    Guest *guestOf(const Request &request);
    void countGuestTokens(Guest &guest, qint64 tokens);
    QJsonObject guestUsage(Guest &guest);
    Account &createAccount(const QString &email, const QString &name, const QString &password);
    void setPassword(Account &account, const QString &password);
    bool passwordMatches(const Account &account, const QString &password) const;
    QString newSession(const Account &account);
    Account *accountOf(const Request &request);
    QString newCode(Account &account, const QString &what);
    QJsonObject addAgent(Account &account, QJsonObject agent);
    Conversation *conversationOf(const Account &account, const QString &conversationId);
    std::shared_ptr<DemoRun> startRun(Turn turn, const QString &agentName, const QString &userText);

    // Public account requests.
    Reply login(const Request &request);
    Reply registerAccount(const Request &request);
    Reply verifyEmail(const Request &request);
    Reply resendCode(const Request &request);
    Reply forgotPassword(const Request &request);
    Reply resetPassword(const Request &request);
    Reply version(const Request &request);
    Reply startGuest(const Request &request);
    Reply guestChat(const Request &request);
    Reply portalStart(const Request &request);
    Reply exchangePortalCode(const Request &request);
    // Signed-in requests.
    Reply revoke(const Request &request, Account &account);
    Reply changePassword(const Request &request, Account &account);
    Reply deleteAccount(const Request &request, Account &account);
    Reply agents(const Request &request, Account &account);
    Reply createAgent(const Request &request, Account &account);
    Reply changeAgent(const Request &request, Account &account);
    Reply deleteAgent(const Request &request, Account &account);
    Reply resetAgent(const Request &request, Account &account);
    Reply uploadFile(const Request &request, Account &account, const QString &agentId);
    // The agents' workspaces (DemoWorkspace.cpp).
    Reply workspaceListing(const Request &request, Account &account, const QString &agentId);
    Reply workspaceContent(const Request &request, Account &account, const QString &agentId);
    Reply workspaceDownload(const Request &request, Account &account, const QString &agentId);
    Reply workspaceToolCalls(const Request &request, Account &account, const QString &agentId);
    Reply tasks(const Request &request, Account &account);
    Reply addTask(const Request &request, Account &account);
    Reply changeTask(const Request &request, Account &account);
    Reply deleteTask(const Request &request, Account &account);
    Reply replayTask(const Request &request, Account &account);
    Reply approvals(const Request &request, Account &account);
    Reply decideApproval(const Request &request, Account &account);
    Reply approvalReaction(const Request &request, Account &account);
    Reply messages(const Request &request, Account &account);
    Reply sendMessage(const Request &request, Account &account);
    Reply storedRequest(const Request &request, Account &account);
    Reply cancel(const Request &request, Account &account);
    Reply context(const Request &request, Account &account);
    Reply changeContext(const Request &request, Account &account);
    Reply report(const Request &request, Account &account);
    Reply runEvents(const Request &request, Account &account);
    Reply runUsage(const Request &request, Account &account);
    Reply tokenUsage(const Request &request, Account &account);
    Reply importGuestChats(const Request &request, Account &account);
    Reply toolGroups(const Request &request, Account &account, const QString &agentId);
    Reply notices(const Request &request, Account &account);
    Reply openNotice(const Request &request, Account &account);
    Reply accepted(const Request &request, Account &account);
    // Agent settings: tool permissions and recurring tasks.
    QList<QPair<QString, bool>> *permissionsOf(Account &account, const QString &agentId);
    Reply permissions(const Request &request, Account &account);
    Reply changePermission(const Request &request, Account &account);
    Reply schedules(const Request &request, Account &account, const QString &agentId);
    Reply addSchedule(const Request &request, Account &account, const QString &agentId);
    Reply endSchedule(const Request &request, Account &account, const QString &agentId);
    // The account pages.
    Reply me(const Request &request, Account &account);
    Reply changeMe(const Request &request, Account &account);
    Reply confirmAddress(const Request &request, Account &account);
    // The tasks page (DemoTasks.cpp).
    Reply deviceRequests(const Request &request, Account &account);
    Reply answerDeviceRequest(const Request &request, Account &account);
    // Credentials, mailbox and Google link of an agent (DemoSecrets.cpp).
    Reply credentialList(const Request &request, Account &account, const QString &agentId);
    Reply storeCredential(const Request &request, Account &account, const QString &agentId);
    Reply revokeCredential(const Request &request, Account &account, const QString &agentId);
    Reply connectMailbox(const Request &request, Account &account, const QString &agentId);
    Reply disconnectMailbox(const Request &request, Account &account, const QString &agentId);
    Reply startGoogle(const Request &request, Account &account, const QString &agentId);
    Reply copyGoogle(const Request &request, Account &account, const QString &agentId);
    Reply googleConsent(const Request &request);
    Reply googleConsentDone(const Request &request);
    // Calendar (DemoCalendar.cpp): events and alarms per agent.
    Reply calendarEvents(const Request &request, Account &account, const QString &agentId);
    Reply addCalendarEvent(const Request &request, Account &account, const QString &agentId);
    Reply deleteCalendarEvent(const Request &request, Account &account);
    Reply calendarAlarms(const Request &request, Account &account, const QString &agentId);
    Reply setCalendarAlarm(const Request &request, Account &account, const QString &agentId);
    Reply cancelCalendarAlarm(const Request &request, Account &account);
    // Knowledge (DemoKnowledge.cpp).
    // The account's knowledge, each part made on its first use.
    Account::Knowledge &knowledgeOf(Account &account, const QString &agentId);
    Reply memories(const Request &request, Account &account, const QString &agentId);
    Reply addMemory(const Request &request, Account &account, const QString &agentId);
    Reply changeMemory(const Request &request, Account &account, const QString &agentId);
    Reply forgetMemory(const Request &request, Account &account, const QString &agentId);
    Reply clearMemories(const Request &request, Account &account, const QString &agentId);
    Reply journal(const Request &request, Account &account, const QString &agentId);
    Reply nights(const Request &request, Account &account, const QString &agentId);
    Reply undoNight(const Request &request, Account &account, const QString &agentId);
    Reply sharedMemories(const Request &request, Account &account);
    Reply addSharedMemory(const Request &request, Account &account);
    Reply changeSharedMemory(const Request &request, Account &account);
    Reply forgetSharedMemory(const Request &request, Account &account);
    // Prompt refinement (DemoPrompts.cpp).
    Reply preparePrompt(const Request &request, Account &account);

    DemoOptions _options;
    QTextStream &_out;
    FakeAgentService _service;
    quint64 _next = 0;
    QHash<QString, Account> _accounts;       // by lower-case e-mail
    QHash<QString, QString> _sessions;       // token -> lower-case e-mail
    QHash<QString, Conversation> _conversations;
    QHash<QString, Turn> _turns;             // by run id
    QHash<QString, Guest> _guests;           // by guest token
    QHash<QString, PortalCode> _portalCodes; // by code
};

} // namespace halvo::demo
