/*
 * Builds the tabbed settings of one agent and keeps them in step with the workspace. The
 * constructor lays out the tab buttons, the pages and the save bar; discard() then fills the form
 * from the agent and _showTabs() decides what is seen. That method is the one place where the
 * agent, the loaded permissions and schedules and the chosen tab turn into visible widgets, so
 * code that changes one of them calls it afterwards. Personality texts wait in the form until
 * save() sends them, with _dirty and _saving driving the save bar. Coroutines hold a QPointer to
 * the panel and test it after each wait before touching members.
 */
#include "desktop/AgentSettingsPanel.h"

#include "application/Detached.h"
#include "application/AgentOperations.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/PermissionClient.h"
#include "application/clients/ScheduleClient.h"
#include "application/rules/SecretRules.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/AgentAvatar.h"
#include "design/BusyButton.h"
#include "design/CardPainter.h"
#include "design/FirstLoad.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/PanelPage.h"
#include "design/RunAction.h"
#include "design/ScrollColumn.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "desktop/AgentMoreTab.h"
#include "desktop/AgentTasksCard.h"
#include "domain/WorkspaceChange.h"
#include "features/agents/AbilityList.h"
#include "features/agents/GoogleConnection.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo {

namespace {

// A text tab: semi-bold with an underline in the accent colour while selected.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString &id, Text label, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("settings-tab-") + id);
        // Needed for setChecked() to have an effect: a QAbstractButton that is not checkable
        // ignores it, and _showTabs() marks the selected tab that way.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bindText(this, label);
        bindText(this, label, TextSlot::accessibleName);
    }
    QSize sizeHint() const override
    {
        // Measured at weight 600 even while the tab is drawn at 400, so selecting a tab never
        // changes its width or shifts its neighbours. The extra 24 leaves 12 pixels on either side
        // of the text.
        QFont bold = currentTheme().text.bodyLarge.withWeight(600).font();
        return {QFontMetrics(bold).horizontalAdvance(text()) + 24, 44};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const HalvoTheme &theme = currentTheme();
        painter.setFont(theme.text.bodyLarge.withWeight(isChecked() ? 600 : 400).font());
        painter.setPen(theme.colors.color(isChecked() ? ColorRole::onSurface : ColorRole::onSurfaceVariant));
        // The text is centred in the area above the lowest 3 pixels, which belong to the
        // underline, so it does not move when the underline appears.
        painter.drawText(rect().adjusted(0, 0, 0, -3), Qt::AlignCenter, text());
        if (isChecked())
            painter.fillRect(QRect(8, height() - 3, width() - 16, 3), theme.colors.primary);
    }
    // Qt calls this on a click to toggle a checkable button. Left empty, a click on the selected
    // tab cannot uncheck it; the clicked handler sets _tab and _showTabs() then sets the check
    // marks.
    void nextCheckState() override {} // the panel chooses
    void focusInEvent(QFocusEvent *event) override
    {
        // The walk up the parents ends at the nearest scroll area, which for a tab is the strip,
        // so scroll areas further out are not moved from here.
        QAbstractButton::focusInEvent(event);
        // A tab reached with the keyboard comes out from under the edge.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget())
            if (auto *strip = qobject_cast<QScrollArea *>(up)) {
                strip->ensureWidgetVisible(this, tabEdgeRoom, 0);
                break;
            }
    }

public:
    // Room kept at an edge of the row for its scroll arrow.
    static constexpr int tabEdgeRoom = 40;
};

