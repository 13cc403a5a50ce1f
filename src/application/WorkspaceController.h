#pragma once
#include "BuildSettings.h"
#include "application/ControllerHandle.h"
#include "application/Errors.h"
#include "application/SerialQueue.h"
#include "data/Clock.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentTurn.h"
#include "data/signin/SocialCredential.h"
#include "domain/AccountSession.h"
#include "domain/Enums.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"
#include "data/guest/GuestStore.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace halvo {

class WorkspaceRepository;
class ServiceConnectionController;

// Holds the connection state beside the workspace. Only WorkspaceController
// sets it; the banner, the router and the chat list read it.
class ServiceConnectionController : public QObject {
    Q_OBJECT
public:
    explicit ServiceConnectionController(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ServiceConnection value() const { return _value; }
    void set(ServiceConnection value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed(value);
    }

signals:
    void changed(halvo::ServiceConnection value);

private:
    ServiceConnection _value = ServiceConnection::signedOut;
};

// What the controller is built from. Tests replace any of these.
struct ControllerDependencies {
    // Resolves to the repository, read once per build.
    std::function<QCoro::Task<std::shared_ptr<WorkspaceRepository>>()> repository;
    std::shared_ptr<const AgentRuntime> runtime;
    Clock *clock = &systemClock();
    // The hosted service's address, where guests and the public account
    // requests go.
    QString builtInServiceAddress = QString::fromUtf8(build::serviceUrl);
};

// The one owner of the client state. It holds the current Workspace and alone
// replaces it: every change runs through one first-in-first-out queue and is
// saved before it is published. Views read value() and connect to changed(),
// acting only on the parts of the change that concern them.
//
// The operations below are those of the areas built first. Each further area
// (tasks, calendar, knowledge, credentials, files, account pages) keeps its
// operations in a ControllerArea of its own (application/ControllerArea.h,
// TaskOperations.h the example); service reads that change nothing go through
// ServiceReader. Neither adds to this header.
class WorkspaceController : public QObject {
    Q_OBJECT
    friend class ControllerArea;

public:
    enum class State { loading, error, data };

    WorkspaceController(
        ControllerDependencies dependencies, ServiceConnectionController *connection, QObject *parent = nullptr);
    ~WorkspaceController() override;

    // --- The asynchronous value -------------------------------------------
    State state() const { return _state; }
    // The published workspace; none while loading or after a failed load.
    const std::optional<Workspace> &value() const { return _value; }
    // The load failure's message while state() is error.
    const QString &error() const { return _error; }

    // Loads the workspace (again, after a failure: "Try again"). Completes
    // when the value is published or the load failed.
    QCoro::Task<void> build();
    // Ends everything: timers, open reply streams, queued actions.
    void dispose();
    bool disposed() const { return _disposed; }

    // --- What the screens hold -----------------------------------------------
    // The chat of `agentId` is on screen until the handle goes: its replies do
    // not count as unread. One chat is open at a time; a newer mark wins.
    [[nodiscard]] OpenChatHandle markChatOpen(const QString &agentId);
    const std::optional<QString> &openChatAgentId() const { return _openChat; }
    // A voice call with `agentId` runs until the handle goes: the agent's
    // turns ask for a spoken reply.
    [[nodiscard]] VoiceCallHandle markVoiceCall(const QString &agentId);
    bool inVoiceCall(const QString &agentId) const { return _voiceCalls.value(agentId) > 0; }

    QHash<QString, QString> olderCursors;

    static QString effectiveLanguage(const Workspace &workspace);
    // The hosted service's address (where guests and the public account
    // requests go), for the account pages and their legal links.
    const QString &builtInServiceAddress() const { return _deps.builtInServiceAddress; }

