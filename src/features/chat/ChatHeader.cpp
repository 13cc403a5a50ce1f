/*
 * Builds a row of title and action buttons once, then adapts it to each View passed to apply().
 * The constructor turns clicks into signals and leaves the avatar and the menu unmade: apply()
 * creates the avatar, and _openMenu() builds the menu when it is first wanted. apply() stores the
 * View in _view, which _applyStatus(), _openMenu() and paintEvent() read, so that copy must be in
 * place before they run. Status texts and colours travel as functions into StatusLine, which calls
 * them again at each paint.
 */
#include "features/chat/ChatHeader.h"

#include "design/AgentAvatar.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/GlyphButton.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The line under the agent's name: on desktop the type in bold and its
// colour, then the state; on narrow windows the state alone, in its colour
// but not bold.
class StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chat-status"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(16);
    }
    // Keeps the functions rather than their results, so a later paint picks up the language and
    // theme of that moment. An empty function is allowed: a missing text counts as an empty
    // string, and a missing leadColor falls back to onSurfaceVariant.
    void set(std::function<QString()> lead, std::function<QColor()> leadColor, std::function<QString()> rest,
             bool boldLead)
    {
        _boldLead = boldLead;
        _lead = std::move(lead);
        _leadColor = std::move(leadColor);
        _rest = std::move(rest);
        setAccessibleName(text());
        update();
    }
    QString text() const { return (_lead ? _lead() : QString()) + (_rest ? _rest() : QString()); }
    bool boldLead() const { return _boldLead; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFont plain = currentTheme().text.bodySmall.withSize(12).font();
        const QFont bold = _boldLead ? currentTheme().text.bodySmall.withSize(12).withWeight(700).font() : plain;
        const QString lead = _lead ? _lead() : QString();
        const QString rest = _rest ? _rest() : QString();
        painter.setFont(bold);
        painter.setPen(_leadColor ? _leadColor() : themeColor(ColorRole::onSurfaceVariant));
        // The lead must be measured in the font it is drawn with, since bold text is wider than
        // plain; otherwise the rest would overlap it or leave a gap.
        const int leadWidth = QFontMetrics(bold).horizontalAdvance(lead);
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, lead);
        painter.setFont(plain);
        painter.setPen(themeColor(ColorRole::onSurfaceVariant));
        const QString shown = QFontMetrics(plain).elidedText(rest, Qt::ElideRight, qMax(0, width() - leadWidth));
        painter.drawText(QRect(leadWidth, 0, width() - leadWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    std::function<QString()> _lead;
    std::function<QColor()> _leadColor;
    std::function<QString()> _rest;
    bool _boldLead = true;
};

// The title row answers a click as one control.
class TitleArea : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release counts only while the pointer is still over the row, so a press can be
        // cancelled by dragging away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

} // namespace

