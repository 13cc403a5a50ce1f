/*
 * Frames the router's pages with the connection banner and ties them to events from outside:
 * links, tapped notifications, the foreground state and the service connection. Links and
 * notifications become a router location through chatLocation. Leaving the foreground deletes the
 * refresh ticket and notes the time; coming back uses that time to choose the page, makes a new
 * ticket and looks for a pending push. The ticket stands for one run of the periodic refresh,
 * which ends when it is deleted.
 */
#include "app/IncomingLink.h"
#include "application/Detached.h"

#include "app/AppShell.h"
#include "app/ChatLinks.h"
#include "app/ConnectionBanner.h"
#include "app/Router.h"
#include "application/WorkspaceController.h"
#include "data/Clock.h"
#include "data/device/DeviceChannel.h"
#include "navigation/Routes.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace halvo {

using namespace std::chrono_literals;

IncomingLink::IncomingLink(WorkspaceController *workspace, ServiceConnectionController *connection, Router *router,
                           Clock &clock, QWidget *parent)
    : QWidget(parent),
      _workspace(workspace),
      _connection(connection),
      _clock(clock),
      _layout(new QVBoxLayout(this)),
      _banner(new ConnectionBanner(this)),
      _router(router)
{
    setObjectName(QStringLiteral("incomingLink"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->addWidget(_banner);
    // The layout makes the router a child of this layer, so whoever deletes the layer but keeps
    // the router must give it another parent first.
    _layout->addWidget(_router, 1);
    _router->setVisible(true);

    connect(_banner, &ConnectionBanner::signInAgainRequested, this, &IncomingLink::_signInAgain);
    connect(_banner, &ConnectionBanner::reconnectRequested, this, &IncomingLink::_refresh);
    if (_connection)
        connect(_connection, &ServiceConnectionController::changed, this, &IncomingLink::_showConnection);
    // The signal reports only later changes, so the present state is fetched once here.
    _showConnection();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &IncomingLink::setApplicationState);
    _startRefresh();
    startDetached(_openPendingPush(), "opening a pushed chat");
}

IncomingLink::~IncomingLink()
{
    // Ends the refresh while the members still exist; as a child object, the ticket would
    // otherwise outlive them until the base class is torn down.
    _stopRefresh();
}

bool IncomingLink::handleLink(const QString &link)
{
    if (const auto location = chatLocation(link)) {
        _router->go(*location);
        return true;
    }
    // Reached when chatLocation gives no location. An https link then counts as dealt with and
    // opens nothing, while "/tasks" has no scheme and returns false.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // Web and app links that are no chat links never reach the router.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("halvo") || scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QVariant IncomingLink::handleDeviceCall(const QString &method, const QVariant &arguments)
{
    if (method == QLatin1String("push.open"))
        _openChat(arguments);
    return {};
}

void IncomingLink::setApplicationState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Already in front and refreshing (the window's first activation
        // after start): nothing to resume, and no second refresh.
        if (_refreshTicket && !_pausedAt)
            return;
        // The resume page is chosen before the pending push is looked up, so a pushed chat
        // navigates last and stays in front.
        _backToList();
        _startRefresh();
        startDetached(_openPendingPush(), "opening a pushed chat");
        return;
    }
    _stopRefresh();
    // The time away counts from the first moment the app left the foreground.
    if (!_pausedAt)
        _pausedAt = _clock.nowMicros();
}

void IncomingLink::_openChat(const QVariant &link)
{
    // Anything but a string, an invalid QVariant included, is passed on as no link.
    const std::optional<QString> text =
        link.typeId() == QMetaType::QString ? std::optional<QString>(link.toString()) : std::nullopt;
    if (const auto location = chatLocation(text))
        _router->go(*location);
}

QCoro::Task<void> IncomingLink::_openPendingPush()
{
    // The layer may be deleted during the wait, so no member may be touched until this pointer has
    // been checked.
    QPointer<IncomingLink> self(this);
    const std::optional<QString> link = co_await pendingPushLink();
    if (!self)
        co_return;
    _openChat(link ? QVariant(*link) : QVariant());
}

void IncomingLink::_refresh()
{
    if (_workspace)
        startDetached(_workspace->refreshWorkspace(), "the periodic refresh");
}

void IncomingLink::_startRefresh()
{
    // Removes the earlier ticket first, so that two refresh loops never run side by side.
    _stopRefresh();
    auto *ticket = new QObject(this);
    _refreshTicket = ticket;
    // The loop sleeps before its first refresh, so the single shot below supplies the early one.
    // With the ticket as its context, that shot is dropped if the ticket goes first.
    startDetached(_tick(ticket), "the refresh timer");
    // The first refresh waits for the page to be painted once.
    QTimer::singleShot(0, ticket, [this] { _refresh(); });
}

void IncomingLink::_stopRefresh()
{
    delete _refreshTicket.data();
}

QCoro::Task<void> IncomingLink::_tick(QPointer<QObject> ticket)
{
    // Each loop watches the ticket it was given, not _refreshTicket, so an old loop ends even when
    // a new ticket already exists.
    QPointer<IncomingLink> self(this);
    for (;;) {
        co_await _clock.sleep(30s, ticket);
        if (!self || !ticket)
            co_return;
        _refresh();
    }
}

void IncomingLink::_backToList()
{
    // Taking the time out clears it, so one absence is used only once and the next can record its
    // own start.
    const std::optional<qint64> pausedAt = std::exchange(_pausedAt, std::nullopt);
    if (!pausedAt)
        return;
    // Left at 10 s and back at 100 s gives 90,000,000 microseconds, passed on as 90,000
    // milliseconds.
    const auto away = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(_clock.nowMicros() - *pausedAt));
    if (const auto location = resumeLocation(Location::parse(_router->currentLocation()).path, away))
        _router->go(*location);
}

void IncomingLink::_signInAgain()
{
    _router->go(QStringLiteral("/login"));
}

void IncomingLink::_showConnection()
{
    _banner->setConnection(_connection ? _connection->value() : ServiceConnection::signedOut);
}

} // namespace halvo
