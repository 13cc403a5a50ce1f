#pragma once
#include "app/SlimChatList.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace halvo {

class BottomNavigationBar;
class BranchStack;
class NavigationChoices;
class DesktopSidebar;
class Router;
class WorkspaceController;

// One navigation entry of the shell: which branch it shows, its icon and label.
struct ShellEntry {
    int branch;
    QString icon;
    QString label;
    QString key;
};

// The entries a workspace offers, in display order (a guest sees only Chat and Account).
QList<ShellEntry> shellEntries(const std::optional<Workspace> &workspace);
// Pending approvals: the Chat entry's badge.
int pendingApprovalCount(const std::optional<Workspace> &workspace);
// The chat or agent id when the path opens one of them (/chats/chat/:id, /chats/agent/:id).
std::optional<QString> openDetailId(const QString &path);

// The frame around the router's seven branches. Each branch keeps its own page
// stack while another is shown. Under 900 pixels of window width a bottom bar
// sits below the current branch; from 900 on the desktop sidebar stands at the
// left and, on the chats branch, the slim chat rail beside the page. Crossing
// the width moves the branch pages between the two layouts; it never rebuilds
// them.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(Router *router, QWidget *parent = nullptr);
    ~AppShell() override;

    BranchStack *branch(int index) const;
    int currentBranch() const { return _current; }
    // Shows a branch as it was left (the router calls this; users select).
    void showBranch(int index);
    // What the user does with a navigation entry: the calendar reloads even
    // when it is shown already, and the branch already shown returns to its root.
    void selectBranch(int index);

    // The router tells the shell where it is.
    void setLocation(const QString &location);

    bool isDesktopLayout() const { return _desktop; }
    QWidget *bottomBar() const;
    DesktopSidebar *sidebar() const;
    SlimChatList *chatRail() const;

signals:
    // The navigation entries, their badges and the selection were set again
    // (on navigation, a change of account, approvals or language; never for a
    // streamed token).
    void navigationUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _workspaceChanged(const WorkspaceChange &change);
    void _updateLayout();
    void _updateNavigation();
    void _placeBranches();
    void _scheduleWhatsNew();
    SlimChatList::ListBuilder _railBuilder() const;

    QPointer<Router> _router;
    std::shared_ptr<NavigationChoices> _choices;
    QStackedWidget *_branches;
    QList<BranchStack *> _stacks;
    int _current = 0;
    QString _path = QStringLiteral("/chats");
    bool _desktop = false;
    bool _layoutKnown = false;
    bool _whatsNewScheduled = false;

    QStackedWidget *_layouts;
    // Narrow layout.
    QWidget *_narrow;
    QVBoxLayout *_narrowLayout;
    BottomNavigationBar *_bottomBar;
    // Desktop layout.
    QWidget *_wide;
    QHBoxLayout *_wideLayout;
    QWidget *_centred;
    QPointer<DesktopSidebar> _sidebar;
    QPointer<SlimChatList> _rail;
    QPointer<QWidget> _watchedWindow;
};

} // namespace halvo