// The tab row is wider than the panel in some languages: an arrow at each edge
// where more tabs lie beyond shows that the row scrolls, and scrolls it.
class SettingsTabEdges : public QObject {
public:
    // The strip is the parent, so this object needs no owner in the panel and goes away with the
    // strip.
    explicit SettingsTabEdges(QScrollArea *strip) : QObject(strip), _strip(strip)
    {
        const auto arrow = [strip](const QString &glyph, const QString &key, Text label) {
            // The arrows are children of the strip and not of the tab row, so they stay at the
            // edges while the row moves beneath them. It also keeps them out of the search in
            // _chosen().
            auto *button = new GlyphButton(glyph, 20, QSize(30, 30), GlyphButton::Look::tonal,
                                           ColorRole::onPrimaryContainer, strip);
            button->setObjectName(key);
            button->setFocusPolicy(Qt::NoFocus); // the tabs themselves scroll into view with the keyboard
            button->setCursor(Qt::PointingHandCursor);
            bindText(button, label, TextSlot::toolTip);
            bindText(button, label, TextSlot::accessibleName);
            button->hide();
            return button;
        };
        _before = arrow(QStringLiteral("chevron_left"), QStringLiteral("settings-tabs-before"),
                        {"Earlier tabs", "Vorherige Tabs"});
        _after = arrow(QStringLiteral("chevron_right"), QStringLiteral("settings-tabs-after"),
                       {"More tabs", "Weitere Tabs"});
        QScrollBar *bar = strip->horizontalScrollBar();
        connect(_before, &QAbstractButton::clicked, this, [this] { _step(-1); });
        connect(_after, &QAbstractButton::clicked, this, [this] { _step(1); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] {
            // The row or its place changed width (tabs came, a language
            // switch, the panel's scroll bar): a chosen tab that was in view
            // stays in view; a row the user scrolled elsewhere stays there.
            if (QAbstractButton *tab = _chosen(); tab && _chosenShown)
                _strip->ensureWidgetVisible(tab, TabButton::tabEdgeRoom, 0);
            // Has to follow the check above: _place() overwrites _chosenShown, and the check needs
            // the value from before the range changed.
            _place();
        });
        connect(bar, &QScrollBar::valueChanged, this, &SettingsTabEdges::_place);
        // The arrows are in no layout. A resize of the strip must therefore move them by hand,
        // even when the scroll range stays the same.
        strip->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _strip && event->type() == QEvent::Resize)
            _place();
        return QObject::eventFilter(watched, event);
    }

private:
    void _step(int direction)
    {
        QScrollBar *bar = _strip->horizontalScrollBar();
        // Moves by two thirds of the visible width, so some tabs stay in view as a bearing: 300
        // pixels give a step of 200. A width of 45 would give 30 and is raised to 40. The scroll
        // bar itself keeps the result within its range.
        bar->setValue(bar->value() + direction * qMax(40, _strip->viewport()->width() * 2 / 3));
    }
    QAbstractButton *_chosen() const
    {
        // Asks for visibility relative to the row, not on screen, so the chosen tab is found even
        // while the whole panel is hidden. The result is null when no tab is checked, as before
        // the first _showTabs().
        if (QWidget *row = _strip->widget())
            for (QAbstractButton *tab : row->findChildren<QAbstractButton *>())
                if (tab->isChecked() && tab->isVisibleTo(row))
                    return tab;
        return nullptr;
    }
    void _place()
    {
        const QScrollBar *bar = _strip->horizontalScrollBar();
        // Without a chosen tab, _chosenShown keeps its last value.
        if (const QAbstractButton *tab = _chosen()) {
            const QRect place(tab->mapTo(_strip->viewport(), QPoint(0, 0)), tab->size());
            // The tab's rectangle is in viewport coordinates and must lie inside whole: a tab
            // starting at x = -10 counts as out of view although most of it may be seen.
            _chosenShown = _strip->viewport()->rect().contains(place);
        }
        // Centres the arrows in the part above the 3 pixel underline. In a strip 46 high, an arrow
        // of height 30 gets (46 - 3 - 30) / 2 = 6.
        const int top = (_strip->height() - 3 - _after->height()) / 2;
        _before->move(0, top);
        _after->move(_strip->width() - _after->width(), top);
        // When the row fits, minimum, value and maximum are equal and both arrows disappear.
        _before->setVisible(bar->value() > bar->minimum());
        _after->setVisible(bar->value() < bar->maximum());
        // The viewport is a sibling of the arrows and would cover them if it stood above them in
        // the stacking order.
        _before->raise();
        _after->raise();
    }

    QScrollArea *_strip;
    GlyphButton *_before;
    GlyphButton *_after;
    bool _chosenShown = true; // whether the chosen tab stood whole in view when last placed
};

// The save bar below the personality form.
class SaveBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CardLook look;
        look.fill = themeColors().surface;
        look.outline = themeColors().outlineVariant;
        look.radius = 18;
        // The card is drawn smaller than the widget. The layout margins set in the panel's
        // constructor count from the widget's edge, so the content stands 24 - 8 = 16 from the
        // card's left edge and 14 - 6 = 8 from its top.
        paintCard(painter, QRectF(rect()).adjusted(8, 6, -8, -8), look);
    }
};

