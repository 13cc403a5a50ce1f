/*
 * Measures and paints one word with the same bold system fixed-width font, so the size hint
 * matches what is drawn.
 */
#include "features/chat/CommandWordLabel.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace halvo {

CommandWordLabel::CommandWordLabel(const QString &text, int pixelSize, ColorRole color, QWidget *parent)
    : QWidget(parent), _font(QFontDatabase::systemFont(QFontDatabase::FixedFont)), _text(text), _color(color)
{
    _font.setPixelSize(pixelSize);
    _font.setBold(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommandWordLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    // The size hint depends on the text, so the layout is told; the repaint is asked for
    // separately because the size may stay the same.
    updateGeometry();
    update();
}

QSize CommandWordLabel::sizeHint() const
{
    const QFontMetrics metrics(_font);
    return {metrics.horizontalAdvance(_text), metrics.height()};
}

void CommandWordLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(_font);
    painter.setPen(themeColor(_color));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _text);
}

} // namespace halvo