ChatHeader::ChatHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(4);

    _back = GlyphButton::make(this, QString::fromLatin1(icons::arrowBack), QStringLiteral("chat-back"), Text("Back", "Zurück"));
    connect(_back, &QAbstractButton::clicked, this, &ChatHeader::backClicked);
    row->addWidget(_back);

    auto *title = new TitleArea(this);
    title->onClick = [this] { emit titleClicked(); };
    _title = title;
    _title->setObjectName(QStringLiteral("chat-title"));
    // The layout is kept in a member because apply() later inserts the avatar at its front. Until
    // then it holds only the texts.
    _titleLayout = new QHBoxLayout(_title);
    _titleLayout->setContentsMargins(4, 0, 4, 0);
    _titleLayout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    _name = new ThemedLabel({}, currentTheme().text.titleMedium.withSize(16).withWeight(700), _title);
    _name->setObjectName(QStringLiteral("chat-agent-name"));
    _name->setSingleLine(true);
    // The stretches above and below centre the name and status as a pair. When the status line is
    // hidden on narrow windows, the name alone moves to the middle.
    texts->addStretch();
    texts->addWidget(_name);
    _statusLine = new StatusLine(_title);
    texts->addWidget(_statusLine);
    texts->addStretch();
    _titleLayout->addLayout(texts, 1);
    // The title is the only item in the row with a stretch factor, so it takes the spare width and
    // pushes the visible actions to the right edge.
    row->addWidget(_title, 1);

    _files = GlyphButton::make(this, QStringLiteral("folder_open"), QStringLiteral("chat-files"),
                          Text("Files and executions", "Dateien und Ausführungen"));
    connect(_files, &QAbstractButton::clicked, this, &ChatHeader::filesClicked);
    row->addWidget(_files);
    _panelWorkspace = GlyphButton::make(this, QStringLiteral("folder_open"), QStringLiteral("chat-panel-workspace"),
                                   Text("Workspace", "Arbeitsbereich"));
    _panelMemory = GlyphButton::make(this, QStringLiteral("menu_book"), QStringLiteral("chat-panel-memory"),
                                Text("Knowledge", "Wissen"));
    _panelSettings = GlyphButton::make(this, QStringLiteral("person_outline"), QStringLiteral("chat-panel-settings"),
                                  Text("Settings", "Einstellungen"));
    // The three panel buttons share one signal and differ only in the id they send. apply()
    // compares View::panel with these same ids to mark the selected button, so the strings in both
    // places must match.
    for (auto [button, panel] : {std::pair{_panelWorkspace, "workspace"}, std::pair{_panelMemory, "memory"},
                                 std::pair{_panelSettings, "settings"}}) {
        const QString id = QString::fromLatin1(panel);
        connect(button, &QAbstractButton::clicked, this, [this, id] { emit panelClicked(id); });
        row->addWidget(button);
    }
    _pause = GlyphButton::make(this, QStringLiteral("pause"), QStringLiteral("chat-pause"), Text("Pause", "Pausieren"));
    connect(_pause, &QAbstractButton::clicked, this, &ChatHeader::pauseClicked);
    row->addWidget(_pause);
    _call = GlyphButton::make(this, QStringLiteral("call"), QStringLiteral("chat-call"), Text("Call", "Anrufen"));
    connect(_call, &QAbstractButton::clicked, this, &ChatHeader::callClicked);
    row->addWidget(_call);
    _menuButton = GlyphButton::make(this, QStringLiteral("more_vert"), QStringLiteral("chat-menu"),
                               Text("Chat menu", "Chat-Menü"));
    connect(_menuButton, &QAbstractButton::clicked, this, &ChatHeader::_openMenu);
    row->addWidget(_menuButton);
}

