#pragma once
#include "DemoState.h"
#include "service_core/FakeAgentService.h"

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

// The agent service of `scripts/run.sh --demo`: the scripted service of
// tools/service_core with routes that keep a small in-memory service behind
// them (DemoState.h). The demo accounts and their data are there from the
// start (DemoSeed.cpp); new accounts register, confirm with a code that this
// program prints, and sign in. Guests chat without an account, and the Apple
// and Google buttons go through a small sign-in page of its own that signs in
// to the demo account. What it does not serve it refuses with one text the
// app knows. Nothing is written to disk.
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
    using Account = DemoAccount;
    using Guest = DemoGuest;
    using Turn = DemoTurn;
    using Conversation = DemoConversation;
    using TasksPageData = Account::TasksPageData;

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
    Account &createAccount(const QString &email, const QString &name, const QString &password);
    void setPassword(Account &account, const QString &password);
    bool passwordMatches(const Account &account, const QString &password) const;
    QString newSession(const Account &account);
    Account *accountOf(const Request &request);
    QString newCode(Account &account, const QString &what);
    QJsonObject addAgent(Account &account, QJsonObject agent);
    Conversation *conversationOf(const Account &account, const QString &conversationId);

    // The accounts and the sign-in page (DemoAccounts.cpp).
    Reply version(const Request &request);
    Reply login(const Request &request);
    Reply registerAccount(const Request &request);
    Reply verifyEmail(const Request &request);
    Reply resendCode(const Request &request);
    Reply forgotPassword(const Request &request);
    Reply resetPassword(const Request &request);
    Reply revoke(const Request &request, Account &account);
    Reply changePassword(const Request &request, Account &account);
    Reply deleteAccount(const Request &request, Account &account);
    Reply tokenUsage(const Request &request, Account &account);
    Reply accepted(const Request &request, Account &account);
    Reply portalStart(const Request &request);
    Reply exchangePortalCode(const Request &request);
    // Guests (DemoGuests.cpp).
    Guest *guestOf(const Request &request);
    void countGuestTokens(Guest &guest, qint64 tokens);
    QJsonObject guestUsage(Guest &guest);
    Reply startGuest(const Request &request);
    Reply guestChat(const Request &request);
    Reply importGuestChats(const Request &request, Account &account);
    // The agents, their uploads, tool groups and notices (DemoAgents.cpp).
    Reply agents(const Request &request, Account &account);
    Reply createAgent(const Request &request, Account &account);
    Reply changeAgent(const Request &request, Account &account);
    Reply deleteAgent(const Request &request, Account &account);
    Reply resetAgent(const Request &request, Account &account);
    Reply uploadFile(const Request &request, Account &account, const QString &agentId);
    Reply toolGroups(const Request &request, Account &account, const QString &agentId);
    Reply notices(const Request &request, Account &account);
    Reply openNotice(const Request &request, Account &account);
    // The chats and their runs (DemoChats.cpp).
    std::shared_ptr<DemoRun> startRun(Turn turn, const QString &agentName, const QString &userText);
    Reply messages(const Request &request, Account &account);
    Reply sendMessage(const Request &request, Account &account);
    Reply storedRequest(const Request &request, Account &account);
    Reply cancel(const Request &request, Account &account);
    Reply context(const Request &request, Account &account);
    Reply changeContext(const Request &request, Account &account);
    Reply report(const Request &request, Account &account);
    Reply runEvents(const Request &request, Account &account);
    Reply runUsage(const Request &request, Account &account);
    // Approvals (DemoApprovals.cpp).
    Reply approvals(const Request &request, Account &account);
    Reply decideApproval(const Request &request, Account &account);
    Reply approvalReaction(const Request &request, Account &account);
    // The agents' workspaces (DemoWorkspace.cpp).
    Reply workspaceListing(const Request &request, Account &account, const QString &agentId);
    Reply workspaceContent(const Request &request, Account &account, const QString &agentId);
    Reply workspaceDownload(const Request &request, Account &account, const QString &agentId);
    Reply workspaceToolCalls(const Request &request, Account &account, const QString &agentId);
    // Tasks and the tasks page's device requests (DemoTasks.cpp).
    Reply tasks(const Request &request, Account &account);
    Reply addTask(const Request &request, Account &account);
    Reply changeTask(const Request &request, Account &account);
    Reply deleteTask(const Request &request, Account &account);
    Reply replayTask(const Request &request, Account &account);
    Reply deviceRequests(const Request &request, Account &account);
    Reply answerDeviceRequest(const Request &request, Account &account);
    // Agent settings: tool permissions and recurring tasks (DemoAgentSettings.cpp).
    QList<QPair<QString, bool>> *permissionsOf(Account &account, const QString &agentId);
    Reply permissions(const Request &request, Account &account);
    Reply changePermission(const Request &request, Account &account);
    Reply schedules(const Request &request, Account &account, const QString &agentId);
    Reply addSchedule(const Request &request, Account &account, const QString &agentId);
    Reply endSchedule(const Request &request, Account &account, const QString &agentId);
    // The account pages (DemoAccountPages.cpp).
    Reply me(const Request &request, Account &account);
    Reply changeMe(const Request &request, Account &account);
    Reply confirmAddress(const Request &request, Account &account);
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
    DemoState _state;
};

} // namespace halvo::demo
