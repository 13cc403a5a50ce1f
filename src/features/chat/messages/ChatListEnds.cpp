/*
 * Provides the two widgets that close off the message list: lines and a button above the messages,
 * and a large avatar below them. Both place their children by hand instead of using a layout. In
 * the header one routine, arrange(), both measures and places, so the height reported to the list
 * and the real positions cannot drift apart.
 */
#include "features/chat/messages/ChatListEnds.h"

#include "design/AgentAvatar.h"
#include "design/HalvoStyle.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QPushButton>

namespace halvo {

namespace {
constexpr int footerAvatar = 136;
} // namespace

ChatListHeader::ChatListHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-list-header"));
    TextStyle small;
    small.size = 12;
    small.color = ColorRole::onSurfaceVariant;
    _context = new ThemedLabel(QString(), small, this);
    _context->setObjectName(QStringLiteral("chat-context-status"));
    _context->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _empty = new ThemedLabel(QString(), small.withSize(14).withLineHeight(1.4), this);
    _empty->setObjectName(QStringLiteral("chat-empty"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _older = new QPushButton(this);
    _older->setObjectName(QStringLiteral("older-messages"));
    setButtonVariant(_older, ButtonVariant::text);
    bindText(_older, Text("Older messages", "Ältere Nachrichten"));
    bindText(_older, Text("Older messages", "Ältere Nachrichten"), TextSlot::accessibleName);
    connect(_older, &QPushButton::clicked, this, &ChatListHeader::olderRequested);
    // Hides all three parts at the start, so a header without content measures just its top margin
    // of 8.
    setContent({});
}

void ChatListHeader::setContent(const Content &content)
{
    _context->setText(content.contextStatus);
    _context->setVisible(!content.contextStatus.isEmpty());
    _empty->setText(content.emptyLine);
    _empty->setVisible(!content.emptyLine.isEmpty());
    _older->setVisible(content.older);
    // Showing or hiding a part need not change the widget's size, and then no resize event would
    // come to place the parts again.
    arrange(width(), true);
}

int ChatListHeader::arrange(int width, bool apply) const
{
    int y = 8;
    // isHidden() asks whether the part itself was hidden. isVisible() would also be false while
    // the parent is not yet shown, and the header would then measure as empty. Each part adds its
    // own gap below: a button 36 high as the only part gives 8 + 36 + 8 = 52.
    if (!_context->isHidden()) {
        const int height = _context->heightForWidth(width);
        if (apply)
            _context->setGeometry(0, y, width, height);
        y += height + 16;
    }
    if (!_empty->isHidden()) {
        const int height = _empty->heightForWidth(width);
        if (apply)
            _empty->setGeometry(0, y, width, height);
        y += height + 20;
    }
    if (!_older->isHidden()) {
        const QSize size = _older->sizeHint();
        if (apply)
            _older->setGeometry(0, y, size.width(), size.height());
        y += size.height() + 8;
    }
    return y;
}

int ChatListHeader::heightForWidth(int width) const { return arrange(width, false); }
QSize ChatListHeader::sizeHint() const { return {400, heightForWidth(400)}; }
void ChatListHeader::resizeEvent(QResizeEvent *) { arrange(width(), true); }

ChatListFooter::ChatListFooter(AvatarKind kind, std::optional<AvatarDesign> design, bool working, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-footer-avatar"));
    _avatar = new AgentAvatar(kind, footerAvatar, std::nullopt, false, std::move(design), working, this);
}

void ChatListFooter::setWorking(bool working) { _avatar->setAnimate(working); }

// The 12 pixels are the gap above the avatar, so the height is 148, the figure the message list
// uses as its estimate for this row.
QSize ChatListFooter::sizeHint() const { return {footerAvatar, footerAvatar + 12}; }

void ChatListFooter::resizeEvent(QResizeEvent *)
{
    // Centred: at a width of 400 the avatar starts at x = 132.
    _avatar->setGeometry((width() - footerAvatar) / 2, 12, footerAvatar, footerAvatar);
}

} // namespace halvo
