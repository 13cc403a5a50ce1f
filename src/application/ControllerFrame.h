#pragma once
#include "application/ControllerDependencies.h"
#include "application/Errors.h"
#include "application/SerialQueue.h"
#include "application/ServiceConnectionController.h"
#include "application/WorkspaceController.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace halvo {

namespace test {
struct FrameAccess;
}

// The inside of the WorkspaceController, kept out of the header that screens
// include: the one queue, saving before publishing, the service requests with
// their connection bookkeeping, the synchronisation with the service and the
// state they share. Only the controller's own files, the areas (through
// ControllerArea, which explains each part) and their tests include this
// header; the layers check keeps screens out of it.
//
// It lives exactly as long as its controller. Its coroutines check the
// controller (`QPointer<WorkspaceController>`), not the frame, after every
// wait: the frame goes with it.
class ControllerFrame {
    friend class WorkspaceController;
    friend class ControllerArea;
    friend struct test::FrameAccess;

public:
    ControllerFrame(WorkspaceController &owner, ControllerDependencies dependencies,
                    ServiceConnectionController *connection);
    ~ControllerFrame();
    ControllerFrame(const ControllerFrame &) = delete;
    ControllerFrame &operator=(const ControllerFrame &) = delete;

private:
    using State = WorkspaceController::State;

    static ControllerFrame &of(WorkspaceController &controller) { return *controller._frame; }
    static const ControllerFrame &of(const WorkspaceController &controller) { return *controller._frame; }

    // What the controller's public operations run (WorkspaceController.cpp).
    QCoro::Task<void> _build();
    void _dispose();
    QCoro::Task<void> _refreshWorkspace();
    OpenChatHandle _markChatOpen(const QString &agentId);
    VoiceCallHandle _markVoiceCall(const QString &agentId);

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
    // Synchronisation with the service (WorkspaceSync.cpp).
    QCoro::Task<Workspace> _withRemote(Workspace workspace);
    QCoro::Task<Workspace> _fetchRemote(Workspace workspace);
    QCoro::Task<void> _refreshAction();
    void _syncAccountLanguage(const Workspace &workspace, const QJsonValue &accountLanguage);
    Message _message(const QJsonObject &object, const QString &agentId) const;
    static Approval _approval(const QJsonObject &object);

    WorkspaceController &_owner;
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