// The label comes back empty; the caller binds its text, either fixed or with the agent's name in
// it.
ThemedLabel *fieldLabel(QWidget *parent)
{
    return new ThemedLabel({}, currentTheme().text.bodyMedium.withSize(14).withWeight(600), parent);
}

// Takes the pointer by value so that it lives in the coroutine's own frame. If the panel is gone
// when this starts, it ends without doing anything.
QCoro::Task<void> reloadPanel(QPointer<AgentSettingsPanel> panel)
{
    if (panel)
        co_await panel->reload();
}

} // namespace

// The requested tab is stored as it is, even if it is not present yet; selectedTab() sorts that
// out. The lambda given to _texts looks the agent up at each call, so bound texts are not tied to
// the agent as it was at construction.
AgentSettingsPanel::AgentSettingsPanel(const PanelArguments &arguments, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _arguments(arguments), _tab(arguments.tab.value_or(personality)),
      _texts([this] { return _agent(); })
{
    setObjectName(QStringLiteral("agent-settings-panel"));
    // A tab's change may end after the user moved to another tab: the panel,
    // still shown, tells how it went.
    reportActionsOfPagesIn(this);
    _whole = new QStackedLayout(this);
    auto *blank = new QWidget(this);
    blank->setObjectName(QStringLiteral("settings-blank"));
    // Index 0 of the stack. The main page is added later as index 1, and _showTabs() switches by
    // these numbers, so the order of the two addWidget() calls matters.
    _whole->addWidget(blank);

    auto *main = new QWidget(this);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    auto *scroll = new ScrollColumn(QWIDGETSIZE_MAX, main, {20, 16, 20, 24});
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    QWidget *inner = scroll->columnWidget();
    QVBoxLayout *column = scroll->column();
    // The scroll area takes all the stretch; the save bar is added to the same outer column below
    // it and so does not scroll away with the form.
    mainColumn->addWidget(scroll, 1);

    auto *intro = new ThemedLabel({}, currentTheme().text.bodyLarge.withSize(15).withLineHeight(1.5).withColor(
                                          ColorRole::onSurfaceVariant));
    intro->setObjectName(QStringLiteral("settings-intro"));
    _texts.bind(intro, [](const Agent &agent) {
        // One arg() call fills all three places, because QString::arg() replaces every occurrence
        // of the lowest numbered marker.
        const QString name = agent.name();
        return tx("Decide who %1 is, what %1 may do and how %1 works.",
                  "Lege fest, wer %1 ist, was %1 tun darf und wie %1 arbeitet.")
            .arg(name);
    });
    column->addWidget(intro);
    column->addSpacing(12);

    auto *tabStrip = new QScrollArea(inner);
    tabStrip->setObjectName(QStringLiteral("settings-tabs"));
    tabStrip->setFrameShape(QFrame::NoFrame);
    // Lets the row fill a wide strip. Its minimum width, made up of the fixed tab widths, still
    // makes it overflow a narrow one, and that overflow gives the scroll bar the range the arrows
    // go by.
    tabStrip->setWidgetResizable(true);
    tabStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolls by wheel and to the chosen tab; a bar would cover the underline.
    tabStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabStrip->setFixedHeight(46);
    _tabStrip = tabStrip;
    auto *tabRow = new QWidget;
    _tabBar = new QHBoxLayout(tabRow);
    _tabBar->setContentsMargins(0, 0, 0, 0);
    _tabBar->setSpacing(4);
    // The row shows the tabs in this order, and tabs() must list them in the same one. The first
    // value is the language-independent key shared by _tabButtons, _tabPages and _tab; the second
    // is only what is displayed.
    const QList<std::pair<QString, Text>> labels{{personality, {"Personality", "Persönlichkeit"}},
                                                 {avatar, Text(QStringLiteral("Avatar"))},
                                                 {abilities, {"Abilities", "Fähigkeiten"}},
                                                 {google, Text(QStringLiteral("Google"))},
                                                 {tasks, {"Tasks", "Aufgaben"}},
                                                 {more, {"More", "Mehr"}}};
    for (const auto &[id, label] : labels) {
        auto *button = new TabButton(id, label, tabRow);
        // The key is copied into the lambda, since the loop's reference is no longer valid when
        // the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, id = id] {
            _tab = id;
            _showTabs();
        });
        _tabBar->addWidget(button);
        _tabButtons.insert(id, button);
    }
    _tabBar->addStretch(1);
    tabStrip->setWidget(tabRow);
    new SettingsTabEdges(tabStrip);
    tabStrip->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns this property on for the widget it is given.
    tabRow->setAutoFillBackground(false);
    column->addWidget(tabStrip);
    column->addWidget(new Divider(0, inner));
    column->addSpacing(16);

    auto *pages = new QWidget(inner);
    auto *pageColumn = new QVBoxLayout(pages);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    // These builders also set the form fields, _facePlace and _abilityList, which discard() and
    // _showTabs() use below, so they have to run first. Each one registers its page in _tabPages
    // itself.
    for (QWidget *page : {_personalityTab(), _avatarTab(), _abilitiesTab()}) {
        page->setParent(pages);
        pageColumn->addWidget(page);
    }
    // The Google tab is built when it is first shown: its view loads the link.
    auto *googlePage = new QWidget(pages);
    // The layout stays empty on purpose: _googleTab() takes a layout without items as the sign
    // that the page is still to be built.
    new QVBoxLayout(googlePage);
    googlePage->layout()->setContentsMargins(0, 0, 0, 0);
    _tabPages.insert(google, googlePage);
    pageColumn->addWidget(googlePage);
    // The card can ask for a reload through a callback that holds only a guarded pointer, so
    // calling it after the panel is destroyed does no harm.
    _tasksCard = new AgentTasksCard(_app, _arguments.agentId, _texts,
                                    [self = QPointer<AgentSettingsPanel>(this)] { return reloadPanel(self); }, pages);
    _tabPages.insert(tasks, _tasksCard);
    pageColumn->addWidget(_tasksCard);
    auto *morePage = new AgentMoreTab(_app, _arguments.agentId, _texts, pages);
    _tabPages.insert(more, morePage);
    pageColumn->addWidget(morePage);
    // All pages start hidden, and _showTabs() then shows the selected one. The constant view keeps
    // the loop from detaching the hash.
    for (QWidget *page : std::as_const(_tabPages))
        page->hide();
    column->addWidget(pages);
    column->addStretch(1);

    _saveBar = new SaveBar(main);
    _saveBar->setObjectName(QStringLiteral("settings-save-bar"));
    auto *bar = new QHBoxLayout(_saveBar);
    bar->setContentsMargins(24, 14, 20, 16);
    bar->setSpacing(10);
    _saveState = new ThemedLabel({}, currentTheme().text.bodyMedium, _saveBar);
    _saveState->setObjectName(QStringLiteral("settings-save-state"));
    bar->addWidget(_saveState, 1, Qt::AlignVCenter);
    _discard = new QPushButton(_saveBar);
    _discard->setObjectName(QStringLiteral("settings-discard"));
    setButtonVariant(_discard, ButtonVariant::text);
    bindText(_discard, {"Discard", "Verwerfen"});
    connect(_discard, &QPushButton::clicked, this, &AgentSettingsPanel::discard);
    bar->addWidget(_discard);
    _save = new BusyButton(QStringLiteral("check"), {"Save changes", "Änderungen speichern"},
                           {"Saving \u2026", "Speichert \u2026"}, _saveBar);
    _save->setObjectName(QStringLiteral("settings-save"));
    connect(_save, &QPushButton::clicked, this, [this] { startDetached(save(), "saving an agent's personality"); });
    bar->addWidget(_save);
    mainColumn->addWidget(_saveBar);
    _whole->addWidget(main);

    discard(); // fills the form
    _showTabs();
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &AgentSettingsPanel::_onChange);
    loadWhenFirstShown(this, [this] { return reload(); }, "loading an agent's settings");
}