    // --- Synchronisation and settings -------------------------------------
    QCoro::Task<void> refreshWorkspace();
    // A refresh is running (another one asked for meanwhile is dropped).
    bool refreshing() const { return _refreshing; }
    QCoro::Task<void> rememberWelcome();
    QCoro::Task<void> acceptAiConsent();
    QCoro::Task<void> setAppearance(Appearance appearance);
    QCoro::Task<void> setChatTextScale(double scale);
    QCoro::Task<void> setLanguage(QString code);
    QCoro::Task<void> setProfileName(QString name);
    QCoro::Task<void> markRead(QString agentId);

    // --- Chat turns -------------------------------------------------------
    QCoro::Task<void> sendMessage(
        QString agentId, QString text, QStringList tools = {}, QStringList attachments = {}, QStringList files = {});
    QCoro::Task<void> stopReply(QString replyId);
    QCoro::Task<void> retryReplies(QString agentId, QString replyId);

    // --- Conversations and approvals --------------------------------------
    QCoro::Task<std::optional<QString>> refreshConversation(QString agentId);
    QCoro::Task<std::optional<QString>> loadOlderMessages(QString agentId, QString cursor);
    QCoro::Task<QJsonObject> chatContext(QString agentId, std::optional<QString> action = std::nullopt);
    QCoro::Task<QString> reportMessage(QString messageId, QString reason, QString note);
    QCoro::Task<bool> decideApproval(QString approvalId, ApprovalStatus decision);

    // --- Agents and avatars ----------------------------------------
    QCoro::Task<QString> createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick = std::nullopt);
    QCoro::Task<void> updateAgent(Agent agent);
    QCoro::Task<void> deleteAgent(QString agentId);
    QCoro::Task<void> resetAgent(QString agentId);
    QCoro::Task<void> replaceAgent(Agent agent);
    QCoro::Task<AvatarPreset> saveAvatarPreset(QString name, AvatarDesign design,
        std::optional<QString> agentId = std::nullopt, std::optional<QString> presetId = std::nullopt);
    QCoro::Task<void> deleteAvatarPreset(QString presetId);
    QCoro::Task<void> assignAvatar(QString agentId, QString presetId);
    QCoro::Task<void> resetAvatar(QString agentId);

    // --- Account and guest ----------------------------------------------
    // AccountOperations.cpp: who the user is. The operations that replace the
    // account refuse while a reply streams.
    QCoro::Task<void> authenticateAccount(
        QString email, QString name, QString password, bool registering, QString serviceAddress);
    QCoro::Task<void> authenticateSocial(SocialCredential credential, QString serviceAddress);
    QCoro::Task<void> signOut();
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<void> deleteAccount(QString email);
    // Requests that need no sign-in; they always go to the hosted service.
    QCoro::Task<QJsonObject> requestPasswordReset(QString email);
    QCoro::Task<QJsonObject> resendVerification(QString email);
    QCoro::Task<QJsonObject> resetPassword(QString email, QString code, QString password);
    QCoro::Task<QJsonObject> verifyEmail(QString email, QString code);
    // GuestOperations.cpp: chatting without an account.
    QCoro::Task<void> startGuest();
    QCoro::Task<QString> newGuestChat();
    QCoro::Task<void> refreshGuestUsage();
signals:
    // The value, the state or the error changed. `change` says what a newly
    // published workspace changed; a load, a failed load or a reload says
    // everything (WorkspaceChange::all()).
    void changed(const halvo::WorkspaceChange &change);

    // ------------------------------------------------------------------------
    // The frame every operation runs through (areas reach it through
    // ControllerArea). Operation files implement their own private parts
    // below; keep them in their blocks.
protected:
    // Our compiler (g++ 12) mishandles some temporaries made inside a co_await
    // expression: it destroyed a lambda converted to std::function twice and
    // lost a copy made by ?:. In a coroutine, build such arguments (a
    // std::function from a lambda, a ?: result, a copyWith(...) result) into a
    // named local first and co_await the call with it moved in.

