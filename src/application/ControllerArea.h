#pragma once
#include "application/SerialQueue.h"
#include "data/runtime/AgentRuntime.h"
#include "domain/Workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace halvo {

class WorkspaceController;

// The operations of one area of the app (tasks; next the calendar, knowledge,
// credentials, files and the account pages) live in a class of their own,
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

    // --- The controller's frame (see WorkspaceController) ---
    template <typename T> QCoro::Task<T> _serial(std::function<QCoro::Task<T>()> action)
    {
        return _queue().run<T>(std::move(action));
    }
    const Workspace &_current() const;
    QCoro::Task<void> _store(Workspace workspace);
    QCoro::Task<QJsonObject> _serviceJson(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                          QByteArray body = AgentRuntime::emptyJsonBody());
    QCoro::Task<QJsonObject> _sendChange(Workspace workspace, QString method, QString pathTemplate, QStringList ids,
                                         QByteArray body = AgentRuntime::emptyJsonBody());
    QString _id();

private:
    static ControllerArea *_find(WorkspaceController &controller, const QMetaObject &type);
    SerialQueue &_queue();

    WorkspaceController &_controller;
};

} // namespace halvo
