/*
 * Gives the areas behind the controller access to the state and services of its ControllerFrame
 * without including that header themselves. Nearly every method looks up the frame and passes the
 * call on, so an area keeps no copy of the workspace, queue or connection state, and all areas of
 * a controller work on the same ones. The rest ties an area to its controller as a child object,
 * which is also how an existing area is found again.
 */
#include "application/ControllerArea.h"

#include "application/ControllerFrame.h"

namespace halvo {

// As a QObject child the area is deleted together with its controller, so the stored reference
// does not outlive it.
ControllerArea::ControllerArea(WorkspaceController &controller) : QObject(&controller), _controller(controller) {}

// Compares the exact meta-object, which also makes the cast in of() right. Each area therefore
// needs its own Q_OBJECT: without it, it would share the base class's meta-object and be mistaken
// for another area.
ControllerArea *ControllerArea::_find(WorkspaceController &controller, const QMetaObject &type)
{
    for (QObject *child : controller.children()) {
        if (child->metaObject() == &type)
            return static_cast<ControllerArea *>(child);
    }
    return nullptr;
}

// Private, so areas reach the queue only through _serial.
SerialQueue &ControllerArea::_queue() { return ControllerFrame::of(_controller)._queue; }

QCoro::Task<void> ControllerArea::_change(std::function<Workspace(const Workspace &)> edit)
{
    return ControllerFrame::of(_controller)._change(std::move(edit));
}

const Workspace &ControllerArea::_current() const { return ControllerFrame::of(_controller)._current(); }

// A reference to the frame's own member: its content can change at any co_await, so a caller that
// needs a steady state has to copy it.
const std::optional<Workspace> &ControllerArea::_value() const { return ControllerFrame::of(_controller)._value; }

QCoro::Task<void> ControllerArea::_store(Workspace workspace) { return ControllerFrame::of(_controller)._store(std::move(workspace)); }

QCoro::Task<void> ControllerArea::_requestVoid(std::function<QCoro::Task<void>()> call)
{
    return ControllerFrame::of(_controller)._requestVoid(std::move(call));
}

QCoro::Task<QJsonObject> ControllerArea::_serviceJson(
    Workspace workspace, QString method, QString pathTemplate, QStringList ids, QByteArray body)
{
    return ControllerFrame::of(_controller)._serviceJson(std::move(workspace), std::move(method), std::move(pathTemplate), std::move(ids),
                                    std::move(body));
}

QCoro::Task<QJsonObject> ControllerArea::_sendChange(
    Workspace workspace, QString method, QString pathTemplate, QStringList ids, QByteArray body)
{
    return ControllerFrame::of(_controller)._sendChange(std::move(workspace), std::move(method), std::move(pathTemplate), std::move(ids),
                                   std::move(body));
}

void ControllerArea::_connection(ServiceConnection value) { ControllerFrame::of(_controller)._connection(value); }

void ControllerArea::_connectionError(const AgentRuntimeException &error) { ControllerFrame::of(_controller)._connectionError(error); }

QString ControllerArea::_token(const Workspace &workspace) { return ControllerFrame::_token(workspace); }

bool ControllerArea::_sameScope(const Workspace &workspace, const std::optional<Workspace> &other)
{
    return ControllerFrame::_sameScope(workspace, other);
}

QString ControllerArea::_id() { return ControllerFrame::of(_controller)._id(); }

const AgentRuntime &ControllerArea::_runtime() const { return ControllerFrame::of(_controller)._runtime(); }

// Shares ownership, so the runtime lives as long as the handle is held; _runtime() gives only a
// reference.
std::shared_ptr<const AgentRuntime> ControllerArea::_runtimeHandle() const { return ControllerFrame::of(_controller)._deps.runtime; }

Clock &ControllerArea::_clock() const { return ControllerFrame::of(_controller)._clock(); }

bool ControllerArea::_disposed() const { return ControllerFrame::of(_controller)._disposed; }

// Although the method is const, the reference is writable: assigning to it replaces the frame's
// repository for all areas.
std::shared_ptr<WorkspaceRepository> &ControllerArea::_repository() const { return ControllerFrame::of(_controller)._repository; }

// The frame's own set, so an id added by one area is seen by the others until it is removed.
QSet<QString> &ControllerArea::_liveReplies() { return ControllerFrame::of(_controller)._liveReplies; }

void ControllerArea::_refuseWhileReplying() const { ControllerFrame::of(_controller)._refuseWhileReplying(); }

std::optional<QString> &ControllerArea::_openChat() { return ControllerFrame::of(_controller)._openChat; }

QCoro::Task<Workspace> ControllerArea::_withRemote(Workspace workspace)
{
    return ControllerFrame::of(_controller)._withRemote(std::move(workspace));
}

Message ControllerArea::_message(const QJsonObject &object, const QString &agentId) const
{
    return ControllerFrame::of(_controller)._message(object, agentId);
}

Approval ControllerArea::_approval(const QJsonObject &object) { return ControllerFrame::_approval(object); }

} // namespace halvo
