/*
 * Shows the agents as a page of cards under a greeting, three counters and a strip with filters
 * and a search field. _build() makes the widgets once; _show() fills the greeting and the counters
 * from the workspace and goes on to _showCards(), which a new filter or search text calls
 * directly. Cards are made by _card() when the grid asks for them, from the list in _cardAgents.
 * The next runs come separately from the service: _loadRuns() stores them in _nextRuns, agent by
 * agent, and updates the one line of the card concerned.
 */
#include "desktop/OverviewScreen.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/ScheduleClient.h"
#include "design/AgentAvatar.h"
#include "design/ButtonGlyph.h"
#include "design/CardPainter.h"
#include "design/FirstLoad.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/RowHeights.h"
#include "design/TextBinding.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace halvo {

namespace {

// The widest the content gets without its side margins, and the page width from which the larger
// margins and title are used; _applyWidth() reads both.
constexpr int columnLimit = 1100;
constexpr int wideFrom = 700;
constexpr QSize pictureSize{520, 300};

// A surface with rounded corners and a thin outline (tiles and cards).
class Panel : public QWidget {
public:
    explicit Panel(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CardLook look;
        // Slightly see-through, so that what the page paints behind a tile still shows a little.
        look.fill = withAlpha(themeColor(ColorRole::surfaceContainerLow), 0.92);
        look.outline = themeColor(ColorRole::outlineVariant);
        look.radius = 16;
        paintCard(painter, QRectF(rect()), look);
    }
};

// The whole card is one button that opens the agent's chat.
class AgentCard : public QAbstractButton {
public:
    explicit AgentCard(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool lifted = underMouse() || hasFocus();
        CardLook look;
        look.fill = themeColor(lifted ? ColorRole::surfaceContainer : ColorRole::surfaceContainerLow);
        look.outline = themeColor(hasFocus() ? ColorRole::primary : ColorRole::outlineVariant);
        look.outlineWidth = hasFocus() ? 2 : 1;
        look.radius = 18;
        // The outline is centred a pixel inside the edge, whatever its width.
        const qreal inset = 1 - look.outlineWidth / 2;
        paintCard(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), look);
    }
};

