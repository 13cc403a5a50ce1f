/*
 * Draws the sidebar and keeps its tiles, header and usage card in step with what the shell sets.
 * Clicks are passed on as signals; the selection and the collapsed state change only through the
 * setters. setWorkspace remembers an address and token, and from the first show on each new pair
 * starts a load whose result goes into the usage members, from which _showUsage builds the card.
 * The header and the card hold colours and a form fixed at build time, so setCollapsed and
 * changeEvent replace them, with _builtBrightness recording the theme they were built in.
 */
#include "desktop/DesktopSidebar.h"

#include "application/clients/UsageClient.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "application/Detached.h"
#include "design/FirstLoad.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "desktop/NavTile.h"
#include "design/PaceBar.h"
#include "design/UsagePace.h"
#include "l10n/Language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace halvo {
namespace {

// The colours are read at the time of the call and handed to the bar as plain values, so a bar
// keeps its old ones until _showUsage builds it again.
QColor barColor() { return usageColors().sidebarBar; }
QColor trackColor() { return usageColors().track; }

// Rounds to the nearest whole number, with halves away from zero: 42.4 gives "42" and 42.5 gives
// "43".
QString wholePercent(double percent) { return QString::number(std::lround(percent)); }

// Serves both forms of the word mark, the full one and the single letter of the collapsed sidebar.
TextStyle wordMarkStyle()
{
    TextStyle style;
    style.size = 26;
    style.weight = 800;
    style.letterSpacing = -1.2;
    style.color = ColorRole::onSurface;
    return style;
}

} // namespace

// A null runtime is replaced by a default one, so _runtime is never null. The layout holds the
// tiles, a stretch and Sign out; the header is later inserted at the top and the usage card right
// above Sign out.
DesktopSidebar::DesktopSidebar(std::shared_ptr<const AgentRuntime> runtime, QWidget *parent)
    : QWidget(parent), _runtime(runtime ? std::move(runtime) : std::make_shared<const AgentRuntime>()),
      _layout(new QVBoxLayout(this)), _tileLayout(new QVBoxLayout),
      _signOut(new NavTile(QStringLiteral("logout"), QString(), 0, this)),
      _widthAnimation(new QPropertyAnimation(this, "sidebarWidth", this))
{
    setObjectName(QStringLiteral("desktop-sidebar"));
    _widthAnimation->setDuration(200);
    _widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    setFixedWidth(openWidth);

    _layout->setSpacing(0);
    _tileLayout->setContentsMargins(0, 0, 0, 0);
    _tileLayout->setSpacing(4);
    // The header comes first; setCollapsed() below builds it.
    _layout->addSpacing(18);
    _layout->addLayout(_tileLayout);
    _layout->addStretch(1);
    _signOut->setObjectName(QStringLiteral("sidebar-sign-out"));
    connect(_signOut, &NavTile::clicked, this, &DesktopSidebar::signOutRequested);
    _layout->addWidget(_signOut);
    onLanguageChange(_signOut, [this] { _signOut->setLabel(tx("Sign out", "Abmelden")); });
    // The state is already false, so nothing counts as changed, but _builtBrightness is still
    // empty and differs from any theme. That difference makes this call build the header.
    setCollapsed(false);
    // An account set before the first show is only remembered, and this callback then loads its
    // usage. _shown lets later calls of setWorkspace load at once.
    whenFirstShown(this, [this] {
        _shown = true;
        _loadAccountUsage();
    });
}

DesktopSidebar::~DesktopSidebar() = default;

