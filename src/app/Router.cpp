/*
 * Turns a location into widgets on page stacks. A navigation first settles its location through
 * the redirects in _resolve, then builds a page with _buildPage and places it either on the
 * whole-window stack or on the stack of a shell branch. _updateLocation runs last and derives the
 * current location from whatever lies on top, so the stacks are the source of truth and _location
 * follows them. Changes of the workspace or the connection come back in through refresh, which
 * navigates only when the redirects lead elsewhere. _navigating marks the time in which pages are
 * built and stacks change.
 */
#include "app/Router.h"

#include "app/AppDefaults.h"
#include "app/AppShell.h"
#include "app/BranchStack.h"
#include "app/ChatsBranchRoot.h"
#include "app/Redirect.h"
#include "app/RouteErrorPage.h"
#include "application/WorkspaceController.h"
#include "design/ExternalLinks.h"
#include "design/OverlayCompletion.h"

#include <QEvent>
#include <QVBoxLayout>

namespace halvo {

namespace {
// The chat's panel views come with the screens unless the caller brought its own.
AppContext withPanels(AppContext context, const Screens &screens)
{
    // Runs before withAppDefaults sees the context, so panels brought by the caller win over those
    // of the screens.
    if (!context.panels)
        context.panels = std::make_shared<PanelViews>(screens.panels());
    return context;
}
} // namespace

// The outcome of _resolve: the location at the end of the redirects, or the one asked for when the
// redirect limit was reached.
struct Router::Resolved {
    QString location;
    // None: no route matches, or the redirects went round in circles.
    std::optional<RouteMatch> match;
};

// The order of the members matters: _context is initialised before _screens, so withPanels still
// reads the screens before they are moved away.
Router::Router(AppContext context, Screens screens, QWidget *parent)
    : QWidget(parent),
      _context(withAppDefaults(withPanels(std::move(context), screens))),
      _screens(std::move(screens)),
      _readWorkspace([] { return std::optional<Workspace>(); }),
      _sessionExpired([] { return false; }),
      _root(new BranchStack(this))
{
    // The reader holds a QPointer, so once the controller is destroyed it reports no workspace
    // instead of reading freed memory. The connection test below does the same and then reports a
    // session that has not expired.
    if (QPointer<WorkspaceController> watched = _context.workspace) {
        _readWorkspace = [watched] { return watched ? watched->value() : std::optional<Workspace>(); };
        connect(watched, &WorkspaceController::changed, this, &Router::applyChange);
    }
    if (QPointer<ServiceConnectionController> state = _context.connection) {
        _sessionExpired = [state] { return state && state->value() == ServiceConnection::sessionExpired; };
        connect(state, &ServiceConnectionController::changed, this, &Router::refresh);
    }
    setObjectName(QStringLiteral("router"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_root);
    Navigator::install(this, this);
    installExternalOpener(this, externalOpener(_context));
    _installOnWindow();
}

Router::~Router()
{
    // The window is cleared only while it still names this router; another router may have
    // installed itself there since.
    if (_installedWindow && _installedWindow != this && Navigator::of(_installedWindow) == this) {
        Navigator::install(_installedWindow, nullptr);
        installExternalOpener(_installedWindow, {});
    }
    Navigator::install(this, nullptr);
    // The pages go before the router's members, so nothing they do on the way
    // out finds a half-destroyed router.
    delete _root;
    _root = nullptr;
}

Router *Router::of(const QWidget *context) { return dynamic_cast<Router *>(Navigator::of(context)); }

AppShell *Router::shell() const { return _shell; }

void Router::setWorkspaceReader(std::function<std::optional<Workspace>()> reader) { _readWorkspace = std::move(reader); }

void Router::setSessionExpiredTest(std::function<bool()> test) { _sessionExpired = std::move(test); }

std::optional<Workspace> Router::workspace() const { return _readWorkspace(); }

// Workspace and session are read once, so every step of the chain is judged by the same state. The
// global redirect goes first, and a route's own redirect is asked only when the global one has no
// answer.
Router::Resolved Router::_resolve(const QString &location) const
{
    QString current = Location::parse(location).toString();
    const std::optional<Workspace> workspace = _readWorkspace();
    const bool expired = _sessionExpired();
    for (int redirects = 0;; ++redirects) {
        std::optional<QString> next = appRedirect(current, workspace, expired);
        if (!next)
            next = routeRedirect(current);
        if (!next)
            break;
        const QString target = Location::parse(*next).toString();
        // A redirect to the location itself counts as settled. Both sides have been through
        // Location::parse, so they are compared in the same form.
        if (target == current)
            break;
        // With a limit of 5, redirects 1 to 5 are followed while the counter runs from 0 to 4; a
        // sixth that still changes the location ends without a match.
        if (redirects >= redirectLimit)
            return {location, std::nullopt};
        current = target;
    }
    return {current, matchRoute(current)};
}

// Gives a page in every case: a missing match, a missing builder and a builder that returns null
// all end in the error page.
QWidget *Router::_buildPage(const Resolved &resolved)
{
    if (!resolved.match)
        return _errorPage(resolved.location);
    const RouteMatch &match = *resolved.match;
    // The chats branch root is the chat list on narrow windows and the empty
    // detail beside the rail on wide ones; it follows the width by itself.
    if (match.name == QLatin1String(routes::chats)) {
        PageBuilder list = _screens.page(match.name);
        return new ChatsBranchRoot([this, list, match]() -> QWidget * {
            QWidget *page = list ? list(match, _context) : nullptr;
            return page ? page : _errorPage(match.location);
        });
    }
    if (PageBuilder builder = _screens.page(match.name))
        if (QWidget *page = builder(match, _context))
            return page;
    return _errorPage(resolved.location);
}

QWidget *Router::_errorPage(const QString &location)
{
    Q_UNUSED(location)
    return new RouteErrorPage();
}

// Keeps the shell, and with it the page stacks of its branches, as long as it is the bottom entry.
// Otherwise the whole stack is emptied and a new shell starts with new branches.
AppShell *Router::_ensureShell()
{
    if (_shell && _root->depth() > 0 && _root->entries().first().isShell)
        return _shell;
    _root->truncate(0);
    _shell = new AppShell(this);
    _root->push({QString(), _shell.data(), nullptr, true});
    return _shell;
}

void Router::_goInShell(const Resolved &resolved)
{
    const RouteMatch &match = *resolved.match;
    // True when the page wanted over the shell already lies directly on it. That page then stays
    // with its state instead of being built again.
    const bool keepOver = match.overShell && _shell && _root->depth() == 2 && _root->entries().first().isShell
                          && _root->top().location == resolved.location;
    AppShell *shell = _ensureShell();
    BranchStack *stack = shell->branch(match.branch);
    // The branch's root page goes in first, so a deeper page has something to pop back to.
    if (stack->isEmpty()) {
        const QString root = branchPath(match.branch);
        stack->push({root, _buildPage({root, matchRoute(root)}), nullptr});
    }
    if (match.branchRoot || match.overShell) {
        stack->truncate(1);
    } else {
        // With a branch holding root, A and B, going to A cuts the stack to root and A and keeps
        // A's widget; going to C leaves root and C. Index 0 is the root, hence the test for at
        // least 1.
        const int at = stack->lastIndexOf(resolved.location);
        if (at >= 1) {
            stack->truncate(at + 1);
        } else {
            stack->truncate(1);
            stack->push({resolved.location, _buildPage(resolved), nullptr});
        }
    }
    shell->showBranch(match.branch);
    if (keepOver)
        return;
    _root->truncate(1);
    if (match.overShell)
        _root->push({resolved.location, _buildPage(resolved), nullptr});
}

void Router::go(const QString &location)
{
    if (_navigating) {
        // A page that navigates while it is being built: after this navigation.
        QMetaObject::invokeMethod(this, [this, location] { go(location); }, Qt::QueuedConnection);
        return;
    }
    _navigating = true;
    const Resolved resolved = _resolve(location);
    if (resolved.match && resolved.match->branch >= 0) {
        // A page that already stands alone at this location is left untouched, but an unmatched
        // location gets its error page built anew.
        _goInShell(resolved);
    } else if (!(_root->depth() == 1 && !_root->top().isShell && _root->top().location == resolved.location
                 && resolved.match)) {
        // The shell pointer is cleared by hand below: a QPointer turns null only on destruction,
        // and until then _updateLocation would still read the old shell.
        _root->truncate(0);
        // The shell leaves with the other pages (deleted once this event is done).
        _shell.clear();
        _root->push({resolved.location, _buildPage(resolved), nullptr});
    }
    // Reset before the signal goes out, so a slot of locationChanged that navigates does so at
    // once and is not queued.
    _navigating = false;
    _updateLocation();
}

// The page is on its stack before the task first suspends. The location is a reference and must
// not be read after the co_await, when the caller's string may be gone.
QCoro::Task<QVariant> Router::push(const QString &location)
{
    auto completion = std::make_shared<OverlayCompletion>();
    const Resolved resolved = _resolve(location);
    _navigating = true;
    QWidget *page = _buildPage(resolved);
    // A branch page joins its branch only while the shell is the sole whole-window entry. Under
    // another page it would be hidden, so it goes on top of the whole-window stack instead.
    const bool inBranch = resolved.match && resolved.match->branch >= 0 && !resolved.match->overShell && _shell
                          && _root->depth() == 1 && _root->top().isShell;
    if (inBranch) {
        BranchStack *stack = _shell->branch(resolved.match->branch);
        if (stack->isEmpty()) {
            const QString root = branchPath(resolved.match->branch);
            stack->push({root, _buildPage({root, matchRoute(root)}), nullptr});
        }
        stack->push({resolved.location, page, completion});
        _shell->showBranch(resolved.match->branch);
    } else {
        _root->push({resolved.location, page, completion});
    }
    _navigating = false;
    _updateLocation();
    co_return co_await awaitCompletion(completion);
}

void Router::replace(const QString &location)
{
    const Resolved resolved = _resolve(location);
    const bool shellOnTop = _shell && _root->depth() == 1 && _root->top().isShell;
    // A branch root must stay at the bottom of its stack, so with a depth of 1 this becomes a
    // normal go; from 2 on only the top page is exchanged.
    if (_root->isEmpty() || (shellOnTop && _shell->branch(_shell->currentBranch())->depth() <= 1)) {
        go(location);
        return;
    }
    _navigating = true;
    QWidget *page = _buildPage(resolved);
    if (shellOnTop)
        _shell->branch(_shell->currentBranch())->replaceTop(resolved.location, page);
    else
        _root->replaceTop(resolved.location, page);
    _navigating = false;
    _updateLocation();
}

bool Router::canPop() const
{
    if (_root->depth() > 1)
        return true;
    return _shell && _root->depth() == 1 && _root->top().isShell && _shell->branch(_shell->currentBranch())->depth() > 1;
}

void Router::pop(const QVariant &result)
{
    // Whole-window pages go before branch pages, since they lie over the shell. The last entry of
    // either stack is never popped.
    if (_root->depth() > 1) {
        _root->truncate(_root->depth() - 1, result);
    } else if (canPop()) {
        BranchStack *stack = _shell->branch(_shell->currentBranch());
        stack->truncate(stack->depth() - 1, result);
    } else {
        return;
    }
    _updateLocation();
}

QWidget *Router::currentPage() const
{
    if (_root->isEmpty())
        return nullptr;
    if (!_root->top().isShell)
        return _root->top().page;
    BranchStack *stack = _shell->branch(_shell->currentBranch());
    return stack->isEmpty() ? nullptr : stack->top().page.data();
}

// The shell gets its own branch's location even while a page covers it, whereas the router's
// location is that of the covering page.
void Router::_updateLocation()
{
    QString location;
    if (_shell) {
        BranchStack *stack = _shell->branch(_shell->currentBranch());
        _shell->setLocation(stack->isEmpty() ? branchPath(_shell->currentBranch()) : stack->top().location);
    }
    if (!_root->isEmpty()) {
        if (!_root->top().isShell)
            location = _root->top().location;
        else if (BranchStack *stack = _shell->branch(_shell->currentBranch()); !stack->isEmpty())
            location = stack->top().location;
    }
    if (location == _location)
        return;
    // Stored before the signal, so that slots asking for currentLocation get the new value.
    _location = location;
    emit locationChanged(location);
}

void Router::applyChange(const WorkspaceChange &change)
{
    emit workspaceChanged(change);
    if (changeConcernsRedirect(change))
        refresh();
}

void Router::refresh()
{
    // Before the first navigation there is nothing to redirect, and during one the stacks are
    // still changing.
    if (_location.isEmpty() || _navigating)
        return;
    const Resolved resolved = _resolve(_location);
    emit redirectChecked();
    if (resolved.location != _location)
        go(resolved.location);
}

bool Router::event(QEvent *event)
{
    // A new parent can mean a new window, and the navigator has to move there with the router.
    if (event->type() == QEvent::ParentChange)
        _installOnWindow();
    return QWidget::event(event);
}

void Router::_installOnWindow()
{
    QWidget *host = window();
    if (host == _installedWindow)
        return;
    if (_installedWindow && _installedWindow != this && Navigator::of(_installedWindow) == this) {
        Navigator::install(_installedWindow, nullptr);
        installExternalOpener(_installedWindow, {});
    }
    _installedWindow = host;
    // Sheets and dialogs live on the window, beside the router: they find it there.
    if (host != this) {
        Navigator::install(host, this);
        installExternalOpener(host, externalOpener(_context));
    }
}

} // namespace halvo