// The status pill: brown "Paused" or green "Active", with a dot.
class StatusPill : public QWidget {
public:
    StatusPill(bool paused, QWidget *parent) : QWidget(parent), _paused(paused)
    {
        setObjectName(QStringLiteral("overview-status"));
        // The text is worked out anew by text() at each use, so a switch of language has to renew
        // what was derived from it: the accessible name, the width and the drawing.
        onLanguageChange(this, [this] {
            setAccessibleName(text());
            updateGeometry();
            update();
        });
    }
    QString text() const { return _paused ? tx("Paused", "Pausiert") : tx("Active", "Aktiv"); }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The 30 covers the 20 before the text, where the dot sits, and the 8 after it, with 2 to
        // spare.
        return {metrics.horizontalAdvance(text()) + 30, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StatusColors &marks = statusColors();
        const QColor ink = _paused ? marks.onPausedBadge : marks.onActiveBadge;
        const QColor ground = _paused ? marks.pausedBadge : marks.activeBadge;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setBrush(ink);
        // The dot reaches from 8.5 to 15.5, which leaves a gap before the text at 20.
        painter.drawEllipse(QPointF(12, height() / 2.0), 3.5, 3.5);
        painter.setPen(ink);
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(rect().adjusted(20, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool _paused;
};

// A counter's number with every digit in a cell of the widest digit, so that
// counters line up and do not jump as they change (the font's own digits are
// proportional, and Qt here cannot switch on its tabular figures).
class TabularNumber : public ThemedLabel {
public:
    TabularNumber(const TextStyle &style, QWidget *parent) : ThemedLabel({}, style, parent) {}
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(textStyle().font());
        // Each character counts as one full cell, so the width depends only on how many there are:
        // "11" and "48" are equally wide.
        return {int(text().size()) * cell(metrics), metrics.height()};
    }
    // The minimum equals the wish, so that a layout does not squeeze the number and cut its last
    // cell.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces the label's own drawing, which would set the digits at their natural widths. The
    // font and the colour role still come from the label's style, so both follow a change of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(textStyle().font());
        painter.setPen(themeColor(textStyle().color));
        const QFontMetrics metrics(textStyle().font());
        const int width = cell(metrics);
        for (int i = 0; i < text().size(); ++i)
            painter.drawText(QRect(i * width, 0, width, height()), Qt::AlignCenter, text().at(i));
    }

private:
    // Measures all ten digits, since which of them is widest depends on the font.
    static int cell(const QFontMetrics &metrics)
    {
        int widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = qMax(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
        return widest;
    }
};

ThemedLabel *label(const TextStyle &style, const QString &key, QWidget *parent)
{
    auto *view = new ThemedLabel({}, style, parent);
    view->setObjectName(key);
    return view;
}

// Builds one counter tile. The number's label is handed back through the reference, so that
// _build() can pass a member and _show() can set its text later; the caption is bound here and
// needs no further care.
QWidget *tile(ThemedLabel *&number, Text caption, const QString &key, QWidget *parent)
{
    auto *panel = new Panel(parent);
    panel->setObjectName(key);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(2);
    number = new TabularNumber(currentTheme().text.headlineMedium.withWeight(700), panel);
    number->setObjectName(key + QStringLiteral("-value"));
    column->addWidget(number);
    auto *text = label(currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), key + QStringLiteral("-label"),
                       panel);
    bindText(text, std::move(caption));
    column->addWidget(text);
    return panel;
}

// A hairline in the outline colour that follows a switch of appearance.
QWidget *divider(QWidget *parent)
{
    auto *line = new ThemedFill(ColorRole::outlineVariant, 0, parent);
    line->setFixedHeight(1);
    return line;
}

// Every status but paused counts as active. The filter chips rely on this when they take the
// paused agents as the rest.
int activeCount(const QList<Agent> &agents)
{
    return int(std::count_if(agents.cbegin(), agents.cend(),
                             [](const Agent &agent) { return agent.status() != AgentStatus::paused; }));
}

// How tall the cards grow in the page's column before they scroll by
// themselves: seven rows, a team of twenty and more.
constexpr int overviewGridCap = 1600;

void go(QWidget *context, const QString &location)
{
    // Without a navigator above the widget, the click does nothing.
    if (Navigator *navigator = Navigator::of(context))
        navigator->go(location);
}

} // namespace

// --- Grid ------------------------------------------------------------------------------

OverviewGrid::OverviewGrid(QWidget *parent) : LazyRows(parent)
{
    setObjectName(QStringLiteral("overview-grid"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(overviewGap);
}

// Takes the number of cards, their common height and the function that makes one. The cells are
// set first, as fitToRows() then fits the grid's height to them, up to the cap.
void OverviewGrid::setCards(int count, int height, Factory card)
{
    setCells(count, height, overviewColumns, overviewGap, std::move(card), From::kept);
    fitToRows(this, overviewGridCap);
}

// Returns only the cards that exist now. Cells without a widget are passed over, so a position in
// this list is not an agent's index.
QList<QWidget *> OverviewGrid::cards() const
{
    QList<QWidget *> made;
    for (int cell = 0; cell < cellCount(); ++cell)
        if (QWidget *card = cellWidget(cell))
            made << card;
    return made;
}

// --- Page ------------------------------------------------------------------------------

OverviewScreen::OverviewScreen(const RouteMatch &, const AppContext &app, QWidget *parent) : OverviewScreen(app, parent)
{
}

// The order matters: _build() creates the labels and the grid that _show() writes to, and only
// then can a change of the workspace reach _onChange(). The route constructor above leads here
// too.
OverviewScreen::OverviewScreen(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("overview-screen"));
    _picture = QPixmap(QStringLiteral(":/assets/branding/olive-study.webp"));
    _build();
    _show();
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &OverviewScreen::_onChange);
    // The next runs are read once the page is on screen, and again when the
    // agents or the account change (see _onChange).
    loadWhenFirstShown(
        this,
        [this] {
            // From now on _onChange() may load as well; before this, the first showing takes care
            // of it.
            _shown = true;
            return _loadRuns();
        },
        "loading the agents' next runs");
}

