#pragma once
#include "application/SerialQueue.h"
#include "data/runtime/AgentRuntime.h"
#include "domain/Enums.h"
#include "domain/Workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace halvo {

class Clock;
class WorkspaceController;
class WorkspaceRepository;

// The operations of one area of the app (settings, agents, conversations,
// chat turns, the account, the guest, tasks, …) live in a class of their own,
// with its own header and file, behind the controller: a screen of the area
// includes that small header, and the controller's header does not grow
// with every area. An area is made on first use and lives as long as its
// controller:
//
//     co_await TaskOperations::of(*controller).replay(taskId);
//
// It runs on the controller's frame below: the one queue, saving before
// publishing, and the service requests with their connection bookkeeping.
class ControllerArea : public QObject {
    Q_OBJECT
public:
    // The controller's area of this type, made on first use.
    template <typename Area> static Area &of(WorkspaceController &controller)
    {
        if (ControllerArea *made = _find(controller, Area::staticMetaObject))
            return static_cast<Area &>(*made);
        return *new Area(controller);
    }

protected:
    // Becomes the controller's child.
    explicit ControllerArea(WorkspaceController &controller);

    WorkspaceController &controller() const { return _controller; }

    // --- The controller's frame (application/ControllerFrame.h) ---
    // Our compiler (g++ 12) mishandles some temporaries made inside a co_await
    // expression: it destroyed a lambda converted to std::function twice and
    // lost a copy made by ?:. In a coroutine, build such arguments (a
    // std::function from a lambda, a ?: result, a copyWith(...) result) into a
    // named local first and co_await the call with it moved in.
    template <typename T> QCoro::Task<T> _serial(std::function<QCoro::Task<T>()> action)
    {
        return _queue().run<T>(std::move(action));
    }
    // A queued edit of the workspace current when it runs; saved, then published.
    QCoro::Task<void> _change(std::function<Workspace(const Workspace &)> edit);
    const Workspace &_current() const;
    // The published workspace, if any (no failure while loading).
    const std::optional<Workspace> &_value() const;
    QCoro::Task<void> _store(Workspace workspace);
    // A service call with the connection's bookkeeping.
    template <typename T> QCoro::Task<T> _request(std::function<QCoro::Task<T>()> call)
    {
        std::optional<T> result;
        std::function<QCoro::Task<void>()> run = [&result, call]() -> QCoro::Task<void> { result = co_await call(); };
        co_await _requestVoid(std::move(run));
        co_return std::move(*result);
    }
    QCoro::Task<void> _requestVoid(std::function<QCoro::Task<void>()> call);
    QCoro::Task<QJsonObject> _serviceJson(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                          QByteArray body = AgentRuntime::emptyJsonBody());
    QCoro::Task<QJsonObject> _sendChange(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                         QByteArray body = AgentRuntime::emptyJsonBody());
    void _connection(ServiceConnection value);
    void _connectionError(const AgentRuntimeException &error);
    static QString _token(const Workspace &workspace);
    static bool _sameScope(const Workspace &workspace, const std::optional<Workspace> &other);
    QString _id();
    const AgentRuntime &_runtime() const;
    std::shared_ptr<const AgentRuntime> _runtimeHandle() const;
    Clock &_clock() const;
    bool _disposed() const;
    std::shared_ptr<WorkspaceRepository> &_repository() const;
    // The replies whose stream is open, by reply id.
    QSet<QString> &_liveReplies();
    // The account operations and the guest's refuse while a reply streams.
    void _refuseWhileReplying() const;
    // The agent whose chat is on screen (see WorkspaceController::markChatOpen).
    std::optional<QString> &_openChat();
    // The synchronisation's readers and the fetch of the service's side.
    QCoro::Task<Workspace> _withRemote(Workspace workspace);
    Message _message(const QJsonObject &object, const QString &agentId) const;
    static Approval _approval(const QJsonObject &object);

private:
    static ControllerArea *_find(WorkspaceController &controller, const QMetaObject &type);
    SerialQueue &_queue();

    WorkspaceController &_controller;
};

} // namespace halvo
