#pragma once
#include "app/PageEntry.h"
#include "app/Routes.h"
#include "application/WorkspaceController.h"
#include "design/Navigation.h"
#include "domain/Workspace.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace halvo {

class AgentRuntime;
class AppShell;
class BranchStack;
class OverlayCompletion;

// Builds the page of one route. The page is handed to the router, which owns
// it from then on and deletes it when it leaves the page stack.
using PageBuilder = std::function<QWidget *(const RouteMatch &match)>;

// Where screens plug in their pages, by route name (see routes:: in
// Routes.h). A route without a builder shows the error page.
class PageRegistry {
public:
    static PageRegistry &instance();
    void add(const QString &routeName, PageBuilder builder);
    void remove(const QString &routeName);
    PageBuilder find(const QString &routeName) const;

private:
    QHash<QString, PageBuilder> _builders;
};

// All navigation of the app. The router shows one stack of whole-window
// pages; the shell (the seven branches with their own page stacks, the
// sidebar or the bottom bar) is one of them. Every navigation first runs the
// global redirect, and the redirect runs again whenever the workspace or the
// connection state changes, so sign-out or an expired session moves the user
// without any screen navigating.
//
// The router installs itself as the Navigator of its window, so any view finds
// it with Router::of(view).
class Router : public QWidget, public Navigator {
    Q_OBJECT
public:
    explicit Router(QWidget *parent = nullptr);
    ~Router() override;

    // The router finds the nearest router above `context`, or null.
    static Router *of(const QWidget *context);

    // Where the redirect and the shell read their state from. Every change
    // of either notifier re-runs the redirect; a null one leaves that source
    // as it was. The runtime serves the
    // sidebar's usage reading; none uses the real one.
    void setSources(WorkspaceController *workspace, ServiceConnectionController *connection,
                    std::shared_ptr<const AgentRuntime> runtime = {});
    // For tests and the root view without a controller: how to read the
    // workspace and the connection state.
    void setWorkspaceReader(std::function<std::optional<Workspace>()> reader);
    void setSessionExpiredTest(std::function<bool()> test);

    WorkspaceController *workspaceController() const { return _workspaceController; }
    const std::shared_ptr<const AgentRuntime> &runtime() const { return _runtime; }
    std::optional<Workspace> workspace() const;

    // A builder for this router only; it wins over the process-wide registry.
    void setPageBuilder(const QString &routeName, PageBuilder builder);

    // --- Navigation ---------------------------------------------------------
    // Makes `location` the current location: the page stacks are set to what
    // the location names (other branches of the shell keep theirs).
    void go(const QString &location) override;
    // Opens the location's page above the current one and completes with the
    // value it is popped with (empty when it leaves the stack any other way).
    QCoro::Task<QVariant> push(const QString &location);
    // Replaces the topmost page with the location's page; whoever awaits the
    // replaced page's push gets the new page's result.
    void replace(const QString &location);
    bool canPop() const override;
    void pop() override { pop(QVariant()); }
    void pop(const QVariant &result);

    QString currentLocation() const { return _location; }
    // The shell while a shell location is shown (or under a page over it).
    AppShell *shell() const { return _shell; }
    // The topmost page (within the shell: the current branch's top page).
    QWidget *currentPage() const;

    // A safety net for redirects that send each other round in circles: after
    // this many redirects in one navigation the error page is shown.
    static constexpr int redirectLimit = 5;

public slots:
    // Runs the redirect again for the current location.
    void refresh();

signals:
    void locationChanged(const QString &location);
    // The workspace or the connection state changed (sent before the redirect runs again).
    void sourcesChanged();

protected:
    bool event(QEvent *event) override;

private:
    struct Resolved;

    // The final location after the redirects, and the route it matches.
    Resolved _resolve(const QString &location) const;
    QWidget *_buildPage(const Resolved &resolved);
    QWidget *_errorPage(const QString &location);
    // Puts the shell at the bottom of the whole-window stack, alone.
    AppShell *_ensureShell();
    void _goInShell(const Resolved &resolved);
    void _updateLocation();
    void _installOnWindow();

    std::function<std::optional<Workspace>()> _readWorkspace;
    std::function<bool()> _sessionExpired;
    QPointer<WorkspaceController> _workspaceController;
    std::shared_ptr<const AgentRuntime> _runtime;
    QHash<QString, PageBuilder> _builders;

    // The whole-window pages, bottom first; the shell, when present, is one of them.
    BranchStack *_root;
    QPointer<AppShell> _shell;
    QString _location;
    QPointer<QWidget> _installedWindow;
    bool _navigating = false;

    friend class AppShell;
};

} // namespace halvo