void OverviewScreen::_build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("overview-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // The area, its viewport and the widget inside must all be transparent, or they would cover
    // the background and the picture that the page paints in paintEvent().
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    page->addWidget(_scroll);

    // Made without a parent: the holder's layout takes it in at the end of this method, and the
    // scroll area then takes the holder.
    _column = new QWidget;
    _column->setObjectName(QStringLiteral("overview-column"));
    _layout = new QVBoxLayout(_column);
    // No spacing of its own, as the gaps differ and are added one by one between the parts.
    _layout->setSpacing(0);
    const TypeScale &type = currentTheme().text;

    _greeting = label(type.titleMedium.withColor(ColorRole::onSurfaceVariant), QStringLiteral("overview-greeting"), _column);
    _layout->addWidget(_greeting);
    _layout->addSpacing(6);
    _title = label(type.headlineMedium.withWeight(700), QStringLiteral("overview-title"), _column);
    bindText(_title, {"My agents", "Meine Agenten"});
    _layout->addWidget(_title);
    _layout->addSpacing(6);
    auto *subtitle = label(type.bodyLarge.withColor(ColorRole::onSurfaceVariant), QStringLiteral("overview-subtitle"), _column);
    bindText(subtitle, {"Your personal AI team – ready for your next tasks.",
                        "Dein persönliches KI-Team – bereit für deine nächsten Aufgaben."});
    _layout->addWidget(subtitle);
    _layout->addSpacing(24);

    auto *tiles = new QWidget(_column);
    tiles->setMaximumWidth(720);
    auto *tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(14);
    // Equal stretch gives the three tiles equal shares of the row, whatever the length of their
    // captions.
    tileRow->addWidget(tile(_activeCount, {"Active agents", "Aktive Agenten"}, QStringLiteral("overview-tile-active"), tiles), 1);
    tileRow->addWidget(tile(_runningCount, {"Running tasks", "Laufende Aufgaben"}, QStringLiteral("overview-tile-running"), tiles), 1);
    tileRow->addWidget(tile(_doneCount, {"Done", "Erledigt"}, QStringLiteral("overview-tile-done"), tiles), 1);
    _layout->addWidget(tiles);
    _layout->addSpacing(32);

    auto *section = new QHBoxLayout;
    auto *sectionTitle = label(type.titleLarge.withWeight(600), QStringLiteral("overview-section"), _column);
    bindText(sectionTitle, {"Your agents", "Deine Agenten"});
    section->addWidget(sectionTitle, 1);
    auto *create = new QPushButton(_column);
    create->setObjectName(QStringLiteral("overview-create"));
    setButtonVariant(create, ButtonVariant::filled);
    setButtonGlyph(create, QStringLiteral("add"), 18, ColorRole::onPrimary);
    bindText(create, {"Create agent", "Agent erstellen"});
    bindText(create, {"Create agent", "Agent erstellen"}, TextSlot::accessibleName);
    connect(create, &QPushButton::clicked, this, [this] {
        // push() returns a task, which is started here without waiting for it, so the click
        // handler returns at once.
        if (Navigator *navigator = Navigator::of(this))
            startDetached(navigator->push(locations::createAgent()), "creating an agent");
    });
    section->addWidget(create);
    _layout->addLayout(section);
    _layout->addSpacing(14);

    _strip = new QWidget(_column);
    _strip->setObjectName(QStringLiteral("overview-filter"));
    auto *stripColumn = new QVBoxLayout(_strip);
    // The gap of 14 below the strip belongs to the strip itself, so it goes away together with it
    // when _showCards() hides it.
    stripColumn->setContentsMargins(0, 0, 0, 14);
    stripColumn->setSpacing(12);
    stripColumn->addWidget(divider(_strip));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    // The order must stay all, active, paused: _showCards() matches these chips to its counts and
    // filters by position alone.
    const QList<std::pair<OverviewFilter, QString>> chips{{OverviewFilter::all, QStringLiteral("all")},
                                                         {OverviewFilter::active, QStringLiteral("active")},
                                                         {OverviewFilter::paused, QStringLiteral("paused")}};
    for (const auto &[filter, id] : chips) {
        auto *chip = new QPushButton(_strip);
        chip->setObjectName(QStringLiteral("overview-filter-") + id);
        chip->setCheckable(true);
        setButtonVariant(chip, ButtonVariant::accentChip);
        // A click on the chip that is already checked would uncheck it. _setFilter() leads to
        // _showCards(), which sets the checked state of every chip from _filter and so turns it on
        // again.
        connect(chip, &QPushButton::clicked, this, [this, filter] { _setFilter(filter); });
        chipRow->addWidget(chip);
        _chips << chip;
    }
    chipRow->addStretch(1);
    _searchField = new QLineEdit(_strip);
    _searchField->setObjectName(QStringLiteral("overview-search"));
    _searchField->setFixedWidth(240);
    bindText(_searchField, {"Search agents …", "Agenten suchen …"}, TextSlot::placeholder);
    bindText(_searchField, {"Search agents", "Agenten suchen"}, TextSlot::accessibleName);
    // Runs at every edit and rebuilds only the cards; the counters and the greeting do not depend
    // on the search.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        _search = text;
        _showCards();
    });
    chipRow->addWidget(_searchField);
    stripColumn->addLayout(chipRow);
    _layout->addWidget(_strip);

    _grid = new OverviewGrid(_column);
    _layout->addWidget(_grid);
    _noAgents = label(type.bodyLarge.withColor(ColorRole::onSurfaceVariant), QStringLiteral("overview-no-agents"), _column);
    bindText(_noAgents, {"No agent yet. Create your first one – it is available in the chat right away.",
                         "Noch kein Agent. Lege deinen ersten an – er ist sofort im Chat verfügbar."});
    _layout->addWidget(_noAgents);
    _layout->addSpacing(24);

    auto *allTasks = new QPushButton(_column);
    allTasks->setObjectName(QStringLiteral("overview-all-tasks"));
    setButtonVariant(allTasks, ButtonVariant::text);
    bindText(allTasks, {"See all tasks ›", "Alle Aufgaben ansehen ›"});
    bindText(allTasks, {"See all tasks", "Alle Aufgaben ansehen"}, TextSlot::accessibleName);
    connect(allTasks, &QPushButton::clicked, this, [this] { go(this, locations::tasks()); });
    _layout->addWidget(allTasks, 0, Qt::AlignLeft);
    _layout->addStretch(1);

    // The column keeps to the top left; the room beside it stays free.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The column gets the width first, and the stretch of 0 beside it takes only what is left once
    // the column has reached its maximum width.
    row->addWidget(_column, 1);
    row->addStretch(0);
    _scroll->setWidget(holder);
    // Must come after the column, its layout and the title exist, as it changes all three.
    _applyWidth();
}