// Looks the agent up by id at each call instead of keeping it, so callers get the current state.
// The result is empty without a workspace controller, without a loaded workspace, or when the
// agent is not in it.
std::optional<Agent> AgentSettingsPanel::_agent() const
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    return workspace ? workspace->agent(_arguments.agentId) : std::nullopt;
}

bool AgentSettingsPanel::_connected() const
{
    return ServiceReader(_app.workspace, _app.service).signedIn();
}

QWidget *AgentSettingsPanel::_personalityTab()
{
    auto *card = new SettingsCard(QStringLiteral("settings-personality-card"), QStringLiteral("person_outline"));
    _texts.bind(card->title(), [](const Agent &agent) {
        return tx("Personality of %1", "Persönlichkeit von %1").arg(agent.name());
    });
    auto *nameLabel = fieldLabel(card);
    bindText(nameLabel, Text(QStringLiteral("Name")));
    card->content()->addWidget(nameLabel);
    _name = new QLineEdit(card);
    _name->setObjectName(QStringLiteral("settings-name"));
    limitLength(_name, 80);
    bindText(_name, Text(QStringLiteral("Name")), TextSlot::accessibleName);
    // QLineEdit emits textEdited for the user's input only, not for setText(), so filling the form
    // in discard() does not mark it as changed.
    connect(_name, &QLineEdit::textEdited, this, &AgentSettingsPanel::_markDirty);
    card->content()->addWidget(_name);

    auto *roleLabel = fieldLabel(card);
    bindText(roleLabel, {"Task", "Aufgabe"});
    card->content()->addWidget(roleLabel);
    _role = new QLineEdit(card);
    _role->setObjectName(QStringLiteral("settings-role"));
    limitLength(_role, 160);
    bindText(_role, {"For example: helps me with appointments", "Zum Beispiel: Hilft mir bei Terminen"},
             TextSlot::placeholder);
    bindText(_role, {"Task", "Aufgabe"}, TextSlot::accessibleName);
    connect(_role, &QLineEdit::textEdited, this, &AgentSettingsPanel::_markDirty);
    card->content()->addWidget(_role);

    auto *instructionsLabel = fieldLabel(card);
    _texts.bind(instructionsLabel,
                [](const Agent &agent) { return tx("What should %1 be like?", "Wie soll %1 sein?").arg(agent.name()); });
    card->content()->addWidget(instructionsLabel);
    _instructions = new QPlainTextEdit(card);
    _instructions->setObjectName(QStringLiteral("settings-instructions"));
    _texts.bind(
        _instructions,
        [](const Agent &agent) {
            return tx("How should %1 talk and work with you?", "Wie soll %1 mit dir sprechen und arbeiten?")
                .arg(agent.name());
        },
        TextSlot::placeholder);
    _texts.bind(
        _instructions,
        [](const Agent &agent) { return tx("What should %1 be like?", "Wie soll %1 sein?").arg(agent.name()); },
        TextSlot::accessibleName);
    _instructions->setFixedHeight(_instructions->fontMetrics().lineSpacing() * 5 + 24);
    // QPlainTextEdit has no signal for user edits alone, so _filling tells the two apart here.
    // Without it, discard() would shorten long stored instructions and mark the form as changed.
    connect(_instructions, &QPlainTextEdit::textChanged, this, [this] {
        // The limit holds back what is typed: instructions stored longer come
        // into the form whole, and typing never makes them longer still.
        if (!_filling)
            dropExcess(_instructions, qMax<qsizetype>(4000, _instructionsLength));
        // Taken after any cut and also while filling, as it sets the limit for the next edit.
        // Stored instructions of 5000 characters allow 5000; once shortened to 4500 they allow
        // 4500; below 4000 the limit is 4000 again.
        _instructionsLength = _instructions->toPlainText().size();
        if (!_filling)
            _markDirty();
    });
    card->content()->addWidget(_instructions);
    _tabPages.insert(personality, card);
    return card;
}

