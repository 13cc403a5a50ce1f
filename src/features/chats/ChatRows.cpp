/*
 * Draws a chat in two forms: a wide row with name, time, preview and unread count, and a narrow
 * button with just the avatar and a dot. Both paint a resting avatar themselves and hold an
 * AgentAvatar child while the agent is working; syncBusyAvatar() switches between the two, and a
 * null _avatar tells paintEvent() to draw. The child is outside the layouts, so code that changes
 * the size or makes a new child must move it to avatarRect().
 */
#include "features/chats/ChatRows.h"

#include "design/AgentAvatar.h"
#include "design/RingedDot.h"
#include "design/RowHeights.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "l10n/TextCut.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace halvo {
namespace {

constexpr int avatarSize = 54;
constexpr int compactAvatarSize = 44;
constexpr int sideInset = 16;
// Texts and divider start at 16 + 54 + 12 = 82 pixels.
constexpr int avatarGap = 12;

QColor selectionColor()
{
    QColor color = themeColor(ColorRole::primary);
    color.setAlphaF(0.08f);
    return color;
}

// A busy agent's robot blinks in an avatar widget of its own; a resting
// agent's has none, its row paints the still robot instead. Makes, updates or
// drops `avatar` (a child of `parent`) to match; the caller places it.
void syncBusyAvatar(AgentAvatar *&avatar, AvatarKind kind, const std::optional<AvatarDesign> &design, bool active,
                    bool working, Clock &clock, QWidget *parent, double size)
{
    // A new kind gets a new widget, while design and active flag go into the present one. The
    // pointer is cleared with the deletion because callers test it.
    if (avatar && (!working || avatar->kind() != kind)) {
        delete avatar;
        avatar = nullptr;
    }
    if (!working)
        return;
    if (avatar) {
        avatar->setActive(active);
        avatar->setDesign(design);
        return;
    }
    avatar = new AgentAvatar(kind, size, active, true, design, true, parent, clock);
    // Clicks and hover reach the row or button beneath.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent already on screen stays hidden until it is shown.
    avatar->show();
}

} // namespace

// The unread count in a filled pill, at least 23 pixels wide.
class ChatRow::Pill : public QWidget {
public:
    explicit Pill(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chat-unread"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCount(int count)
    {
        _text = QString::number(count);
        setVisible(count > 0);
        setAccessibleName(_text);
        // The width depends on the digits, so the layout has to ask for the size again.
        updateGeometry();
        update();
    }
    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Text 8 pixels wide gives 22 and is raised to 23; text 24 wide gives 38.
        return {qMax(23, metrics.horizontalAdvance(_text) + 14), 21};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorRole::primary));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        QFont bold = currentTheme().text.bodySmall.font();
        bold.setWeight(QFont::Bold);
        painter.setFont(bold);
        painter.setPen(themeColor(ColorRole::onPrimary));
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

ChatRow::ChatRow(const Agent &agent, Clock &clock, QWidget *parent)
    : QWidget(parent), _clock(clock),
      _name(new ThemedLabel(QString(), currentTheme().text.titleMedium.withWeight(700), this)),
      _time(new ThemedLabel(QString(), currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this)),
      _preview(new ThemedLabel(QString(), currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this)),
      _pill(new Pill(this))
{
    setObjectName(QStringLiteral("chat-row-") + agent.id());
    setFixedHeight(rowHeight);
    _name->setObjectName(QStringLiteral("chat-name"));
    _time->setObjectName(QStringLiteral("chat-time"));
    _preview->setObjectName(QStringLiteral("chat-preview"));
    _name->setSingleLine(true);
    _time->setSingleLine(true);
    _preview->setSingleLine(true);
    _time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Ignored lets name and preview shrink below their text's width, so that a long one does not
    // push the time or the pill out of the row.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(sideInset, 0, sideInset, 0);
    // The avatar's place: painted by the row, or a busy agent's avatar on it.
    layout->addSpacing(avatarSize + avatarGap);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addStretch();
    auto *top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(_name, 1);
    top->addWidget(_time);
    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(8);
    bottom->addWidget(_preview, 1);
    bottom->addWidget(_pill);
    texts->addLayout(top);
    texts->addLayout(bottom);
    texts->addStretch();
    layout->addLayout(texts, 1);
    // setContent() sets the pill just when the count changes, so the empty pill has to be hidden
    // here.
    _pill->setCount(0);
    setAgent(agent);
}

// Mirrored for right-to-left layouts: in a row 300 wide the avatar starts at 16, or at 230 when
// mirrored.
QRect ChatRow::avatarRect() const
{
    return QStyle::visualRect(layoutDirection(), rect(),
                              QRect(sideInset, (height() - avatarSize) / 2, avatarSize, avatarSize));
}

// Reads _content, _kind, _design and _active, so they must be set before. The repaint serves both
// switches: the still avatar must go when the child appears and be drawn when it is gone.
void ChatRow::_syncAvatar()
{
    syncBusyAvatar(_avatar, _kind, _design, _active, _content.working, _clock, this, avatarSize);
    if (_avatar)
        _avatar->move(avatarRect().topLeft());
    update(avatarRect());
}

// Whether the agent is working does not come from here but from the last setContent().
void ChatRow::setAgent(const Agent &agent)
{
    const bool active = agent.status() == AgentStatus::active;
    if (agent.avatar() == _kind && agent.avatarDesign() == _design && active == _active)
        return;
    _kind = agent.avatar();
    _design = agent.avatarDesign();
    _active = active;
    _syncAvatar();
    update(avatarRect());
}

