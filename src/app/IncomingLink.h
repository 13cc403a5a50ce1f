#pragma once
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace halvo {

class Clock;
class ConnectionBanner;
class Router;
class ServiceConnectionController;
class WorkspaceController;

// The layer around the router's pages once the workspace is loaded. It opens
// chats from links, keeps the workspace fresh (one refresh right after it comes
// up, then every 30 seconds while the app is in the foreground), returns to the
// chat list after a long absence and shows the connection banner above the
// pages.
class IncomingLink : public QWidget {
    Q_OBJECT
public:
    // The layer shows `router` below the banner and takes it over.
    IncomingLink(WorkspaceController *workspace, ServiceConnectionController *connection, Router *router,
                 Clock &clock, QWidget *parent = nullptr);
    ~IncomingLink() override;

    Router *router() const { return _router; }
    ConnectionBanner *banner() const { return _banner; }

    // A link the platform hands to the app while it runs. True when the link
    // was dealt with; false leaves it to the router.
    bool handleLink(const QString &link);
    // A call from the native side of the device channel: "push.open" opens the
    // chat of a tapped notification; other methods are ignored.
    QVariant handleDeviceCall(const QString &method, const QVariant &arguments);

    // The app entered or left the foreground. The layer follows the
    // application's state by itself; tests call this directly.
    void setApplicationState(Qt::ApplicationState state);
    bool refreshTimerRunning() const { return !_refreshTicket.isNull(); }

private:
    void _openChat(const QVariant &link);
    QCoro::Task<void> _openPendingPush();
    void _refresh();
    void _startRefresh();
    void _stopRefresh();
    QCoro::Task<void> _tick(QPointer<QObject> ticket);
    void _backToList();
    void _signInAgain();
    void _showConnection();

    QPointer<WorkspaceController> _workspace;
    QPointer<ServiceConnectionController> _connection;
    Clock &_clock;
    QVBoxLayout *_layout;
    ConnectionBanner *_banner;
    Router *_router;
    // Alive while the periodic refresh runs; deleting it ends the wait.
    QPointer<QObject> _refreshTicket;
    // When the app left the foreground, in microseconds; none while in it.
    std::optional<qint64> _pausedAt;
};

} // namespace halvo