QWidget *AgentSettingsPanel::_avatarTab()
{
    auto *card = new SettingsCard(QStringLiteral("settings-avatar-card"), QStringLiteral("auto_awesome"));
    _texts.bind(card->title(), [](const Agent &agent) { return tx("Avatar of %1", "Avatar von %1").arg(agent.name()); });
    // Only an empty place at first. The face depends on the agent, so _showTabs() creates it and
    // swaps it when the avatar changes.
    _facePlace = new QWidget(card);
    auto *faceRow = new QHBoxLayout(_facePlace);
    faceRow->setContentsMargins(0, 8, 0, 8);
    faceRow->setAlignment(Qt::AlignHCenter);
    card->content()->addWidget(_facePlace);
    auto *adjust = new QPushButton(card);
    adjust->setObjectName(QStringLiteral("settings-adjust-face"));
    setButtonVariant(adjust, ButtonVariant::outlined);
    bindText(adjust, {"Adjust face", "Gesicht anpassen"});
    connect(adjust, &QPushButton::clicked, this, [this] {
        // Looked up at the moment of the click; without a navigator around the panel, the button
        // does nothing.
        if (Navigator *navigator = Navigator::of(this))
            startDetached(navigator->push(locations::avatarLibrary(_arguments.agentId)), "opening the avatar studio");
    });
    card->content()->addWidget(adjust, 0, Qt::AlignHCenter);
    _tabPages.insert(avatar, card);
    return card;
}

