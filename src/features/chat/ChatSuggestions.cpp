/*
 * Turns a list of commands or tool groups into a scrollable card of clickable rows. showCommands()
 * and showTools() each hand _fill() a signature of the list and a function that builds the rows;
 * _fill() runs that function only when the signature differs or the menu is hidden. An empty list
 * goes to showNothing(), which hides the widget. A click on a row emits the command or group it
 * was built from and leaves the menu itself unchanged.
 */
#include "features/chat/ChatSuggestions.h"

#include "design/CardPainter.h"
#include "design/IconView.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/CommandWordLabel.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo {

namespace {

// One tappable row of the menu.
class SuggestionRow : public QAbstractButton {
public:
    explicit SuggestionRow(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(ChatSuggestions::rowHeight);
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(8);
    }
    QHBoxLayout *layout;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest the row paints no background, so the card's fill shows through; pressing adds a
        // 10 % layer, hover or keyboard focus one of 6 %.
        if (!(underMouse() || isDown() || hasFocus()))
            return;
        QPainter painter(this);
        QColor layer = themeColor(ColorRole::onSurface);
        layer.setAlphaF(isDown() ? 0.10 : 0.06);
        painter.fillRect(rect(), layer);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent depends on underMouse(), so entering and leaving each ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

} // namespace

ChatSuggestions::ChatSuggestions(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 2, 8, 4);
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("chat-suggestions"));
    outer->addWidget(_box);
    auto *boxLayout = new QVBoxLayout(_box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    _scroll = new QScrollArea(_box);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card is painted by ChatSuggestions underneath its children, so the scroll area and its
    // content have to be transparent.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    boxLayout->addWidget(_scroll);
    hide();
}

void ChatSuggestions::setDesktop(bool desktop, int windowWidth)
{
    // On desktop the side margin is 3 % of the window: a width of 1000 gives 30, 300 is raised
    // from 9 to 12, and 1400 is cut from 42 to 40. Otherwise the window width plays no part.
    const int side = desktop ? qBound(12, int(windowWidth * 0.03), 40) : 8;
    layout()->setContentsMargins(side, 2, side, 4);
}

void ChatSuggestions::showNothing()
{
    _signature.clear();
    hide();
}

void ChatSuggestions::showCommands(const QList<ChatCommand> &commands)
{
    if (commands.isEmpty())
        return showNothing();
    // The leading word keeps the two kinds of list apart. What a row displays has to be part of
    // the signature, or a change to it would leave the old row standing.
    QString signature = QStringLiteral("commands");
    for (const ChatCommand &command : commands)
        signature += u'|' + command.command + u':' + command.description;
    _fill(signature, [this, commands](QVBoxLayout *rows) {
        for (const ChatCommand &command : commands) {
            auto *row = new SuggestionRow(rows->parentWidget());
            // Drops the first character: "/memory" becomes "command-memory".
            row->setObjectName(QStringLiteral("command-") + command.command.mid(1));
            row->setAccessibleName(command.command + QStringLiteral(" ") + command.description);
            auto *word = new CommandWordLabel(command.command, 13, ColorRole::primary, row);
            word->setFixedWidth(84);
            row->layout->addWidget(word);
            auto *description = new ThemedLabel(
                command.description, currentTheme().text.bodySmall.withSize(12).withColor(ColorRole::onSurfaceVariant),
                row);
            description->setSingleLine(true);
            row->layout->addWidget(description, 1);
            // The lambda holds its own copy of the command, because a click comes after the list
            // passed in may be gone.
            connect(row, &QAbstractButton::clicked, this, [this, command] { emit commandChosen(command); });
            rows->addWidget(row);
        }
    }, Text("Commands", "Befehle"));
}

void ChatSuggestions::showTools(const QList<ToolGroup> &groups)
{
    if (groups.isEmpty())
        return showNothing();
    QString signature = QStringLiteral("tools");
    for (const ToolGroup &group : groups)
        signature += u'|' + group.id + u':' + group.label + u':' + group.status + u':' + group.fix
                     + (group.requiresApproval ? u'a' : u'-');
    _fill(signature, [this, groups](QVBoxLayout *rows) {
        for (const ToolGroup &group : groups) {
            auto *row = new SuggestionRow(rows->parentWidget());
            row->setObjectName(QStringLiteral("tool-pill-") + group.id);
            row->setAccessibleName(group.label);
            const bool ready = group.ready();
            row->layout->addWidget(
                new IconView(toolIcon(group.id), 16, ready ? ColorRole::primary : ColorRole::onSurfaceVariant, row));
            TextStyle labelStyle = currentTheme().text.bodyMedium.withSize(13).withWeight(600);
            auto *label = new ThemedLabel(group.label, labelStyle, row);
            label->setSingleLine(true);
            label->setObjectName(QStringLiteral("tool-label"));
            if (!ready) {
                auto *muted = new QGraphicsOpacityEffect(label);
                muted->setOpacity(0.75);
                label->setGraphicsEffect(muted);
            }
            row->layout->addWidget(label, 1);
            // A ready group that needs approval gets the approval note, one that is not ready gets
            // its fix text, and a ready one without approval gets neither. The word "approval"
            // only makes the hint non-empty; the text displayed is bound below.
            QString hint;
            if (ready && group.requiresApproval)
                hint = QStringLiteral("approval");
            else if (!ready)
                hint = group.fix;
            if (!hint.isEmpty()) {
                auto *side = new ThemedLabel(
                    {}, currentTheme().text.bodySmall.withSize(11.5).withColor(ColorRole::onSurfaceVariant), row);
                side->setSingleLine(true);
                side->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (ready)
                    bindText(side, Text("With approval", "Mit Freigabe"));
                else
                    side->setText(group.fix);
                row->layout->addWidget(side, 1);
            }
            // Independent of the hint: a group that is not ready and has an empty fix text still
            // gets the chevron.
            if (!ready)
                row->layout->addWidget(new IconView(QStringLiteral("chevron_right"), 16, ColorRole::onSurfaceVariant, row));
            connect(row, &QAbstractButton::clicked, this, [this, group] { emit toolChosen(group); });
            rows->addWidget(row);
        }
    }, Text("Tools", "Werkzeuge"));
}

void ChatSuggestions::_fill(const QString &signature, const std::function<void(QVBoxLayout *)> &rows, Text title)
{
    // isVisibleTo() asks whether the menu itself is hidden, so a menu whose parent is not yet on
    // screen still counts as shown and is not rebuilt.
    if (signature == _signature && isVisibleTo(parentWidget()))
        return;
    _signature = signature;
    auto *content = new QWidget;
    // The layout must sit on the content widget before rows() runs, since the builders take each
    // row's parent from rows->parentWidget().
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    rows(layout);
    _rows = layout->count();
    _scroll->setWidget(content); // deletes the rows shown before
    bindText(_box, std::move(title), TextSlot::accessibleName);
    // The 4 covers the content's top and bottom margins, the 2 those of the box. Three rows give 3
    // * 34 + 4 + 2 = 108; five would need 174 before the box margins, so they are cut to 153 + 2 =
    // 155 and scroll.
    _box->setFixedHeight(qMin(maxHeight, _rows * rowHeight + 4) + 2);
    show();
}

void ChatSuggestions::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.fill = cardColors().suggestionMenu;
    look.outline = themeColor(ColorRole::outlineVariant);
    look.radius = 12;
    paintCard(painter, QRectF(_box->geometry()), look);
}

} // namespace halvo