// Adapts the margins, the column's limit and the title to the page's width. At 700 the sides are
// 44, the column may grow to 1188 and the title is 44; at 699 these are 18, 1136 and 30. Both
// limits leave 1100 for the content.
void OverviewScreen::_applyWidth()
{
    const bool wide = width() >= wideFrom;
    const int side = wide ? 44 : 18;
    _layout->setContentsMargins(side, wide ? 36 : 20, side, 32);
    // The content itself is at most 1100 wide; the margins lie outside it.
    _column->setMaximumWidth(columnLimit + 2 * side);
    _title->setTextStyle(_title->textStyle().withSize(wide ? 44 : 30));
}

void OverviewScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyWidth();
}

void OverviewScreen::changeEvent(QEvent *event)
{
    // The page paints its background from the theme itself, so it has to be drawn again when the
    // appearance changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

void OverviewScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorRole::pageBackground));
    // The picture belongs to the light appearance only; a picture that failed to load leaves the
    // plain background.
    if (currentTheme().brightness != Brightness::light || _picture.isNull())
        return;
    // The picture covers its box, anchored top right, at half opacity: whole
    // over its right 30 %, fading out towards its left edge.
    const QRect box(width() - pictureSize.width(), 0, pictureSize.width(), pictureSize.height());
    // The size the whole picture would have if it just covered the box in its own proportions. It
    // turns the box back into picture pixels: a picture of 1040 by 900 would cover it at 520 by
    // 450, so the source is its full width and its top 600 rows. One of 1200 by 300 gives its
    // right 520 columns instead.
    const QSize covered = _picture.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRect source(_picture.width() - _picture.width() * box.width() / covered.width(), 0,
                       _picture.width() * box.width() / covered.width(),
                       _picture.height() * box.height() / covered.height());
    // Sized in device pixels and then given the ratio, so that the drawing below can use the box's
    // own measures and stays sharp: at a ratio of 2 the pixmap is 1040 by 600.
    QPixmap faded(box.size() * devicePixelRatioF());
    faded.setDevicePixelRatio(devicePixelRatioF());
    faded.fill(Qt::transparent);
    QPainter fade(&faded);
    fade.setRenderHint(QPainter::SmoothPixmapTransform);
    fade.drawPixmap(QRect(QPoint(0, 0), box.size()), _picture, source);
    // Keeps what is already drawn, but only as strongly as the mask's alpha. The picture must
    // therefore be drawn before the mask, and the pixmap must start out transparent.
    fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient mask(0, 0, box.width(), 0);
    mask.setColorAt(0, maskAlpha(0));
    // Full strength is reached at 364 of the 520, so the right 156 are not faded.
    mask.setColorAt(0.7, maskAlpha(255));
    mask.setColorAt(1, maskAlpha(255));
    fade.fillRect(QRect(QPoint(0, 0), box.size()), mask);
    // Painting on the pixmap has to end before the pixmap is itself drawn.
    fade.end();
    painter.setOpacity(0.5);
    painter.drawPixmap(box.topLeft(), faded);
}

