#pragma once
#include "app/IncomingLink.h"
#include "app/Router.h"
#include "app/Screens.h"
#include "data/Clock.h"
#include "design/Theme.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace halvo {

class ProviderScope;

// The root of the app. It holds no data of its own: it follows the workspace's
// state (a loading page, the load error page, or the router's pages inside the
// incoming-link layer), resolves the app language on every change, and picks
// the light or dark theme from the workspace's appearance.
class HalvoApp : public QWidget {
    Q_OBJECT
public:
    enum class Gate { loading, failed, loaded };
    Q_ENUM(Gate)

    // The loading page is shown at once; the workspace's load starts right
    // after it has been painted, so the window never waits for the files or
    // the credential store before its first frame.
    // `screens` are the router's pages (the app's own unless a test brings others).
    explicit HalvoApp(ProviderScope &scope, Clock &clock = systemClock(), QWidget *parent = nullptr);
    HalvoApp(ProviderScope &scope, Screens screens, Clock &clock = systemClock(), QWidget *parent = nullptr);
    ~HalvoApp() override;

    // Where the system's preferred languages and its dark mode are read
    // (tests set their own). Both take effect at once.
    void setSystemLocales(std::function<QList<QLocale>()> locales);
    void setSystemDark(std::function<bool()> dark);

    Gate gate() const { return _gate; }
    // The router once the workspace has loaded (it then stays); else null.
    Router *router() const { return _router; }
    IncomingLink *incomingLink() const { return _layer; }
    Brightness brightness() const { return _brightness; }

    // A link handed to the app at start or while it runs. It is opened once
    // the workspace has loaded. A path that needs a signed-in person, given
    // while nobody is signed in, waits on the account pages and opens once
    // the person is in (signed in and set up).
    void openLink(const QString &link);

signals:
    void gateChanged(halvo::HalvoApp::Gate gate);
    // The app language changed; every bound text has been applied again in
    // place (no page is rebuilt for it).
    void languageChanged(const QString &language);
    // The router's location, once there is a router.
    void locationChanged(const QString &location);

protected:
    bool event(QEvent *event) override;

private:
    void _start();
    // The workspace's state once its load has started; none before.
    WorkspaceController *_workspace() const;
    void _build();
    void _workspaceChanged(const WorkspaceChange &change);
    void _applyLanguage();
    void _applyTheme(Brightness brightness);
    void _showGate(Gate gate);
    Router *_makeRouter();
    void _openHeldPath(const QString &location);
    void _tryAgain();

    ProviderScope &_scope;
    Screens _screens;
    Clock &_clock;
    std::function<QList<QLocale>()> _systemLocales;
    std::function<bool()> _systemDark;

    QStackedWidget *_stack;
    QWidget *_loadingPage = nullptr;
    QWidget *_errorPage = nullptr;
    QPointer<IncomingLink> _layer;
    QPointer<Router> _router;
    Gate _gate = Gate::loading;
    Brightness _brightness = Brightness::light;
    bool _themeApplied = false;
    bool _started = false;
    QStringList _pendingLinks;
    // A path that the redirect turned away to the way in; opened once in.
    QString _heldPath;
};

} // namespace halvo