// Builds the header for the current collapsed state and theme. Deleting the old one also deletes
// its toggle and word mark, so _toggle is valid only until the next build.
void DesktopSidebar::_buildHeader()
{
    delete _header;
    _header = new QWidget(this);
    _toggle = new QToolButton(_header);
    _toggle->setObjectName(QStringLiteral("sidebar-toggle"));
    _toggle->setAutoRaise(true);
    _toggle->setIcon(icon(QStringLiteral("view_sidebar"), 20, themeColor(ColorRole::onSurfaceVariant)));
    _toggle->setIconSize({20, 20});
    // The button names the action a click leads to, not the current state.
    const Text toggleText = _collapsed ? Text("Expand sidebar", "Seitenleiste ausklappen")
                                       : Text("Collapse sidebar", "Seitenleiste einklappen");
    bindText(_toggle, toggleText, TextSlot::toolTip);
    bindText(_toggle, toggleText, TextSlot::accessibleName);
    connect(_toggle, &QToolButton::clicked, this, &DesktopSidebar::toggleRequested);

    auto *mark = new ThemedLabel(_collapsed ? QStringLiteral("h") : QStringLiteral("halvo."), wordMarkStyle(), _header);
    mark->setObjectName(QStringLiteral("sidebar-wordmark"));
    mark->setSingleLine(true);
    // Collapsed, the mark and the button stand one above the other, as the narrow sidebar has
    // little width for them side by side.
    if (_collapsed) {
        auto *column = new QVBoxLayout(_header);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(mark, 0, Qt::AlignHCenter);
        column->addWidget(_toggle, 0, Qt::AlignHCenter);
    } else {
        auto *row = new QHBoxLayout(_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(mark, 1);
        row->addWidget(_toggle);
    }
    _layout->insertWidget(0, _header);
}

// Takes the new entries and keeps the existing tiles when only badges differ. _tiles and _items
// always match by index afterwards.
void DesktopSidebar::setItems(const QList<DesktopNavItem> &items)
{
    // The sizes are compared first, because std::equal is given only the start of _items and would
    // read past its end if that list were shorter. Badges are left out of the comparison on
    // purpose, as they are updated in place.
    const bool sameEntries = items.size() == _items.size()
                             && std::equal(items.begin(), items.end(), _items.begin(), [](const auto &a, const auto &b) {
                                    return a.key == b.key && a.label == b.label && a.icon == b.icon;
                                });
    _items = items;
    if (sameEntries) {
        for (qsizetype i = 0; i < items.size(); ++i)
            _tiles[i]->setBadge(items[i].badge);
        return;
    }
    qDeleteAll(_tiles);
    _tiles.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *tile = new NavTile(items[i].icon, items[i].label, items[i].badge, this);
        tile->setObjectName(QStringLiteral("sidebar-") + items[i].key);
        tile->setCollapsed(_collapsed);
        // The selection is kept by position and not by key: with _selected at 2 the third new tile
        // is selected, whatever it stands for.
        tile->setSelected(i == _selected);
        const int index = int(i);
        connect(tile, &NavTile::clicked, this, [this, index] { emit itemSelected(index); });
        _tileLayout->addWidget(tile);
        _tiles.append(tile);
    }
}