// Passes over changes that touch nothing on this page. Calling _loadRuns() for the others is
// cheap, as it returns early while its key is the same, for instance after a change of tasks
// alone.
void OverviewScreen::_onChange(const WorkspaceChange &change)
{
    if (!(change.everything || change.agents || change.tasks || change.account || change.settings))
        return;
    _show();
    if (_shown)
        startDetached(_loadRuns(), "loading the agents' next runs");
}

void OverviewScreen::_setFilter(OverviewFilter filter)
{
    _filter = filter;
    _showCards();
}

// Fills the page from the workspace as it is now; without a workspace the counters read 0 and the
// list is empty.
void OverviewScreen::_show()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const QList<Agent> agents = workspace ? workspace->agents() : QList<Agent>();
    const QList<AgentTask> tasks = workspace ? workspace->tasks() : QList<AgentTask>();
    const QString profile = workspace ? workspace->profileName() : QString();
    Clock *clock = _app.clock;
    // Bound as a function rather than a finished text, so the hour and the language are those of
    // the moment it is evaluated. It holds the bare clock pointer, so the clock must outlive the
    // binding; without a clock the system's time is used.
    bindText(_greeting, Text([clock, profile] {
                 const QDateTime now = (clock ? clock->now() : QDateTime::currentDateTime()).toLocalTime();
                 return overviewGreeting(now.time().hour(), profile);
             }));
    int running = 0;
    int done = 0;
    for (const AgentTask &task : tasks) {
        // A comparison adds 1 when it holds and 0 when it does not; tasks in other states count in
        // neither tile.
        running += task.status == TaskStatus::inProgress;
        done += task.status == TaskStatus::done;
    }
    _activeCount->setText(QString::number(activeCount(agents)));
    _runningCount->setText(QString::number(running));
    _doneCount->setText(QString::number(done));
    _showCards();
}

