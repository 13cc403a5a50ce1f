#include "app/AppShell.h"
#include "application/Detached.h"
#include "application/AccountOperations.h"

#include "app/BottomNavigationBar.h"
#include "app/BranchStack.h"
#include "navigation/NavigationChoices.h"
#include "app/Router.h"
#include "app/SlimChatList.h"
#include "application/WorkspaceController.h"
#include "design/Navigation.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "desktop/DesktopSidebar.h"
#include "design/WhatsNew.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo {
namespace {

// Signs out without waiting and without a message: a refusal (a reply still
// being written) shows nothing, a success lets the redirect lead to sign-in.
void signOutQuietly(WorkspaceController *workspace)
{
    if (!workspace)
        return;
    [](QPointer<WorkspaceController> controller) -> QCoro::Task<void> {
        try {
            co_await AccountOperations::of(*controller).signOut();
        } catch (...) {
        }
    }(workspace);
}

constexpr int maximumContentWidth = 1000;

} // namespace

QList<ShellEntry> shellEntries(const std::optional<Workspace> &workspace)
{
    const bool guest = workspace && workspace->guest();
    QList<ShellEntry> entries;
    entries.append({0, QStringLiteral("chat_bubble_outline"), QStringLiteral("Chat"), QStringLiteral("chats")});
    if (!guest) {
        entries.append({1, QStringLiteral("format_list_bulleted"), tx("Tasks", "Aufgaben"), QStringLiteral("tasks")});
        entries.append({6, QStringLiteral("calendar_month"), tx("Calendar", "Kalender"), QStringLiteral("calendar")});
        entries.append({5, QStringLiteral("menu_book"), tx("Knowledge", "Wissen"), QStringLiteral("knowledge")});
    }
    entries.append({3, QStringLiteral("person_outline"), tx("Account", "Konto"), QStringLiteral("profile")});
    return entries;
}

int pendingApprovalCount(const std::optional<Workspace> &workspace)
{
    if (!workspace)
        return 0;
    const auto &approvals = workspace->approvals();
    return int(std::count_if(approvals.begin(), approvals.end(),
                             [](const Approval &a) { return a.status == ApprovalStatus::pending; }));
}

std::optional<QString> openDetailId(const QString &path)
{
    const QStringList segments = Location::parse(path).path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 3 || segments[0] != QLatin1String("chats"))
        return std::nullopt;
    if (segments[1] != QLatin1String("chat") && segments[1] != QLatin1String("agent"))
        return std::nullopt;
    return QUrl::fromPercentEncoding(segments[2].toUtf8());
}

AppShell::AppShell(Router *router, QWidget *parent)
    : QWidget(parent), _router(router),
      _choices(router ? router->context().navigation : std::make_shared<NavigationChoices>()), _branches(new QStackedWidget), _layouts(new QStackedWidget(this)),
      _narrow(new QWidget), _narrowLayout(new QVBoxLayout(_narrow)), _bottomBar(new BottomNavigationBar(_narrow)),
      _wide(new QWidget), _wideLayout(new QHBoxLayout(_wide)), _centred(new QWidget(_wide))
{
    setObjectName(QStringLiteral("app-shell"));
    _branches->setObjectName(QStringLiteral("shell-branches"));
    for (int i = 0; i < branchCount; ++i) {
        auto *stack = new BranchStack(_branches);
        stack->setObjectName(QStringLiteral("branch-") + branchPath(i).mid(1));
        _branches->addWidget(stack);
        _stacks.append(stack);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_layouts);
    _layouts->addWidget(_narrow);
    _layouts->addWidget(_wide);

    _narrowLayout->setContentsMargins(0, 0, 0, 0);
    _narrowLayout->setSpacing(0);
    _narrowLayout->addWidget(_bottomBar);
    connect(_bottomBar, &BottomNavigationBar::destinationSelected, this, [this](int index) {
        const QList<ShellEntry> entries = shellEntries(_router ? _router->workspace() : std::nullopt);
        if (index >= 0 && index < entries.size())
            selectBranch(entries[index].branch);
    });

    _wideLayout->setContentsMargins(0, 0, 0, 0);
    _wideLayout->setSpacing(0);
    auto *centredRow = new QHBoxLayout(_centred);
    centredRow->setContentsMargins(0, 0, 0, 0);
    // The branch goes between these: it takes the width up to its maximum
    // whatever its page's size hint, and the two sides share the rest.
    centredRow->addStretch(0);
    centredRow->addStretch(0);
    _wideLayout->addWidget(_centred, 1);

    if (router)
        connect(router, &Router::workspaceChanged, this, &AppShell::_workspaceChanged);
    connect(_choices.get(), &NavigationChoices::sidebarCollapsedChanged, this, &AppShell::_updateNavigation);

    _updateLayout();
    // The entries' labels follow the language; everything else stays as it is.
    onLanguageChange(this, [this] { _updateNavigation(); });
    _scheduleWhatsNew();
}