// The index is stored even when no tile has it yet, and setItems applies it to tiles built later.
// An index such as -1 selects none.
void DesktopSidebar::setSelectedIndex(int index)
{
    _selected = index;
    for (qsizetype i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setSelected(i == index);
}

void DesktopSidebar::setCollapsed(bool collapsed)
{
    // Has to be compared before the member is overwritten, as everything below depends on whether
    // the form really changes.
    const bool changed = collapsed != _collapsed;
    _collapsed = collapsed;
    const int inset = collapsed ? 12 : 16;
    _layout->setContentsMargins(inset, 22, inset, 22);
    // The shell sets the state on every workspace change (each streamed token
    // among them): the header and the usage card are built again only when
    // their form or their colours change.
    const bool recolour = _builtBrightness != currentTheme().brightness;
    _builtBrightness = currentTheme().brightness;
    if (changed || recolour)
        _buildHeader();
    for (NavTile *tile : std::as_const(_tiles))
        tile->setCollapsed(collapsed);
    _signOut->setCollapsed(collapsed);
    if (changed || recolour)
        _showUsage();
    const int target = collapsed ? collapsedWidth : openWidth;
    // Without a change there is nothing to animate, and in a hidden sidebar the movement would not
    // be seen, so the width is set directly. The animation is stopped first, or its next step
    // would overwrite that width.
    if (!changed || !isVisible()) {
        _widthAnimation->stop();
        setFixedWidth(target);
        return;
    }
    _widthAnimation->stop();
    // Starts from the present width, so a toggle halfway through turns round smoothly: at 150
    // pixels an opening sidebar goes from 150 to 264 instead of jumping to 76 first.
    _widthAnimation->setStartValue(width());
    _widthAnimation->setEndValue(target);
    _widthAnimation->start();
}

// The animation writes each step through this property. A fixed width makes the surrounding layout
// follow it.
void DesktopSidebar::setSidebarWidth(int width) { setFixedWidth(width); }

// A workspace without an address or token is ignored: the last account and its reading stay as
// they are.
void DesktopSidebar::setWorkspace(const std::optional<Workspace> &workspace)
{
    if (!workspace || !workspace->agentServiceUrl() || !workspace->apiToken() || workspace->apiToken()->isEmpty())
        return;
    _account = {*workspace->agentServiceUrl(), *workspace->apiToken()};
    // Before the sidebar is first on screen, the first show loads.
    if (_shown)
        _loadAccountUsage();
}

void DesktopSidebar::_loadAccountUsage()
{
    if (!_account)
        return;
    const QString key = _account->first + QLatin1Char('|') + _account->second;
    // The workspace is set very often, so this test keeps each of those calls from sending a
    // request. The key is stored before the load starts, which also covers a load still on its
    // way.
    if (_loadedFor == key)
        return;
    _loadedFor = key;
    startDetached(_loadUsage(_account->first, _account->second), "loading the usage");
}

// Address and token are taken by value, as the members they come from can change while the request
// is awaited.
QCoro::Task<void> DesktopSidebar::_loadUsage(QString address, QString token)
{
    // A load for another account or service since then takes over.
    const NewestLoad::Ticket ticket = _usageLoad.start();
    // A copy of its own keeps the runtime alive during the request even if the sidebar is
    // destroyed.
    std::shared_ptr<const AgentRuntime> runtime = _runtime;
    QJsonObject answer;
    try {
        const std::optional<QUrl> origin = AgentRuntime::parseAgentServiceUrl(address);
        if (!origin)
            co_return;
        answer = co_await UsageClient::tokensAt(runtime, *origin, token);
    } catch (const std::exception &) {
        // A background load: the previous reading stays, nothing is reported.
        co_return;
    }
    // Gone, or another account or service meanwhile: the answer is not ours to show.
    if (!ticket.current())
        co_return;
    const QJsonValue limit = answer.value(QStringLiteral("limit"));
    const QJsonValue percentage = answer.value(QStringLiteral("percentage"));
    // A limit that is missing or null means there is none.
    _unlimited = limit.isUndefined() || limit.isNull();
    // Without a limit the reading is 0 and not empty, because _showUsage takes an empty value as
    // "nothing loaded yet" and shows no card. Otherwise the value is held between 0 and 100: 130
    // becomes 100, and a percentage that is no number becomes 0.
    _usedPercent = _unlimited ? 0.0 : std::clamp(percentage.isDouble() ? percentage.toDouble() : 0.0, 0.0, 100.0);
    const std::optional<UsagePace> pace = UsagePace::from(answer);
    _expectedPercent = pace ? pace->expectedPercent : std::nullopt;
    _showUsage();
}

// Replaces the usage card with one for the current reading, form and theme, or with none.
void DesktopSidebar::_showUsage()
{
    delete _usage;
    // Cleared at once because the method can return below without a new card; the next call would
    // otherwise delete the same widget again.
    _usage = nullptr;
    // The collapsed form consists of a bar only, which says nothing when there is no limit.
    if (!_usedPercent || (_collapsed && _unlimited))
        return;
    const double used = *_usedPercent;
    // The bar takes fractions while the members hold percentages, so 42 is passed as 0.42.
    const std::optional<double> expected =
        _expectedPercent ? std::optional<double>(*_expectedPercent / 100) : std::nullopt;
    if (_collapsed) {
        _usage = new QWidget(this);
        auto *column = new QVBoxLayout(_usage);
        column->setContentsMargins(0, 0, 0, 14);
        auto *bar = new PaceBar(used / 100, expected, barColor(), trackColor(), 6, std::nullopt, _usage);
        // The collapsed sidebar has 76 - 12 - 12 = 52 pixels inside its margins, so 36 leaves room
        // on both sides.
        bar->setFixedWidth(36);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        // The narrow form has no line of text, so the tooltip carries the numbers: a use of 42.4
        // with 50 expected reads "42 % used, normal until today 50 %". The values are captured by
        // copy; a new reading builds a new card.
        bindText(_usage, Text([used, expectedPercent = _expectedPercent] {
                     QString tip = wholePercent(used) + tx(" % used", " % verbraucht");
                     if (expectedPercent)
                         tip += tx(", normal until today ", ", normal bis heute ") + wholePercent(*expectedPercent)
                                + QStringLiteral(" %");
                     return tip;
                 }),
                 TextSlot::toolTip);
    } else {
        _usage = new ThemedFill(ColorRole::surfaceContainerLow, 14, this);
        auto *column = new QVBoxLayout(_usage);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto *heading = new ThemedLabel(QString(), currentTheme().text.titleMedium.withSize(14), _usage);
        bindText(heading, {"Usage", "Nutzung"});
        column->addWidget(heading);
        column->addWidget(new PaceBar(used / 100, expected, barColor(), trackColor(), 8, std::nullopt, _usage));
        auto *line = new ThemedLabel(QString(), currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant),
                                     _usage);
        bindText(line, _unlimited ? Text("No fixed limit", "Kein festes Limit")
                                  : Text([used] { return wholePercent(used) + tx(" % used", " % verbraucht"); }));
        line->setObjectName(QStringLiteral("sidebar-usage-text"));
        column->addWidget(line);
    }
    _usage->setObjectName(QStringLiteral("sidebar-usage"));
    // Inserted at the index of Sign out, the card lands directly above it and below the stretch,
    // whether or not there was a card before.
    _layout->insertWidget(_layout->indexOf(_signOut), _usage);
}