// Brings the chips, the strip and the grid in line with the workspace, the filter and the search
// text. It reads the workspace itself, so it can run without _show().
void OverviewScreen::_showCards()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const QList<Agent> agents = workspace ? workspace->agents() : QList<Agent>();
    const int active = activeCount(agents);
    const int all = int(agents.size());
    // Counted over all agents, whatever the filter and the search leave: of 8 agents with 3
    // paused, the chips read "All 8", "Active 5" and "Paused 3".
    const QList<std::pair<Text, int>> counts{{{"All", "Alle"}, all},
                                             {{"Active", "Aktiv"}, active},
                                             {{"Paused", "Pausiert"}, all - active}};
    const QList<OverviewFilter> filters{OverviewFilter::all, OverviewFilter::active, OverviewFilter::paused};
    for (int i = 0; i < _chips.size(); ++i) {
        // Copied, as the bound text is evaluated again after this method's lists are gone.
        const Text name = counts[i].first;
        const int count = counts[i].second;
        const Text chipText([name, count] { return name() + QLatin1Char(' ') + QString::number(count); });
        bindText(_chips[i], chipText);
        bindText(_chips[i], chipText, TextSlot::accessibleName);
        _chips[i]->setChecked(filters[i] == _filter);
    }
    // With five agents or fewer there is little to filter, and the strip gives its room to the
    // cards.
    _strip->setVisible(all >= 6);
    // Goes by all agents, not by the ones found: a search without a match leaves the grid empty
    // but does not claim that there are no agents.
    _noAgents->setVisible(agents.isEmpty());
    // Must be set before the grid's cells, because the function that makes the cards looks its
    // agents up here by index.
    _cardAgents = overviewAgents(agents, _filter, _search);
    // Every card is as tall as the first.
    int height = 0;
    if (!_cardAgents.isEmpty()) {
        // A card is built just to be measured and is deleted at the end of the block. _card()
        // fixes its height, so minimumHeight() gives it without showing the card. With no agents
        // the height stays 0.
        const std::unique_ptr<QWidget> sample(_card(_cardAgents.first(), workspace));
        height = sample->minimumHeight();
    }
    // The grid keeps this function and calls it after this method has returned. It therefore
    // checks the index against the present list and reads the workspace again, so that a card made
    // later counts the tasks of that moment.
    _grid->setCards(int(_cardAgents.size()), height, [this](int index, QWidget *parent) -> QWidget * {
        if (index < 0 || index >= _cardAgents.size())
            return nullptr;
        const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
        QWidget *card = _card(_cardAgents.at(index), workspace);
        card->setParent(parent);
        return card;
    });
}

// Builds a complete card without a parent, so the caller owns it: _showCards() deletes its sample
// and gives the others to the grid. The texts are bound for the language, while the status and the
// task count are fixed at the time of the call.
QWidget *OverviewScreen::_card(const Agent &agent, const std::optional<Workspace> &workspace)
{
    auto *card = new AgentCard(nullptr);
    card->setObjectName(QStringLiteral("overview-card-") + agent.id());
    // A name or role of any length from the service shows as far as a card holds.
    const QString shownName = shownCut(agent.name(), rowTextLimit);
    card->setAccessibleName(shownName);
    // The click handler needs its own copy of the id, as the agent passed in may be gone by then.
    const QString id = agent.id();
    connect(card, &QAbstractButton::clicked, this, [this, id] { go(this, locations::chat(id)); });
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new AgentAvatar(agent.avatar(), 64, std::nullopt, true, agent.avatarDesign(), false, card));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new ThemedLabel(shownName, type.titleMedium.withWeight(600), card);
    name->setSingleLine(true);
    names->addWidget(name);
    auto *role = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), card);
    role->setSingleLine(true);
    const QString roleText = shownCut(agent.role(), rowTextLimit);
    // A role that is empty or only spaces gets the general wording in both languages; a real one
    // is shown as it was written.
    bindText(role, roleText.trimmed().isEmpty() ? Text("Personal agent", "Persönlicher Agent") : Text(roleText));
    names->addWidget(role);
    top->addLayout(names, 1);
    top->addWidget(new StatusPill(agent.status() == AgentStatus::paused, card), 0, Qt::AlignTop);
    column->addLayout(top);

    column->addWidget(divider(card));

    // Open means any status but done, so a task in progress counts too.
    int open = 0;
    if (workspace)
        for (const AgentTask &task : workspace->tasks())
            open += task.agentId == id && task.status != TaskStatus::done;
    // Makes one line of a glyph and a text. The widgets belong to the card, and the returned row
    // gets its owner when it is added to the column. The key becomes the label's object name,
    // which _showNextRun() uses to find the line again.
    const auto infoLine = [card, &type](const QString &glyph, Text text, const QString &key) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new IconView(glyph, 18, ColorRole::onSurfaceVariant, card));
        auto *view = new ThemedLabel({}, type.bodyMedium, card);
        view->setObjectName(key);
        view->setSingleLine(true);
        bindText(view, std::move(text));
        row->addWidget(view, 1);
        return row;
    };
    column->addLayout(infoLine(QStringLiteral("checklist"), Text([open] { return openTasksText(open); }),
                               QStringLiteral("overview-open-tasks")));
    column->addLayout(infoLine(QStringLiteral("schedule"), _nextRunText(id), QStringLiteral("overview-next-run")));

    auto *open_ = new QHBoxLayout;
    open_->setSpacing(6);
    // Only a label and an icon, not a button of their own: the chat is opened by the click on the
    // card.
    auto *openText = new ThemedLabel({}, type.bodyMedium.withWeight(600).withColor(ColorRole::primary), card);
    bindText(openText, {"Open chat", "Chat öffnen"});
    open_->addWidget(openText);
    open_->addWidget(new IconView(QStringLiteral("send"), 16, ColorRole::primary, card));
    open_->addStretch(1);
    column->addLayout(open_);
    // The height comes from the finished layout. Names, roles and info lines are kept to a single
    // line, so long texts do not make one card taller than the sample that stands for all.
    card->setFixedHeight(column->sizeHint().height());
    return card;
}

