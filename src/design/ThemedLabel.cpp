#include "design/ThemedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace halvo {

ThemedLabel::ThemedLabel(const QString &text, TextStyle style, QWidget *parent)
    : QWidget(parent), _text(text), _style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text);
}

ThemedLabel::ThemedLabel(const QString &text, TextRole role, QWidget *parent)
    : ThemedLabel(text, currentTheme().text.style(role), parent)
{
}

void ThemedLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ThemedLabel::setTextStyle(const TextStyle &style)
{
    _style = style;
    updateGeometry();
    update();
}

void ThemedLabel::setColorRole(ColorRole role)
{
    _style.color = role;
    _pickColor = nullptr;
    update();
}

void ThemedLabel::setColor(std::function<QColor()> pick)
{
    _pickColor = std::move(pick);
    update();
}

QColor ThemedLabel::color() const { return _pickColor ? _pickColor() : themeColor(_style.color); }

void ThemedLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

void ThemedLabel::setSingleLine(bool singleLine)
{
    _singleLine = singleLine;
    updateGeometry();
    update();
}

void ThemedLabel::setMaximumLines(int lines)
{
    _maxLines = qMax(0, lines);
    updateGeometry();
    update();
}

qreal ThemedLabel::lineHeight() const
{
    if (_style.lineHeight > 0)
        return _style.size * _style.lineHeight;
    return QFontMetricsF(_style.font()).height();
}

// QTextLayout breaks lines only at line separators; a line feed (or a
// carriage return and line feed) in the text means a break as well.
QString ThemedLabel::layoutString() const
{
    QString text = _text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

qreal ThemedLabel::layoutText(QTextLayout &layout, qreal width) const
{
    const QFont font = _style.font();
    layout.setFont(font);
    QTextOption option(_alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const qreal step = lineHeight();
    // Centre the glyphs in each line's box, as a line height does.
    const qreal lead = (step - metrics.height()) / 2;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, y + lead));
        y += step;
        if (_maxLines > 0 && layout.lineCount() >= _maxLines)
            break;
    }
    layout.endLayout();
    return y;
}

QString ThemedLabel::elidedTail(const QString &text, int start, qreal width) const
{
    QString tail = text.mid(start);
    // A break after this line's text: the ellipsis says that more follows,
    // also when the line itself fits.
    const qsizetype stop = tail.indexOf(QChar::LineSeparator);
    if (stop >= 0)
        tail = tail.left(stop) + QChar(0x2026);
    return QFontMetricsF(_style.font()).elidedText(tail, Qt::ElideRight, width);
}

int ThemedLabel::naturalWidth() const
{
    const QFontMetricsF metrics(_style.font());
    qreal widest = 0;
    for (const QString &line : layoutString().split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest)) + 1;
}

QString ThemedLabel::shownText() const
{
    if (!_singleLine && _maxLines > 0) {
        QTextLayout layout(layoutString());
        layoutText(layout, contentsRect().width());
        const int count = layout.lineCount();
        const QString text = layout.text();
        if (count == 0)
            return _text;
        const QTextLine last = layout.lineAt(count - 1);
        if (last.textStart() + last.textLength() >= text.size())
            return _text;
        return text.left(last.textStart()) + elidedTail(text, last.textStart(), contentsRect().width());
    }
    if (!_singleLine)
        return _text;
    QString oneLine = layoutString();
    oneLine.replace(QChar::LineSeparator, QLatin1Char(' '));
    return QFontMetricsF(_style.font()).elidedText(oneLine, Qt::ElideRight, contentsRect().width());
}

QSize ThemedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int h = int(std::ceil(lineHeight())) + m.top() + m.bottom();
    if (_singleLine)
        return {naturalWidth() + m.left() + m.right(), h};
    // Wide enough for a sheet's full width, so a scroll area sizing the text
    // by its hint does not count lines that the real width would not wrap.
    const int w = qMin(naturalWidth(), 640) + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize ThemedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int h = int(std::ceil(lineHeight())) + m.top() + m.bottom();
    if (_singleLine) {
        const int ellipsis = int(std::ceil(QFontMetricsF(_style.font()).horizontalAdvance(QStringLiteral("…")))) + 2;
        return {qMin(naturalWidth(), ellipsis) + m.left() + m.right(), h};
    }
    return {m.left() + m.right(), h};
}

int ThemedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (_singleLine || _text.isEmpty())
        return int(std::ceil(lineHeight())) + m.top() + m.bottom();
    QTextLayout layout(layoutString());
    return int(std::ceil(layoutText(layout, width - m.left() - m.right()))) + m.top() + m.bottom();
}

void ThemedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color());
    if (!isEnabled())
        painter.setOpacity(0.38);
    const QRect area = contentsRect();
    painter.translate(area.topLeft());
    if (_singleLine) {
        const QFont font = _style.font();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const qreal top = (area.height() - lineHeight()) / 2 + (lineHeight() - metrics.height()) / 2;
        const QString shown = shownText();
        qreal x = 0;
        const qreal advance = metrics.horizontalAdvance(shown);
        if (_alignment & Qt::AlignRight)
            x = area.width() - advance;
        else if (_alignment & Qt::AlignHCenter)
            x = (area.width() - advance) / 2;
        painter.drawText(QPointF(x, top + metrics.ascent()), shown);
        return;
    }
    QTextLayout layout(layoutString());
    const qreal h = layoutText(layout, area.width());
    qreal y = 0;
    if (_alignment & Qt::AlignVCenter)
        y = (area.height() - h) / 2;
    else if (_alignment & Qt::AlignBottom)
        y = area.height() - h;
    const int count = layout.lineCount();
    const QTextLine last = count > 0 ? layout.lineAt(count - 1) : QTextLine();
    if (!last.isValid() || last.textStart() + last.textLength() >= layout.text().size()) {
        layout.draw(&painter, QPointF(0, y));
        return;
    }
    // More text than lines: the last line shows the rest cut with an ellipsis.
    for (int i = 0; i < count - 1; ++i)
        layout.lineAt(i).draw(&painter, QPointF(0, y));
    const QFont font = _style.font();
    painter.setFont(font);
    const QString tail = elidedTail(layout.text(), last.textStart(), area.width());
    const qreal advance = QFontMetricsF(font).horizontalAdvance(tail);
    qreal x = 0;
    if (_alignment & Qt::AlignRight)
        x = area.width() - advance;
    else if (_alignment & Qt::AlignHCenter)
        x = (area.width() - advance) / 2;
    painter.drawText(QPointF(x, y + last.y() + last.ascent()), tail);
}

void ThemedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace halvo