AppShell::~AppShell()
{
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    // The branch pages outlive neither the rail nor the layouts they stand in;
    // take them down first so no page sees a half-destroyed shell.
    if (_rail)
        _rail->takeContent();
    delete _branches;
}

BranchStack *AppShell::branch(int index) const { return _stacks.value(index); }

QWidget *AppShell::bottomBar() const { return _bottomBar; }

DesktopSidebar *AppShell::sidebar() const { return _sidebar; }

SlimChatList *AppShell::chatRail() const { return _rail; }

void AppShell::showBranch(int index)
{
    if (index < 0 || index >= branchCount)
        return;
    _current = index;
    _branches->setCurrentWidget(_stacks[index]);
    _placeBranches();
    _updateNavigation();
}

void AppShell::selectBranch(int index)
{
    if (index == int(Branch::calendar))
        _choices->selectCalendar();
    if (!_router)
        return;
    // The branch already shown goes back to its root; another one shows where it was left.
    const BranchStack *stack = _stacks.value(index);
    if (index == _current || !stack || stack->isEmpty())
        _router->go(branchPath(index));
    else
        _router->go(stack->top().location);
}

void AppShell::setLocation(const QString &location)
{
    _path = Location::parse(location).path;
    _placeBranches();
    _updateNavigation();
}

void AppShell::_workspaceChanged(const WorkspaceChange &change)
{
    // The entries depend on the account (a guest sees fewer), the badge on the
    // approvals; a streamed token touches neither.
    if (change.account || change.approvals)
        _updateNavigation();
    if (!change.account)
        return;
    if (_sidebar && _router)
        _sidebar->setWorkspace(_router->workspace());
    _scheduleWhatsNew();
}

void AppShell::_scheduleWhatsNew()
{
    // The check runs once per run anyway; one try per shell keeps it off the
    // path of every later workspace change.
    if (_whatsNewScheduled)
        return;
    const std::optional<Workspace> workspace = _router ? _router->workspace() : std::nullopt;
    if (!workspace || (!workspace->accountEmail() && !workspace->accountKey()))
        return;
    _whatsNewScheduled = true;
    QTimer::singleShot(0, this, [this] { startDetached(showWhatsNewOnce(this), "the what's-new sheet"); });
}

void AppShell::_updateLayout()
{
    QWidget *host = window();
    if (host != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = host;
        if (host != this)
            host->installEventFilter(this);
    }
    const bool desktop = isDesktopWidth(this);
    if (_layoutKnown && desktop == _desktop)
        return;
    _layoutKnown = true;
    _desktop = desktop;
    if (desktop) {
        if (!_sidebar) {
            _sidebar = new DesktopSidebar(_router ? _router->context().service : nullptr, _wide);
            _wideLayout->insertWidget(0, _sidebar);
            _sidebar->show();
            connect(_sidebar, &DesktopSidebar::itemSelected, this, [this](int index) {
                const QList<ShellEntry> entries = shellEntries(_router ? _router->workspace() : std::nullopt);
                if (index >= 0 && index < entries.size())
                    selectBranch(entries[index].branch);
            });
            connect(_sidebar, &DesktopSidebar::toggleRequested, this,
                    [this] { _choices->setSidebarCollapsed(!_sidebar->isCollapsed()); });
            connect(_sidebar, &DesktopSidebar::signOutRequested, this,
                    [this] { signOutQuietly(_router ? _router->workspaceController() : nullptr); });
            if (_router)
                _sidebar->setWorkspace(_router->workspace());
        }
        _layouts->setCurrentWidget(_wide);
    } else {
        _layouts->setCurrentWidget(_narrow);
    }
    _placeBranches();
    if (!desktop && _sidebar) {
        // The sidebar's state lives only as long as the desktop layout.
        delete _sidebar;
    }
    _updateNavigation();
}

