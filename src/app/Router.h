#pragma once
#include "app/AppShell.h"
#include "app/PageEntry.h"
#include "app/Screens.h"
#include "application/WorkspaceController.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"
#include "navigation/AppContext.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"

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

// All navigation of the app. The router shows one stack of whole-window
// pages; the shell (the seven branches with their own page stacks, the
// sidebar or the bottom bar) is one of them. Every navigation first runs the
// global redirect, and the redirect runs again whenever the connection state
// or a part of the workspace it reads changes (the account, the agents), so
// sign-out or an expired session moves the user without any screen navigating.
// A streamed token changes neither and runs nothing here.
//
// The router installs itself as the Navigator of its window, so any view finds
// it with Router::of(view).
class Router : public QWidget, public Navigator {
    Q_OBJECT
public:
    // The router builds its pages with `screens` and hands them `context`; it
    // follows the context's workspace and connection state.
    Router(AppContext context, Screens screens, QWidget *parent = nullptr);
    ~Router() override;

    // The router finds the nearest router above `context`, or null.
    static Router *of(const QWidget *context);

    const AppContext &context() const { return _context; }
    const Screens &screens() const { return _screens; }
    WorkspaceController *workspaceController() const { return _context.workspace; }
    std::optional<Workspace> workspace() const;

    // For tests without a controller: how to read the workspace and the
    // connection state (they then call applyChange() after each change).
    void setWorkspaceReader(std::function<std::optional<Workspace>()> reader);
    void setSessionExpiredTest(std::function<bool()> test);

    // --- Navigation ---------------------------------------------------------
    // Makes `location` the current location: the page stacks are set to what
    // the location names (other branches of the shell keep theirs).
    void go(const QString &location) override;
    // Opens the location's page above the current one and completes with the
    // value it is popped with (empty when it leaves the stack any other way).
    QCoro::Task<QVariant> push(const QString &location) override;
    // Replaces the topmost page with the location's page; whoever awaits the
    // replaced page's push gets the new page's result.
    void replace(const QString &location);
    bool canPop() const override;
    using Navigator::pop;
    void pop(const QVariant &result) override;

    QString currentLocation() const { return _location; }
    // The shell while a shell location is shown (or under a page over it).
    AppShell *shell() const;
    // The topmost page (within the shell: the current branch's top page).
    QWidget *currentPage() const;

    // A safety net for redirects that send each other round in circles: after
    // this many redirects in one navigation the error page is shown.
    static constexpr int redirectLimit = 5;

public slots:
    // Runs the redirect again for the current location.
    void refresh();
    // A new workspace was published: tells the shell and runs the redirect
    // again when the change touches what the redirect reads.
    void applyChange(const halvo::WorkspaceChange &change);

signals:
    void locationChanged(const QString &location);
    // A new workspace was published (sent before the redirect runs again).
    void workspaceChanged(const halvo::WorkspaceChange &change);
    // The redirect ran again for the current location.
    void redirectChecked();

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

    AppContext _context;
    Screens _screens;
    std::function<std::optional<Workspace>()> _readWorkspace;
    std::function<bool()> _sessionExpired;

    // The whole-window pages, bottom first; the shell, when present, is one of them.
    BranchStack *_root;
    QPointer<AppShell> _shell;
    QString _location;
    QPointer<QWidget> _installedWindow;
    bool _navigating = false;

    friend class AppShell;
};

} // namespace halvo