    // Queues an action behind every action queued before it.
    template <typename T> QCoro::Task<T> _serial(std::function<QCoro::Task<T>()> action)
    {
        return _queue.run<T>(std::move(action));
    }
    // A queued edit of the workspace current when it runs; saved, then published.
    QCoro::Task<void> _change(std::function<Workspace(const Workspace &)> edit);
    // Saves, then publishes (unless disposed). A failed save publishes nothing.
    QCoro::Task<void> _store(Workspace workspace);
    // Runs a service call with connection bookkeeping.
    template <typename T> QCoro::Task<T> _request(std::function<QCoro::Task<T>()> call)
    {
        QPointer<WorkspaceController> self(this);
        try {
            T result = co_await call();
            if (self)
                _connection(ServiceConnection::connected);
            co_return result;
        } catch (const AgentRuntimeException &e) {
            if (self)
                _connectionError(e);
            throw;
        }
    }
    QCoro::Task<void> _requestVoid(std::function<QCoro::Task<void>()> call);
    // A JSON request to the workspace's own service with its token, through
    // _request. The ids fill the path's "{}" slots, one encoded segment each; an unreadable
    // address or an id that is empty, "." or ".." fails before anything is sent.
    // (g++ 12: name every argument before the co_await.)
    QCoro::Task<QJsonObject> _serviceJson(Workspace workspace, QString method, QString pathTemplate,
                                          QStringList ids, QByteArray body = AgentRuntime::emptyJsonBody());
    // The body of one queued edit.
    QCoro::Task<void> _applyEdit(std::function<Workspace(const Workspace &)> edit);
    // Steps 2 to 5 of build: repository, load, demo purge, connection and first fetch.
    QCoro::Task<Workspace> _load();
    void _connection(ServiceConnection value);
    void _connectionError(const AgentRuntimeException &error);
    // The workspace's token, or the "Please sign in again." failure (401).
    static QString _token(const Workspace &workspace);
    static bool _sameScope(const Workspace &workspace, const std::optional<Workspace> &other);
    QString _id();
    QCoro::Task<void> _registerPush(Workspace workspace);
    // The current workspace, or the state's failure when there is none.
    const Workspace &_current() const;

    const AgentRuntime &_runtime() const { return *_deps.runtime; }
    Clock &_clock() const { return *_deps.clock; }

    // --- Synchronisation (WorkspaceSync.cpp) ---
    QCoro::Task<Workspace> _withRemote(Workspace workspace);
    QCoro::Task<Workspace> _fetchRemote(Workspace workspace);
    // The body of one queued refresh.
    QCoro::Task<void> _refreshAction();
    void _syncAccountLanguage(const Workspace &workspace, const QJsonValue &accountLanguage);
    Message _message(const QJsonObject &object, const QString &agentId) const;
    static Approval _approval(const QJsonObject &object);
    static ApprovalStatus _approvalStatus(const QJsonValue &value);

    // --- Settings (SettingsOperations.cpp) ---
    QCoro::Task<void> _setLanguage(QString code);
    QCoro::Task<void> _setProfileName(QString name);

    // --- Agents and avatars (AgentOperations.cpp) ---
    QCoro::Task<QString> _createAgent(QString name, AvatarKind avatar, std::optional<AvatarPreset> pick);
    QCoro::Task<void> _updateAgent(Agent agent);
    QCoro::Task<void> _deleteAgent(QString agentId);
    // Tells the workspace's service of a change through _serviceJson and gives
    // its answer; throws once the controller is gone meanwhile, so the caller
    // can go on to store the change. Call it as a statement of its own and
    // await the task after (see above on g++ 12).
    QCoro::Task<QJsonObject> _sendChange(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                         QByteArray body = AgentRuntime::emptyJsonBody());
    // Sends an agent with one of the runtime's agent calls (create, patch) and
    // gives the agent as the service answered it; called like _sendChange.
    using AgentSend = QCoro::Task<Agent> (AgentRuntime::*)(QUrl origin, QString token, Agent agent) const;
    QCoro::Task<Agent> _sendAgent(Workspace workspace, AgentSend send, Agent agent);