QWidget *AgentSettingsPanel::_abilitiesTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *card = new SettingsCard(QStringLiteral("settings-abilities-card"), QStringLiteral("shield"), false, page);
    _texts.bind(card->title(), [](const Agent &agent) { return tx("This is what %1 may do", "Das darf %1").arg(agent.name()); });
    auto *muted = mutedText(card);
    bindText(muted, {"These switches apply immediately. Anything that sends something out still needs your approval.",
                     "Diese Schalter gelten sofort. Alles, was etwas nach außen schickt, braucht trotzdem deine "
                     "Freigabe."});
    card->content()->addWidget(muted);
    const std::optional<Agent> agent = _agent();
    // While there is no agent, the list is built for the assistant type.
    _abilityList = new AbilityList(_app, _arguments.agentId, agent ? agent->agentType() : AgentType::assistant,
                                   AbilityList::Look::card, _arguments.tool, card);
    // A switch changed in the list can alter which tabs exist, since tabs() reads _permissions.
    // The map is not handed back to the list here, unlike in reload().
    connect(_abilityList, &AbilityList::permissionsChanged, this, [this](const PermissionMap &permissions) {
        _permissions = permissions;
        _showTabs();
    });
    card->content()->addWidget(_abilityList);
    column->addWidget(card);

    auto *mailbox = new SettingsCard(QStringLiteral("settings-mailbox-card"), QStringLiteral("mail_outline"), false, page);
    bindText(mailbox->title(), {"Email mailbox", "E-Mail-Postfach"});
    mailbox->content()->addWidget(
        panelViewOrUnavailable(_app, QString::fromLatin1(panels::mailbox), _arguments, mailbox));
    column->addWidget(mailbox);
    _tabPages.insert(abilities, page);
    return page;
}

QWidget *AgentSettingsPanel::_googleTab()
{
    QWidget *page = _tabPages.value(google);
    // _showTabs() comes through here at every refresh while this tab is selected. The test makes
    // sure that the card is built once and the connection view is not created again.
    if (page->layout()->count() > 0)
        return page;
    auto *card = new SettingsCard(QStringLiteral("settings-google-card"), QStringLiteral("calendar_month"), false, page);
    bindText(card->title(), {"Google Calendar", "Google-Kalender"});
    if (_connected()) {
        // The panel has read the permissions already: they tell whether Gmail is among them.
        const bool gmail = _permissions && _permissions->contains(QStringLiteral("google.gmail.read"));
        GoogleConnection::Setup setup{_arguments.agentId, _arguments.otherAgents, gmail, externalOpener(_app),
                                      googleAccountsOrigin()};
        auto *view = new GoogleConnection(std::move(setup), _app, card);
        view->setObjectName(QStringLiteral("google-") + _arguments.agentId);
        card->content()->addWidget(view);
    } else {
        auto *signIn = mutedText(card);
        bindText(signIn, {"Sign in to connect Google.", "Melde dich an, um Google zu verbinden."});
        card->content()->addWidget(signIn);
    }
    page->layout()->addWidget(card);
    return page;
}

