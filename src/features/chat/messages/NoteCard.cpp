/*
 * Shows one note as a rounded card with a title, an optional body widget and a Hide button.
 * arrange() computes the positions for both measuring and placing, so heightForWidth() and
 * resizeEvent() follow the same sums. Hide runs the callback given at construction and does not
 * remove the card itself.
 */
#include "features/chat/messages/NoteCard.h"

#include "design/CardPainter.h"
#include "design/ThemedLabel.h"
#include "features/chat/messages/ChatWidgets.h"
#include "l10n/Language.h"

#include <QPainter>

namespace halvo {

namespace {
constexpr int maxWidth = 620;
constexpr int pad = 14;
constexpr int hideSize = 28;
} // namespace

TextStyle noteTextStyle()
{
    TextStyle style;
    style.size = 13.5;
    style.lineHeight = 1.45;
    return style;
}

NoteCard::NoteCard(std::shared_ptr<const ChatNote> note, std::function<void()> onHide, QWidget *parent)
    : QWidget(parent), _note(std::move(note))
{
    setObjectName(QStringLiteral("chat-note"));
    _title = new ThemedLabel(_note->title(), noteTextStyle().withWeight(700), this);
    _title->setObjectName(QStringLiteral("chat-note-title"));
    bindText(_title, _note->title);
    // A note may have no body function, or one that returns null; _body then stays null and
    // arrange() leaves its space out.
    if (_note->body) {
        _body = _note->body(this);
        if (_body) {
            // The card's own text style for the views that take it.
            QFont font = _body->font();
            setFontPixels(font, noteTextStyle().size);
            _body->setFont(font);
        }
    }
    auto *hide = new GlyphButton(QStringLiteral("close"), 16, {hideSize, hideSize}, GlyphButton::Look::plain,
                                 ColorRole::onSurfaceVariant, this);
    hide->setObjectName(QStringLiteral("chat-note-hide"));
    bindText(hide, Text("Hide", "Ausblenden"), TextSlot::toolTip);
    bindText(hide, Text("Hide", "Ausblenden"), TextSlot::accessibleName);
    connect(hide, &QAbstractButton::clicked, this, [onHide = std::move(onHide)] {
        if (onHide)
            onHide();
    });
    _hide = hide;
}

// With apply false it measures and moves nothing. A width of 400 leaves 372 inside and 344 for the
// title, which ends at 358 while Hide starts at 365. Beyond 620 the card stops growing, and the
// inner width does not go below 40.
int NoteCard::arrange(int width, bool apply) const
{
    const int cardWidth = qMin(width, maxWidth);
    const int inner = qMax(40, cardWidth - 2 * pad);
    const int titleWidth = inner - hideSize;
    int y = pad;
    const int titleHeight = _title->heightForWidth(titleWidth);
    if (apply) {
        _title->setGeometry(pad, y, titleWidth, titleHeight);
        _hide->setGeometry(cardWidth - pad / 2 - hideSize, pad / 2, hideSize, hideSize);
    }
    y += titleHeight;
    if (_body) {
        y += 6;
        const int bodyHeight = _body->hasHeightForWidth() ? _body->heightForWidth(inner) : _body->sizeHint().height();
        if (apply)
            _body->setGeometry(pad, y, inner, bodyHeight);
        y += bodyHeight;
    }
    return y + pad;
}

int NoteCard::heightForWidth(int width) const { return arrange(width, false); }
QSize NoteCard::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }
void NoteCard::resizeEvent(QResizeEvent *) { arrange(width(), true); }

void NoteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.fill = cardColors().noteCard;
    look.outline = themeColors().outlineVariant;
    look.radius = 16;
    // A widget wider than 620 is painted as far as the card reaches; the rest stays bare.
    paintCard(painter, QRectF(0, 0, qMin(width(), maxWidth), height()), look);
}

} // namespace halvo