    // --- Chat turns (ChatTurn.cpp) and recovery (TurnRecovery.cpp) ---
    QCoro::Task<void> _finishTurn(QString agentId, QString replyId, std::optional<QString> input = std::nullopt);
    QCoro::Task<void> _commitTurn(QString agentId, QString replyId, AgentTurn turn);
    static std::optional<Message> _userMessageFor(
        const Workspace &workspace, const QString &agentId, const QString &replyId);
    static QString _userTextFor(const Workspace &workspace, const QString &agentId, const QString &replyId);
    QCoro::Task<void> _markTurnFailed(QString replyId, std::optional<QString> notice = std::nullopt);
    bool _stopped(const QString &replyId) const;
    QCoro::Task<bool> _recoverStoredReply(QString agentId, QString replyId, bool propagateThrottle = false);
    // The recovery of a failed turn, in the order broken turns are rescued.
    QCoro::Task<void> _recoverTurn(QString agentId, QString replyId, std::exception_ptr failure);
    QCoro::Task<std::optional<QString>> _runIdForTurn(
        QUrl origin, QString token, QString conversationId, QString clientKey);
    QCoro::Task<bool> _resumeRunEvents(
        QString agentId, QString replyId, std::optional<QString> runId, std::optional<QString> lastEventId);
    QCoro::Task<std::optional<QString>> _pullRunEvents(
        QUrl origin, QString token, QString replyId, QString runId, std::optional<QString> cursor);
    QCoro::Task<bool> _resumeDroppedTurn(QString agentId, QString replyId);

    // --- Conversations (Conversations.cpp) ---
    // Puts a fetched page of the agent's conversation together with the local messages.
    using PageMerge = QList<Message> (*)(const QList<Message> &local, const QList<Message> &fetched);
    // Keeps a page read for the workspace that asked for it: its messages merged
    // into the current workspace and its cursor to older messages. Gives that
    // cursor; none for a page that is not one or when the account changed meanwhile.
    QCoro::Task<std::optional<QString>> _keepPage(
        Workspace workspace, QString agentId, QJsonObject page, PageMerge merge);

    // --- Approvals (Approvals.cpp) ---
    void _watchApprovalReaction(QString approvalId);
    // The polling loop behind _watchApprovalReaction.
    QCoro::Task<void> _pollApprovalReaction(QString approvalId);

    // --- Account and guest (AccountOperations.cpp, GuestOperations.cpp) ---
    void _refuseWhileReplying() const;
    QCoro::Task<void> _authenticate(
        std::function<QCoro::Task<AccountSession>(QUrl origin)> signIn, bool registering, QString serviceAddress);
    QCoro::Task<void> _openSession(Workspace previous, QUrl origin, AccountSession session, bool sameService);
    QCoro::Task<void> _signOut();
    QCoro::Task<void> _deleteAccount(QString email);
    // Stores the workspace an account left behind and shows the user signed out.
    QCoro::Task<void> _storeSignedOut(Workspace workspace);
    QUrl _accountBase() const;
    QCoro::Task<QJsonObject> _postPublic(QString path, QByteArray body);
    // The guest file, kept beside the workspace file.
    GuestStore _guestStore() const;
    Agent _guestAgent();
    QCoro::Task<void> _startGuest();
    QCoro::Task<void> _guestTurn(QString agentId, QString replyId, QString text);
    void _parkGuestChats(const Workspace &workspace);

    // --- State of the frame ---
    ControllerDependencies _deps;
    QPointer<ServiceConnectionController> _connectionState;
    SerialQueue _queue;
    QList<QPointer<QTimer>> _timers;
    std::shared_ptr<WorkspaceRepository> _repository;
    bool _disposed = false;
    bool _refreshing = false;
    bool _pushRegistered = false;
    qint64 _nextId = 0;
    QSet<QString> _liveReplies;
    QSet<QString> _watchedApprovals;
    // What the screens hold (see markChatOpen and markVoiceCall).
    std::optional<QString> _openChat;
    quint64 _openChatMark = 0;
    QHash<QString, int> _voiceCalls;

    State _state = State::loading;
    std::optional<Workspace> _value;
    QString _error;
};

} // namespace halvo