// Personality, avatar and more need only the agent. An empty permission map counts as no
// abilities, but an empty schedule list still brings the tasks tab, because only its having been
// read matters. With the calendar permission and no schedules read, the result is personality,
// avatar, abilities, google, more.
QStringList AgentSettingsPanel::tabs() const
{
    if (!_agent())
        return {};
    QStringList list{personality, avatar};
    if (_permissions && !_permissions->isEmpty())
        list << abilities;
    if (_permissions && _permissions->contains(QStringLiteral("google.calendar.read")))
        list << google;
    if (_schedules)
        list << tasks;
    list << more;
    return list;
}

// _tab itself is left alone, so the wish survives a fallback. If tasks was requested, this gives
// personality until _schedules is set and tasks from then on; if google drops out of the list, it
// comes back selected when the permission does.
QString AgentSettingsPanel::selectedTab() const
{
    const QStringList present = tabs();
    if (present.isEmpty())
        return {};
    // A requested tab that is not there yet takes over once it is.
    return present.contains(_tab) ? _tab : present.first();
}

// Can be called as often as needed: it derives everything from the current state and repeats no
// costly step. Without an agent it turns to the blank page and leaves the rest untouched.
void AgentSettingsPanel::_showTabs()
{
    const std::optional<Agent> agent = _agent();
    _whole->setCurrentIndex(agent ? 1 : 0);
    if (!agent)
        return;
    const QStringList present = tabs();
    const QString selected = selectedTab();
    for (auto it = _tabButtons.cbegin(); it != _tabButtons.cend(); ++it) {
        it.value()->setVisible(present.contains(it.key()));
        it.value()->setChecked(it.key() == selected);
    }
    // The row scrolls to a tab when it becomes the chosen one, and is left
    // where the user scrolled it otherwise.
    QAbstractButton *chosen = selected != _revealedTab ? _tabButtons.value(selected) : nullptr;
    // Remembering the tab makes the next refresh with the same selection skip the scrolling.
    if (chosen)
        _revealedTab = selected;
    // Waits for the event loop, because buttons just shown or hidden get their final positions
    // only when the layout has run. The button is the timer's context, so the call is dropped if
    // it is destroyed first; the strip is guarded separately.
    if (chosen)
        QTimer::singleShot(0, chosen, [strip = QPointer<QScrollArea>(_tabStrip), chosen] {
            if (strip)
                strip->ensureWidgetVisible(chosen, TabButton::tabEdgeRoom, 0);
        });
    // Before the loop below, so the page has its content when it becomes visible.
    if (selected == google)
        _googleTab();
    for (auto it = _tabPages.cbegin(); it != _tabPages.cend(); ++it)
        it.value()->setVisible(it.key() == selected);
    // Other tabs have nothing to save here. Unsaved texts survive a change of tab, because the
    // form is only hidden.
    _saveBar->setVisible(selected == personality);

    // The kind of avatar is given to the face at construction, so another kind needs a new widget;
    // a change of design alone is passed to the existing one. Deleting the old face also takes it
    // out of the layout.
    if (_facePlace && (!_face || _face->kind() != agent->avatar())) {
        delete _face;
        _face = new AgentAvatar(agent->avatar(), 140, std::nullopt, true, agent->avatarDesign(), false, _facePlace,
                                *_app.clock);
        _face->setObjectName(QStringLiteral("settings-avatar"));
        _facePlace->layout()->addWidget(_face);
    } else if (_face) {
        _face->setDesign(agent->avatarDesign());
    }
}

void AgentSettingsPanel::_onChange(const WorkspaceChange &change)
{
    // The panel shows the agent, never its messages: a streamed token of its
    // chat changes nothing here.
    if (!(change.everything || change.account || change.agentIds.contains(_arguments.agentId)))
        return;
    // The typed texts stay; names in titles and labels follow.
    _texts.apply();
    // Also covers an agent that has been removed, by turning to the blank page, and one whose
    // avatar has changed.
    _showTabs();
}

// Says that the form was touched, not that it differs: typing a letter and deleting it again
// leaves it marked until discard() or a successful save().
void AgentSettingsPanel::_markDirty()
{
    _dirty = true;
    _refreshSaveBar();
}