// An agent not read yet has no entry, and value() gives an empty default for it. The current time
// is taken whenever the text is evaluated, not when it is bound.
Text OverviewScreen::_nextRunText(const QString &agentId) const
{
    const std::optional<QDateTime> run = _nextRuns.value(agentId);
    Clock *clock = _app.clock;
    return Text([run, clock] { return nextRunText(run, clock ? clock->now() : QDateTime::currentDateTime()); });
}

void OverviewScreen::_showNextRun(const QString &agentId)
{
    // Only the card's line changes: the other cards stay as they are.
    const QString key = QStringLiteral("overview-card-") + agentId;
    // Goes through the cards that exist now. For an agent without a card nothing is done here, as
    // _card() takes the run from _nextRuns when it makes one.
    for (QWidget *card : _grid->cards())
        if (card->objectName() == key)
            if (auto *line = card->findChild<ThemedLabel *>(QStringLiteral("overview-next-run")))
                bindText(line, _nextRunText(agentId));
}

// Asks the service for each agent's schedules, one after the other, and shows each answer as it
// comes in. It can be called at any time: the key stops a repeated load, and the ticket stops one
// that has been overtaken.
QCoro::Task<void> OverviewScreen::_loadRuns()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    // Without a service address and a token that is not empty there is nothing to ask, and the key
    // stays unset so that a later call can still load.
    if (!workspace || !workspace->agentServiceUrl() || !workspace->apiToken() || workspace->apiToken()->isEmpty())
        co_return;
    // Stands for what was loaded: the service, the token and the number of agents. Going from 4
    // agents to 5 changes it and starts a new load; a finished task does not.
    const QString key = *workspace->agentServiceUrl() + QLatin1Char('\n') + *workspace->apiToken() + QLatin1Char('\n')
        + QString::number(workspace->agents().size());
    if (_loadKey == key)
        co_return;
    // Noted before the first wait, so that a second call with the same key returns while this load
    // is still under way.
    _loadKey = key;
    // A later load (another account, agents added or removed) takes over.
    const NewestLoad::Ticket ticket = _runsLoad.start();
    const ServiceReader reader(_app.workspace, _app.service);
    // A copy of its own, since the workspace may change during the waits inside the loop.
    const QList<Agent> agents = workspace->agents();
    for (const Agent &agent : agents) {
        if (agent.agentType() == AgentType::chat)
            continue;
        try {
            const std::optional<QJsonObject> answer = co_await ScheduleClient(reader).list(agent.id());
            // While this load waited, a newer one may have started. The check comes before
            // anything is stored, so an old answer cannot overwrite a newer one.
            if (!ticket.current())
                co_return;
            if (!answer)
                continue;
            // Stored before the card is updated, as _showNextRun() reads the run back from
            // _nextRuns.
            _nextRuns.insert(agent.id(), nextScheduledRun(*answer));
            _showNextRun(agent.id());
        } catch (...) {
            // An agent whose schedules cannot be read keeps its text.
            if (!ticket.current())
                co_return;
        }
    }
}

} // namespace halvo
