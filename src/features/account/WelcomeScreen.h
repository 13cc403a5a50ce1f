#pragma once
#include "navigation/AppContext.h"
#include "navigation/Routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace halvo {

class WorkspaceController;

// The first page of a new device: the brand, a robot, what Halvo is, and the
// three ways on: chat at once as a guest, create an account, or sign in.
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    WelcomeScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);

private:
    // Marks the welcome as seen, then goes to the account page at `path`.
    QCoro::Task<void> _openAccountPage(QString path);

    QPointer<WorkspaceController> _controller;
};

} // namespace halvo