void AgentSettingsPanel::_refreshSaveBar()
{
    const TypeScale &type = currentTheme().text;
    if (_dirty) {
        _saveState->setTextStyle(type.bodyMedium.withWeight(600));
        _saveState->setColor([] { return statusColors().unsavedChanges; });
        bindText(_saveState, {"Unsaved changes", "Nicht gespeicherte Änderungen"});
    } else {
        _saveState->setTextStyle(type.bodyMedium);
        _saveState->setColorRole(ColorRole::onSurfaceVariant);
        bindText(_saveState, {"All saved", "Alles gespeichert"});
    }
    // Gives three states: with nothing changed, Discard is hidden and Save disabled; with changes,
    // both can be used; during a save, both are disabled and Save shows that it is busy.
    _discard->setVisible(_dirty);
    _discard->setEnabled(!_saving);
    _save->setBusy(_saving);
    _save->setEnabled(_dirty && !_saving);
}

void AgentSettingsPanel::discard()
{
    const std::optional<Agent> agent = _agent();
    if (!agent)
        return;
    // setPlainText() emits textChanged before it returns, so the flag needs to be up only around
    // these calls. The handler still records the new length, which sets the typing limit for the
    // text just loaded.
    _filling = true;
    _name->setText(agent->name());
    _role->setText(agent->role());
    _instructions->setPlainText(agent->instructions());
    _filling = false;
    _dirty = false;
    _refreshSaveBar();
}

QCoro::Task<void> AgentSettingsPanel::save()
{
    QPointer<AgentSettingsPanel> self(this);
    const std::optional<Agent> agent = _agent();
    const QString name = _name->text().trimmed();
    // A name of blanks only is trimmed to nothing and is not sent; the form keeps its changes. The
    // _saving test stops a second save while one is under way.
    if (!agent || name.isEmpty() || _saving)
        co_return;
    // Set before the first wait, so that a further click already finds it.
    _saving = true;
    _refreshSaveBar();
    Agent::Changes changes;
    changes.name = name;
    changes.role = _role->text().trimmed();
    changes.instructions = _instructions->toPlainText(); // as typed, blanks and all
    // The changed agent is worked out here and owned by the call, which therefore does not reach
    // back into the panel when it runs.
    ControllerCall call = [changed = agent->copyWith(changes)](WorkspaceController &workspace) {
        return AgentOperations::of(workspace).updateAgent(changed);
    };
    ActionReport report;
    report.success = tx("Saved.", "Gespeichert.");
    const bool done = co_await runAction(this, _app.workspace, std::move(call), std::move(report));
    // The panel may have been closed during the wait, and the members must not be touched then.
    if (!self)
        co_return;
    _saving = false;
    // After a failure the form stays marked as changed, so the user can try again.
    if (done)
        _dirty = false;
    _refreshSaveBar();
}

QCoro::Task<void> AgentSettingsPanel::reload()
{
    QPointer<AgentSettingsPanel> self(this);
    const std::optional<Agent> agent = _agent();
    // For chat agents neither list is requested, so the tabs that depend on them do not appear.
    if (!_connected() || !agent || agent->agentType() == AgentType::chat)
        co_return;
    const ServiceReader reader(_app.workspace, _app.service);
    const QString id = agent->id();
    try {
        const std::optional<QJsonObject> answer = co_await PermissionClient(reader).list(id);
        const std::optional<PermissionMap> permissions = answer ? readPermissions(*answer) : std::nullopt;
        // A missing or unreadable answer leaves the earlier permissions in place instead of
        // clearing them.
        if (self && permissions) {
            _permissions = permissions;
            // The tab first: a highlighted tool is scrolled to once its row is on screen.
            _showTabs();
            _abilityList->setPermissions(*permissions);
        }
    } catch (const AgentRuntimeException &) {
        // Without permissions the tabs that need them stay away.
    }
    // Checked between the two requests, so a closed panel does not start the second. The separate
    // try blocks let the schedules be read even when the permissions could not be.
    if (!self)
        co_return;
    try {
        const std::optional<QJsonObject> answer = co_await ScheduleClient(reader).list(id);
        const std::optional<QList<QJsonObject>> schedules = answer ? readActiveSchedules(*answer) : std::nullopt;
        if (self && schedules) {
            _schedules = schedules;
            // The card gets its entries before _showTabs() can bring it on screen.
            _tasksCard->setSchedules(*schedules);
            _showTabs();
        }
    } catch (const AgentRuntimeException &) {
        // The list keeps what it showed.
    }
}

} // namespace halvo
