#include "application/ControllerArea.h"

#include "application/WorkspaceController.h"

namespace halvo {

ControllerArea::ControllerArea(WorkspaceController &controller) : QObject(&controller), _controller(controller) {}

ControllerArea *ControllerArea::_find(WorkspaceController &controller, const QMetaObject &type)
{
    for (QObject *child : controller.children()) {
        if (child->metaObject() == &type)
            return static_cast<ControllerArea *>(child);
    }
    return nullptr;
}

SerialQueue &ControllerArea::_queue() { return _controller._queue; }

const Workspace &ControllerArea::_current() const { return _controller._current(); }

QCoro::Task<void> ControllerArea::_store(Workspace workspace) { return _controller._store(std::move(workspace)); }

QCoro::Task<QJsonObject> ControllerArea::_serviceJson(
    Workspace workspace, QString method, QString pathTemplate, QStringList ids, QByteArray body)
{
    return _controller._serviceJson(std::move(workspace), std::move(method), std::move(pathTemplate), std::move(ids),
                                    std::move(body));
}

QCoro::Task<QJsonObject> ControllerArea::_sendChange(
    Workspace workspace, QString method, QString pathTemplate, QStringList ids, QByteArray body)
{
    return _controller._sendChange(std::move(workspace), std::move(method), std::move(pathTemplate), std::move(ids),
                                   std::move(body));
}

QString ControllerArea::_id() { return _controller._id(); }

} // namespace halvo
