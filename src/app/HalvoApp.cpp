#include "app/HalvoApp.h"
#include "application/Detached.h"

#include "app/AppScreens.h"
#include "app/AppShell.h"
#include "app/IncomingLink.h"
#include "app/PromptPreparerProvider.h"
#include "app/Redirect.h"
#include "app/Router.h"
#include "app/WorkspaceGatePages.h"
#include "application/Providers.h"
#include "application/WorkspaceController.h"
#include "design/AppFonts.h"
#include "design/TextBinding.h"
#include "l10n/Language.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The system's look as it was before the app dressed itself in its theme.
bool systemPaletteIsDark()
{
    static const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

Brightness brightnessFor(Appearance appearance, bool systemDark)
{
    switch (appearance) {
    case Appearance::light:
        return Brightness::light;
    case Appearance::dark:
        return Brightness::dark;
    case Appearance::system:
        break;
    }
    return systemDark ? Brightness::dark : Brightness::light;
}

// The pages of the way into the app: signing in and the first setup.
bool onTheWayIn(const QString &location)
{
    const QString path = QUrl(location).path();
    return isAccountPage(path) || isSetupPage(path);
}

} // namespace

HalvoApp::HalvoApp(ProviderScope &scope, Clock &clock, QWidget *parent)
    : HalvoApp(scope, appScreens(), clock, parent)
{
}

HalvoApp::HalvoApp(ProviderScope &scope, Screens screens, Clock &clock, QWidget *parent)
    : QWidget(parent),
      _scope(scope),
      _screens(std::move(screens)),
      _clock(clock),
      _systemLocales([] { return halvo::systemLocales(); }),
      _systemDark([] { return systemPaletteIsDark(); }),
      _stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("halvoApp"));
    setWindowTitle(QStringLiteral("Halvo"));
    systemPaletteIsDark();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    // Every text field of the app refines its text through the one preparer;
    // sheets live on the window, so it is installed there.
    installPromptPreparer(parent ? parent->window() : this,
                          promptPreparerProvider([app = QPointer<HalvoApp>(this)]() -> const WorkspaceController * {
                              return app ? app->_workspace() : nullptr;
                          },
                                                 _scope.serviceClient()));
    _build();
}

HalvoApp::~HalvoApp()
{
    // The pages go first: nothing they do on the way out may find the root half gone.
    delete _stack;
}

void HalvoApp::setSystemLocales(std::function<QList<QLocale>()> locales)
{
    _systemLocales = std::move(locales);
    _build();
}

void HalvoApp::setSystemDark(std::function<bool()> dark)
{
    _systemDark = std::move(dark);
    _build();
}

void HalvoApp::openLink(const QString &link)
{
    if (!_layer) {
        _pendingLinks << link;
        return;
    }
    // A path that is no chat link is the router's to open.
    if (_layer->handleLink(link) || !link.startsWith(QLatin1Char('/')))
        return;
    _heldPath.clear();
    _router->go(link);
    // Nobody is in yet, and the redirect has shown the way in instead: the
    // path waits for the person to get there.
    if (!onTheWayIn(link) && onTheWayIn(_router->currentLocation()))
        _heldPath = link;
}

void HalvoApp::_openHeldPath(const QString &location)
{
    if (_heldPath.isEmpty() || onTheWayIn(location))
        return;
    // Once what moved the router has finished: the sign-in page still goes
    // on to the chats itself after the redirect has left it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_heldPath.isEmpty() || !_router || onTheWayIn(_router->currentLocation()))
                return;
            _router->go(std::exchange(_heldPath, {}));
        },
        Qt::QueuedConnection);
}

bool HalvoApp::event(QEvent *event)
{
    // The system's languages changed: they decide while no language is stored.
    if (event->type() == QEvent::LocaleChange)
        _build();
    const bool handled = QWidget::event(event);
    // The first frame is on screen: now the load may take its time.
    if (event->type() == QEvent::Paint && !_started)
        QTimer::singleShot(0, this, &HalvoApp::_start);
    // A window that is never painted (started minimised) still loads.
    if (event->type() == QEvent::Show && !_started)
        QTimer::singleShot(250, this, &HalvoApp::_start);
    return handled;
}

void HalvoApp::_start()
{
    if (_started)
        return;
    _started = true;
    // The workspace starts loading first. The loading page draws no text, so
    // the app's faces are registered only now, while the file is read, and
    // before the first page that shows any.
    WorkspaceController &workspace = _scope.workspaceProvider();
    loadAppFonts();
    connect(&workspace, &WorkspaceController::changed, this, &HalvoApp::_workspaceChanged);
    _build();
}