// Looks at the brightness as well as the event type, so a palette change within the same
// appearance rebuilds nothing.
void DesktopSidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A switch of appearance: the header's icon and the usage bar carry colours.
    // They are built again once the theme is in place, as the style still
    // walks the widgets while it sends this event.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        && _builtBrightness != currentTheme().brightness) {
        QMetaObject::invokeMethod(this, [this] {
            // Several palette events can queue this call before the first one runs. That one
            // updates _builtBrightness, and the others then find nothing to do.
            if (_builtBrightness == currentTheme().brightness)
                return;
            _builtBrightness = currentTheme().brightness;
            _buildHeader();
            _showUsage();
        }, Qt::QueuedConnection);
    }
}

// Dark mode gets one flat colour, light mode a gradient from top to bottom. The dividing line on
// the last pixel column is drawn afterwards, or the background would cover it.
void DesktopSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = currentTheme().brightness == Brightness::dark;
    if (dark) {
        painter.fillRect(rect(), themeColor(ColorRole::surface));
    } else {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, themeColor(ColorRole::pageBackground));
        gradient.setColorAt(1, themeColor(ColorRole::surfaceContainerLow));
        painter.fillRect(rect(), gradient);
    }
    painter.fillRect(QRect(width() - 1, 0, 1, height()), themeColor(ColorRole::outlineVariant));
}

} // namespace halvo
