#pragma once
#include "application/ControllerDependencies.h"
#include "application/ControllerHandle.h"
#include "application/Errors.h"
#include "application/SerialQueue.h"
#include "application/ServiceConnectionController.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

namespace halvo {

// The one owner of the client state. It holds the current Workspace and alone
// replaces it: every change runs through one first-in-first-out queue and is
// saved before it is published. Views read value() and connect to changed(),
// acting only on the parts of the change that concern them.
//
// The operations live in areas (application/ControllerArea.h), each with a
// header of its own: SettingsOperations, AgentOperations,
// ConversationOperations, TurnOperations, AccountOperations, GuestOperations,
// TaskOperations. A screen includes the area it uses:
//
//     co_await AgentOperations::of(*controller).deleteAgent(agentId);
class WorkspaceController : public QObject {
    Q_OBJECT
    friend class ControllerArea;

public:
    enum class State { loading, error, data };

    WorkspaceController(
        ControllerDependencies dependencies, ServiceConnectionController *connection, QObject *parent = nullptr);
    ~WorkspaceController() override;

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
    // Fetches the service's side again; a refresh asked for while one runs is dropped.
    QCoro::Task<void> refreshWorkspace();
    bool refreshing() const { return _refreshing; }

    // The chat of `agentId` is on screen until the handle goes: its replies do
    // not count as unread. One chat is open at a time; a newer mark wins.
    [[nodiscard]] OpenChatHandle markChatOpen(const QString &agentId);
    const std::optional<QString> &openChatAgentId() const { return _openChat; }
    // A voice call with `agentId` runs until the handle goes: the agent's
    // turns ask for a spoken reply.
    [[nodiscard]] VoiceCallHandle markVoiceCall(const QString &agentId);
    bool inVoiceCall(const QString &agentId) const { return _voiceCalls.value(agentId) > 0; }

    static QString effectiveLanguage(const Workspace &workspace);
    // The hosted service's address (where guests and the public account
    // requests go), for the account pages and their legal links.
    const QString &builtInServiceAddress() const { return _deps.builtInServiceAddress; }

signals:
    // The value, the state or the error changed. `change` says what a newly
    // published workspace changed; a load, a failed load or a reload says
    // everything (WorkspaceChange::all()).
    void changed(const halvo::WorkspaceChange &change);

    // The frame the areas run on (through ControllerArea, which explains each
    // part); WorkspaceController.cpp and WorkspaceSync.cpp implement it.
protected:
    template <typename T> QCoro::Task<T> _serial(std::function<QCoro::Task<T>()> action)
    {
        return _queue.run<T>(std::move(action));
    }
    QCoro::Task<void> _change(std::function<Workspace(const Workspace &)> edit);
    QCoro::Task<void> _store(Workspace workspace);
    QCoro::Task<void> _requestVoid(std::function<QCoro::Task<void>()> call);
    QCoro::Task<QJsonObject> _serviceJson(Workspace workspace, QString method, QString pathTemplate,
                                          QStringList ids, QByteArray body = AgentRuntime::emptyJsonBody());
    QCoro::Task<QJsonObject> _sendChange(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                         QByteArray body = AgentRuntime::emptyJsonBody());
    QCoro::Task<void> _applyEdit(std::function<Workspace(const Workspace &)> edit);
    QCoro::Task<Workspace> _load();
    void _connection(ServiceConnection value);
    void _connectionError(const AgentRuntimeException &error);
    static QString _token(const Workspace &workspace);
    static bool _sameScope(const Workspace &workspace, const std::optional<Workspace> &other);
    QString _id();
    QCoro::Task<void> _registerPush(Workspace workspace);
    const Workspace &_current() const;
    void _refuseWhileReplying() const;
    const AgentRuntime &_runtime() const { return *_deps.runtime; }
    Clock &_clock() const { return *_deps.clock; }
    // Synchronisation with the service.
    QCoro::Task<Workspace> _withRemote(Workspace workspace);
    QCoro::Task<Workspace> _fetchRemote(Workspace workspace);
    QCoro::Task<void> _refreshAction();
    void _syncAccountLanguage(const Workspace &workspace, const QJsonValue &accountLanguage);
    Message _message(const QJsonObject &object, const QString &agentId) const;
    static Approval _approval(const QJsonObject &object);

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
    std::optional<QString> _openChat;
    quint64 _openChatMark = 0;
    QHash<QString, int> _voiceCalls;
    State _state = State::loading;
    std::optional<Workspace> _value;
    QString _error;
};

} // namespace halvo