WorkspaceController *HalvoApp::_workspace() const
{
    return _started ? &_scope.workspaceProvider() : nullptr;
}

void HalvoApp::_workspaceChanged(const WorkspaceChange &change)
{
    // The root follows the load state, the language and the appearance; all
    // else is the pages' business.
    if (change.everything || change.settings)
        _build();
}

void HalvoApp::_build()
{
    _applyLanguage();
    WorkspaceController *workspace = _workspace();
    if (!workspace) {
        _applyTheme(brightnessFor(Appearance::system, _systemDark()));
        _showGate(Gate::loading);
        return;
    }
    const bool loaded = workspace->state() == WorkspaceController::State::data && workspace->value();
    _applyTheme(brightnessFor(loaded ? workspace->value()->appearance() : Appearance::system, _systemDark()));
    switch (workspace->state()) {
    case WorkspaceController::State::loading:
        _showGate(Gate::loading);
        break;
    case WorkspaceController::State::error:
        _showGate(Gate::failed);
        break;
    case WorkspaceController::State::data:
        _showGate(Gate::loaded);
        break;
    }
}

void HalvoApp::_applyLanguage()
{
    const WorkspaceController *workspace = _workspace();
    const QString preference = workspace && workspace->state() == WorkspaceController::State::data && workspace->value()
                                   ? workspace->value()->language()
                                   : QString();
    if (!applyAppLocale(resolveAppLocale(preference, _systemLocales())))
        return;
    // Every view re-chooses its texts where it stands: pages, their stacks,
    // scroll positions and what the user typed all stay.
    reapplyTexts();
    emit languageChanged(appLanguage());
}

void HalvoApp::_applyTheme(Brightness brightness)
{
    if (_themeApplied && brightness == _brightness)
        return;
    const bool animate = _themeApplied && isVisible();
    _brightness = brightness;
    _themeApplied = true;
    // The old look fades out over the new one.
    QLabel *before = nullptr;
    if (animate) {
        before = new QLabel(this);
        before->setPixmap(grab());
        before->setGeometry(rect());
    }
    applyTheme(halvoTheme(brightness));
    if (!before)
        return;
    auto *opacity = new QGraphicsOpacityEffect(before);
    before->setGraphicsEffect(opacity);
    before->show();
    before->raise();
    auto *fade = new QPropertyAnimation(opacity, "opacity", before);
    fade->setDuration(200);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, before, &QObject::deleteLater);
    fade->start();
}

void HalvoApp::_showGate(Gate gate)
{
    QWidget *page = nullptr;
    switch (gate) {
    case Gate::loading:
        if (!_loadingPage) {
            _loadingPage = new LoadingPage(_stack);
            _stack->addWidget(_loadingPage);
        }
        page = _loadingPage;
        break;
    case Gate::failed:
        if (!_errorPage) {
            auto *errorPage = new LoadErrorPage(_stack);
            connect(errorPage, &LoadErrorPage::tryAgainRequested, this, &HalvoApp::_tryAgain);
            _errorPage = errorPage;
            _stack->addWidget(_errorPage);
        }
        page = _errorPage;
        break;
    case Gate::loaded:
        if (!_router) {
            _router = _makeRouter();
            _router->go(QStringLiteral("/"));
        }
        if (!_layer) {
            WorkspaceController &workspace = _scope.workspaceProvider();
            _layer = new IncomingLink(&workspace, &_scope.serviceConnectionProvider(), _router, _clock, _stack);
            _stack->addWidget(_layer);
        }
        page = _layer;
        break;
    }
    _stack->setCurrentWidget(page);
    if (gate != Gate::loaded && _layer) {
        // The layer lives only while the workspace is there; the router stays.
        _router->setParent(this);
        delete _layer.data();
    }
    if (gate == _gate)
        return;
    _gate = gate;
    emit gateChanged(gate);
    if (gate == Gate::loaded) {
        const QStringList links = std::exchange(_pendingLinks, {});
        for (const QString &link : links)
            openLink(link);
    }
}

Router *HalvoApp::_makeRouter()
{
    AppContext context;
    context.workspace = &_scope.workspaceProvider();
    context.connection = &_scope.serviceConnectionProvider();
    context.service = _scope.serviceClient();
    context.clock = &_clock;
    auto *router = new Router(std::move(context), _screens, this);
    connect(router, &Router::locationChanged, this, &HalvoApp::locationChanged);
    // After the forward above, so that listeners see the locations in order.
    connect(router, &Router::locationChanged, this, &HalvoApp::_openHeldPath);
    return router;
}

void HalvoApp::_tryAgain()
{
    startDetached(_scope.invalidateWorkspace(), "loading the workspace again");
}

} // namespace halvo