// Compares the fields with the content shown now, so an unchanged label is not set again.
void ChatRow::setContent(const ChatRowContent &content)
{
    if (content.name != _content.name)
        _name->setText(content.name);
    if (content.time != _content.time) {
        _time->setText(content.time);
        // An empty time gives its space to the name.
        _time->setVisible(!content.time.isEmpty());
    }
    if (content.preview != _content.preview)
        _preview->setText(content.preview);
    if (content.unread != _content.unread)
        _pill->setCount(content.unread);
    // Compared before the content is stored and acted on after, since _syncAvatar() reads the new
    // flag from _content.
    const bool working = content.working != _content.working;
    _content = content;
    if (working)
        _syncAvatar();
    setAccessibleName(content.name);
}

void ChatRow::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ChatRow::setDividerAbove(bool divider)
{
    if (divider == _divider)
        return;
    _divider = divider;
    update();
}

QString ChatRow::name() const { return _name->text(); }
QString ChatRow::time() const { return _time->text(); }
QString ChatRow::preview() const { return _preview->text(); }

void ChatRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QWidget *focus = QApplication::focusWidget();
    // The selection's fill goes before the faint one, which shows while a widget around this row
    // has the keyboard focus.
    if (_selected) {
        painter.fillRect(rect(), selectionColor());
    } else if (focus && focus->isAncestorOf(this)) {
        painter.fillRect(rect(), withAlpha(themeColor(ColorRole::onSurface), 0.06));
    }
    if (_divider) {
        // From the start of the texts, so the avatars stand free.
        const int indent = sideInset + avatarSize + avatarGap;
        painter.fillRect(QRect(indent, 0, width() - indent, 1), themeColor(ColorRole::outlineVariant));
    }
    // Comes last, as translate() shifts all later painting. Repaints that miss the avatar skip it.
    if (!_avatar && event->rect().intersects(avatarRect())) {
        painter.translate(avatarRect().topLeft());
        AgentAvatar::paint(painter, _kind, avatarSize, true, _design, devicePixelRatioF(), _active);
    }
}

void ChatRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_avatar)
        _avatar->move(avatarRect().topLeft());
}

void ChatRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of direction moves the avatar to the other side without needing a resize.
    if (event->type() == QEvent::LayoutDirectionChange && _avatar)
        _avatar->move(avatarRect().topLeft());
}

CompactChatEntry::CompactChatEntry(const Agent &agent, Clock &clock, QWidget *parent)
    : QAbstractButton(parent), _clock(clock), _dot(new RingedDot(10, 1.5, ColorRole::primary, this))
{
    setObjectName(QStringLiteral("compact-chat-") + agent.id());
    setProperty("chatId", agent.id());
    // The dot of unread messages.
    _dot->setObjectName(QStringLiteral("compact-unread"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(entryHeight);
    // Repaints on enter and leave, which the underMouse() test in paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setAgent(agent, false);
}

// Has no early return as ChatRow has, and takes the working flag as an argument. syncBusyAvatar()
// comes before _place(), since a new avatar sits at the top left corner until moved.
void CompactChatEntry::setAgent(const Agent &agent, bool working)
{
    _kind = agent.avatar();
    _design = agent.avatarDesign();
    _active = agent.status() == AgentStatus::active;
    syncBusyAvatar(_avatar, _kind, _design, _active, working, _clock, this, compactAvatarSize);
    _unread = agent.unread() > 0;
    _dot->setVisible(_unread);
    // A name of any length from the service shows as far as a tip holds.
    const QString name = shownCut(agent.name(), rowTextLimit);
    setToolTip(name);
    setAccessibleName(name);
    _place();
    update(avatarRect());
}

void CompactChatEntry::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QRect CompactChatEntry::avatarRect() const
{
    return {(width() - compactAvatarSize) / 2, (height() - compactAvatarSize) / 2, compactAvatarSize,
            compactAvatarSize};
}

// The dot reaches 2 pixels past the avatar's right and top edges: in an entry 72 wide the avatar
// spans 14 to 58 and the dot ends at 60. raise() keeps it above an avatar made later than the dot.
void CompactChatEntry::_place()
{
    const QRect avatar = avatarRect();
    if (_avatar)
        _avatar->move(avatar.topLeft());
    _dot->move(avatar.x() + avatar.width() - _dot->width() + 2, avatar.y() - 2);
    _dot->raise();
}

void CompactChatEntry::keyPressEvent(QKeyEvent *event)
{
    // Return opens the chat as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted, so the key does not go on to the parent.
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CompactChatEntry::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    _place();
}

void CompactChatEntry::paintEvent(QPaintEvent *)
{
    // The badge around the avatar: tinted for the open chat, faint under the pointer.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge is 56 pixels wide, 6 more than the avatar on each side. Being selected takes
    // precedence over pointer or focus, and a transparent fill leaves no badge.
    const int edge = compactAvatarSize + 12;
    const QRectF badge((width() - edge) / 2.0, (height() - edge) / 2.0, edge, edge);
    QColor fill = Qt::transparent;
    if (_selected)
        fill = selectionColor();
    else if (underMouse() || hasFocus())
        fill = themeColor(ColorRole::onSurface), fill.setAlphaF(0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 16, 16);
    if (!_avatar) {
        painter.translate(avatarRect().topLeft());
        AgentAvatar::paint(painter, _kind, compactAvatarSize, true, _design, devicePixelRatioF(), _active);
    }
}

} // namespace halvo