void AppShell::_placeBranches()
{
    const bool onRail = _desktop && _current == int(Branch::chats);
    if (_rail && !onRail) {
        _rail->takeContent();
        _branches->setParent(nullptr);
        delete _rail;
    }
    if (!_desktop) {
        if (_branches->parentWidget() != _narrow)
            _narrowLayout->insertWidget(0, _branches, 1);
    } else if (onRail) {
        if (!_rail) {
            _centred->layout()->removeWidget(_branches);
            _rail = new SlimChatList(_branches, openDetailId(_path), _railBuilder(), _wide);
            _wideLayout->addWidget(_rail, 1);
            _rail->show();
        } else {
            _rail->setSelectedId(openDetailId(_path));
        }
        _centred->hide();
    } else {
        if (_branches->parentWidget() != _centred) {
            _branches->setMaximumWidth(maximumContentWidth);
            static_cast<QHBoxLayout *>(_centred->layout())->insertWidget(1, _branches, 1);
        }
        _centred->show();
    }
    _branches->setMaximumWidth(_desktop && !onRail ? maximumContentWidth : QWIDGETSIZE_MAX);
    // The pages take their places now rather than after a later layout pass,
    // so that a page shown next is never first laid out at a size from before
    // (a chat would lay its messages out at a width it is not shown at).
    (_desktop ? static_cast<QLayout *>(_wideLayout) : _narrowLayout)->activate();
    if (_desktop && !onRail)
        _centred->layout()->activate();
    _branches->show();
}

void AppShell::_updateNavigation()
{
    const std::optional<Workspace> workspace = _router ? _router->workspace() : std::nullopt;
    const QList<ShellEntry> entries = shellEntries(workspace);
    const int pending = pendingApprovalCount(workspace);
    int selected = -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].branch == _current)
            selected = int(i);

    if (!_desktop) {
        QList<BottomNavigationBar::Destination> destinations;
        for (const ShellEntry &entry : entries)
            destinations.append({entry.icon, entry.label, entry.branch == 0 ? pending : 0, entry.key});
        _bottomBar->setDestinations(destinations);
        _bottomBar->setSelectedIndex(selected < 0 ? 0 : selected);
        // A chat or an agent page takes the whole height.
        _bottomBar->setVisible(!openDetailId(_path));
    }
    if (_sidebar) {
        QList<DesktopNavItem> items;
        for (const ShellEntry &entry : entries)
            items.append({entry.icon, entry.label, entry.branch == 0 ? pending : 0, entry.key});
        _sidebar->setItems(items);
        _sidebar->setSelectedIndex(selected);
        _sidebar->setCollapsed(_choices->sidebarCollapsed().value_or(_current == int(Branch::chats)));
    }
    emit navigationUpdated();
}

SlimChatList::ListBuilder AppShell::_railBuilder() const
{
    if (!_router || !_router->screens().chatRail())
        return {};
    return [router = _router](bool compact, const std::optional<QString> &selectedId) -> QWidget * {
        return router ? router->screens().chatRail()(router->context(), compact, selectedId) : nullptr;
    };
}

void AppShell::paintEvent(QPaintEvent *)
{
    // The theme's page background, as the pages beside which it shows when
    // they stop at their widest.
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorRole::pageBackground));
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        _updateLayout();
    return QWidget::eventFilter(watched, event);
}

void AppShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _updateLayout();
}

} // namespace halvo
