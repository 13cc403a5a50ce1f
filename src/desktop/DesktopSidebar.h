#pragma once
#include "design/NewestLoad.h"
#include "design/Theme.h"
#include "domain/Workspace.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;
class QPropertyAnimation;
class QToolButton;

namespace halvo {

class AgentRuntime;
class NavTile;
class PaceBar;
class ThemedLabel;

// One entry of the sidebar; a badge of 0 shows none.
struct DesktopNavItem {
    QString icon;
    QString label;
    int badge = 0;
    // Names the tile's view ("sidebar-" + key).
    QString key;
};

// The desktop layout's left edge: the word mark, the collapse button, one tile
// per entry, the account's token usage and Sign out. The shell decides the
// entries, the selection and the collapsed state; the sidebar draws them and
// loads the usage by itself, once per service address and token.
class DesktopSidebar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int sidebarWidth READ sidebarWidth WRITE setSidebarWidth)
public:
    static constexpr int openWidth = 264;
    static constexpr int collapsedWidth = 76;

    explicit DesktopSidebar(std::shared_ptr<const AgentRuntime> runtime, QWidget *parent = nullptr);
    ~DesktopSidebar() override;

    void setItems(const QList<DesktopNavItem> &items);
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    // Takes the service address and token of the workspace; a new pair loads the usage.
    void setWorkspace(const std::optional<Workspace> &workspace);

    QList<NavTile *> tiles() const { return _tiles; }

    // The usage reading; none before the first successful load.
    std::optional<double> usedPercent() const { return _usedPercent; }
    std::optional<double> expectedPercent() const { return _expectedPercent; }
    bool isUnlimited() const { return _unlimited; }

    int sidebarWidth() const { return width(); }
    void setSidebarWidth(int width);

signals:
    void itemSelected(int index);
    void signOutRequested();
    void toggleRequested();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Loads the usage of the account last set, unless it is loaded or on its way.
    void _loadAccountUsage();
    QCoro::Task<void> _loadUsage(QString address, QString token);
    void _buildHeader();
    void _showUsage();

    std::shared_ptr<const AgentRuntime> _runtime;
    QList<DesktopNavItem> _items;
    QList<NavTile *> _tiles;
    int _selected = -1;
    bool _collapsed = false;

    std::optional<double> _usedPercent;
    std::optional<double> _expectedPercent;
    bool _unlimited = false;
    // The service address and token of the account last set.
    std::optional<std::pair<QString, QString>> _account;
    std::optional<QString> _loadedFor;
    NewestLoad _usageLoad;
    bool _shown = false;
    // The theme the header and the usage card were last built in.
    std::optional<Brightness> _builtBrightness;

    QVBoxLayout *_layout;
    QWidget *_header = nullptr;
    QToolButton *_toggle = nullptr;
    QVBoxLayout *_tileLayout;
    QWidget *_usage = nullptr;
    NavTile *_signOut;
    QPropertyAnimation *_widthAnimation;
};

} // namespace halvo