// Can be called repeatedly, also with _view itself, as _openMenu() does. Everything shown is
// derived again from the given View, so callers pass a complete state and not just the changes.
void ChatHeader::apply(const View &view)
{
    // Must be worked out before _view is overwritten, because it compares the new avatar with the
    // previous one. The first call has no avatar widget yet and therefore takes the creating
    // branch whatever the View holds.
    const bool avatarChanged = !_avatar || view.agent.avatar() != _view.agent.avatar();
    _view = view;
    const Agent &agent = view.agent;
    const bool paused = agent.status() == AgentStatus::paused;
    const bool full = agent.agentType() != AgentType::chat;
    setFixedHeight(view.desktop ? desktopHeight : narrowHeight);

    if (avatarChanged) {
        // Deleting the widget also takes it out of the layout, so the replacement can go in at
        // index 0, left of the texts. On the first call the pointer is null and delete does
        // nothing.
        delete _avatar;
        _avatar = new AgentAvatar(agent.avatar(), 40, std::nullopt, true, agent.avatarDesign(), view.working, _title);
        _avatar->setObjectName(QStringLiteral("chat-avatar"));
        _titleLayout->insertWidget(0, _avatar);
    } else {
        // With the same avatar the widget stays and only its design and animation are updated, so
        // an ordinary state change does not rebuild it.
        _avatar->setDesign(agent.avatarDesign());
        _avatar->setAnimate(view.working);
    }
    _name->setText(agent.name());
    _title->setCursor(view.guest ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _title->setAccessibleName(agent.name());
    _applyStatus();

    _back->setVisible(!view.desktop);
    // This button and _panelWorkspace exclude each other: for an agent that is not of type chat, a
    // desktop window without a guest shows the workspace button, and the other cases show this
    // one. For a chat agent both stay hidden.
    _files->setVisible((!view.desktop || view.guest) && full);
    const bool panels = view.desktop && !view.guest;
    _panelWorkspace->setVisible(panels && full);
    _panelMemory->setVisible(panels);
    _panelSettings->setVisible(panels);
    // An empty optional compares unequal to each id, so with no panel open none of the three
    // buttons is selected.
    _panelWorkspace->setSelected(view.panel == QLatin1String("workspace"));
    _panelMemory->setSelected(view.panel == QLatin1String("memory"));
    _panelSettings->setSelected(view.panel == QLatin1String("settings"));
    _pause->setVisible(panels);
    _pause->setGlyph(paused ? QStringLiteral("play_arrow") : QStringLiteral("pause"));
    // The button names the action a click asks for, not the current state: a paused agent gets the
    // play glyph and "Resume". Tooltip and accessible name are bound again so that they change
    // together with the glyph.
    const Text pauseText = paused ? Text("Resume", "Fortsetzen") : Text("Pause", "Pausieren");
    bindText(_pause, pauseText, TextSlot::toolTip);
    bindText(_pause, pauseText, TextSlot::accessibleName);
    _call->setVisible(!paused && !view.guest);
    _menuButton->setVisible(!view.guest);
    // The menu does not exist before its first opening, so the flags are skipped here until then.
    // Actions are found by the object names that _openMenu() gives them, "chat-menu-" plus the
    // value.
    if (_menu) {
        for (QAction *action : _menu->actions()) {
            if (action->objectName() == QLatin1String("chat-menu-compact"))
                action->setEnabled(view.compactEnabled);
            else if (action->objectName() == QLatin1String("chat-menu-clear"))
                action->setEnabled(view.clearEnabled);
        }
    }
    update();
}

void ChatHeader::_applyStatus()
{
    // The cast holds because the constructor assigns nothing but a StatusLine to this member; the
    // header can only declare it as QWidget since the class is local to this source file.
    auto *status = static_cast<StatusLine *>(_statusLine);
    const bool paused = _view.agent.status() == AgentStatus::paused;
    const bool working = _view.working;
    // Paused takes precedence over working in both layouts. A desktop line for a paused agent that
    // is also working ends in " · Paused", and the type or "Guest chat" stands before it.
    if (_view.desktop) {
        const bool guest = _view.guest;
        const AgentType type = _view.agent.agentType();
        status->set(
            [guest, type] { return guest ? tx("Guest chat", "Gast-Chat") : label(type); },
            [paused] { return paused ? statusColors().headerPaused : statusColors().headerActive; },
            [paused, working] {
                if (paused)
                    return tx(" · Paused", " · Pausiert");
                return working ? tx(" · Working", " · Arbeitet") : tx(" · Ready", " · Bereit");
            },
            true);
        status->show();
        return;
    }
    // Narrow windows have no text for an idle agent, so the line is hidden then. That is why the
    // function below needs only two cases: when the line is visible and not paused, the agent is
    // working.
    status->setVisible(paused || working);
    status->set(
        [paused] { return paused ? tx("Paused", "Pausiert") : tx("Working", "Arbeitet"); },
        [paused] { return themeColor(paused ? ColorRole::onSurfaceVariant : ColorRole::primary); }, {}, false);
}

void ChatHeader::_openMenu()
{
    if (!_menu) {
        _menu = new QMenu(this);
        _menu->setObjectName(QStringLiteral("chat-menu-popup"));
        _menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 20px 0 12px; font-size: 14px; }"
                                            "QMenu::icon { padding-left: 12px; }"));
        const auto add = [this](const QString &value, const QString &glyph, Text text) {
            auto *action = _menu->addAction(text());
            action->setObjectName(QStringLiteral("chat-menu-") + value);
            action->setData(value);
            action->setIcon(icon(glyph, 20, themeColor(ColorRole::onSurfaceVariant)));
            connect(action, &QAction::triggered, this, [this, value] { emit menuChosen(value); });
            onLanguageChange(_menu, [action, text] { action->setText(text()); });
        };
        add(QStringLiteral("profile"), QStringLiteral("person_outline"), Text("Agent profile", "Agentenprofil"));
        _menu->addSeparator();
        add(QStringLiteral("compact"), QStringLiteral("compress"), Text("Compress context", "Kontext komprimieren"));
        add(QStringLiteral("clear"), QStringLiteral("restart_alt"), Text("Reset context", "Kontext zurücksetzen"));
        // The new actions start out enabled, and earlier apply() calls could not reach them.
        // Applying the stored View again brings compactEnabled and clearEnabled to them before the
        // popup appears.
        apply(_view);
    }
    // Lines up the right edges of menu and button and opens below it: for a button 40 wide and a
    // menu 200 wide, the local x is -160 and y is the button's height.
    _menu->popup(_menuButton->mapToGlobal(QPoint(_menuButton->width() - _menu->sizeHint().width(), _menuButton->height())));
}

void ChatHeader::paintEvent(QPaintEvent *)
{
    if (!_view.desktop)
        return;
    QPainter painter(this);
    // Fills the last pixel row as a divider, so at the desktop height of 58 it lies at y 57.
    painter.fillRect(QRect(0, height() - 1, width(), 1), themeColor(ColorRole::outlineVariant));
}

} // namespace halvo
