#include "design/ThemedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace halvo {

// A text on one line, shaped once and drawn from its glyphs.
struct ThemedLabel::Line {
    QString text;
    QTextLayout layout;
    qreal advance = 0;
    qreal baseline = 0;      // from the top of the line's box
};

struct ThemedLabel::Shaped {
    QFont font;
    int natural = -1;        // naturalWidth(); -1 until measured
    int ellipsis = -1;       // the width of "…"; -1 until measured
    // The last two widths within the margins that heightForWidth was asked
    // for, and their heights: layouts ask for a few widths in turn.
    QPoint hfw[2] = {{-1, 0}, {-1, 0}};
    // One line: the whole text, which also gives the natural width, and the
    // text cut to the last width that it did not fit.
    std::unique_ptr<Line> whole;
    std::unique_ptr<Line> cutLine;
    // The text as drawn at `width` (-1: not laid out yet).
    qreal width = -1;
    QString shown;
    const Line *line = nullptr;
    // Wrapping: the text's lines at `width`, `height` high, the last one of
    // them drawn as `tail` (`advance` wide) when the text goes on past the
    // last line allowed.
    QTextLayout layout;
    qreal height = 0;
    bool cut = false;
    QString tail;
    qreal advance = 0;
};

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

ThemedLabel::~ThemedLabel() = default;

ThemedLabel::Shaped &ThemedLabel::shaped() const
{
    // The style's font also follows the app's font, so it is compared rather
    // than trusted to stay.
    const QFont font = _style.font();
    if (!_shaped || _shaped->font != font) {
        _shaped = std::make_unique<Shaped>();
        _shaped->font = font;
    }
    return *_shaped;
}

void ThemedLabel::reshape()
{
    _shaped.reset();
}

const ThemedLabel::Shaped &ThemedLabel::shapedAt(qreal width) const
{
    Shaped &s = shaped();
    if (s.width == width)
        return s;
    s.width = width;
    s.cut = false;
    s.tail.clear();
    if (!_singleLine) {
        s.layout.setCacheEnabled(true);   // keeps the glyphs for drawing
        s.layout.setText(layoutString());
        s.height = layoutText(s.layout, width);
        s.shown = _text;
        const int count = s.layout.lineCount();
        if (count == 0)
            return s;
        const QTextLine last = s.layout.lineAt(count - 1);
        const QString text = s.layout.text();
        if (last.textStart() + last.textLength() >= text.size())
            return s;
        s.cut = true;
        s.tail = elidedTail(text, last.textStart(), width);
        s.advance = QFontMetricsF(s.font).horizontalAdvance(s.tail);
        s.shown = text.left(last.textStart()) + s.tail;
        return s;
    }
    const Line &whole = wholeLine();
    // A text that fits is shown whole (as eliding it would give it back);
    // only one that does not is cut, and shaped again.
    const auto fixed = [](qreal value) { return std::llround(value * 64); };
    if (fixed(whole.advance) <= fixed(width) && !whole.text.contains(QChar(0x9c))) {
        s.line = &whole;
    } else {
        const QString cut = QFontMetricsF(s.font).elidedText(whole.text, Qt::ElideRight, width);
        if (!s.cutLine || s.cutLine->text != cut)
            s.cutLine = shapeLine(cut);
        s.line = s.cutLine.get();
    }
    s.shown = s.line->text;
    return s;
}

const ThemedLabel::Line &ThemedLabel::wholeLine() const
{
    Shaped &s = shaped();
    if (!s.whole) {
        QString oneLine = layoutString();
        oneLine.replace(QChar::LineSeparator, QLatin1Char(' '));
        s.whole = shapeLine(oneLine);
    }
    return *s.whole;
}

std::unique_ptr<ThemedLabel::Line> ThemedLabel::shapeLine(const QString &text) const
{
    auto line = std::make_unique<Line>();
    line->text = text;
    // Drawn as the painter draws a string: in the font as the widget resolves
    // it, from the left in the widget's direction.
    const QFont &font = shaped().font;
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    QTextLayout &layout = line->layout;
    layout.setCacheEnabled(true);   // keeps the glyphs for drawing
    layout.setText(text);
    layout.setFont(QFont(font.resolve(this->font()), this));
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(1e6);   // it never wraps; the width only has to be given
        first.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    line->advance = first.isValid() ? first.horizontalAdvance() : 0;
    line->baseline = QFontMetricsF(font).ascent() - (first.isValid() ? first.ascent() : 0);
    return line;
}

void ThemedLabel::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    reshape();
    updateGeometry();
    update();
}

void ThemedLabel::setTextStyle(const TextStyle &style)
{
    _style = style;
    reshape();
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
    reshape();
    update();
}

void ThemedLabel::setSingleLine(bool singleLine)
{
    _singleLine = singleLine;
    reshape();
    updateGeometry();
    update();
}

void ThemedLabel::setMaximumLines(int lines)
{
    _maxLines = qMax(0, lines);
    reshape();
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
    Shaped &s = shaped();
    if (s.natural >= 0)
        return s.natural;
    // A text of one line is measured by the shaping that draws it.
    if (!layoutString().contains(QChar::LineSeparator)) {
        s.natural = int(std::ceil(wholeLine().advance)) + 1;
        return s.natural;
    }
    const QFontMetricsF metrics(s.font);
    qreal widest = 0;
    for (const QString &line : layoutString().split(QChar::LineSeparator))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    s.natural = int(std::ceil(widest)) + 1;
    return s.natural;
}

QString ThemedLabel::shownText() const
{
    // Without a limit of lines a wrapping label shows all of its text.
    if (!_singleLine && _maxLines == 0)
        return _text;
    return shapedAt(contentsRect().width()).shown;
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
        Shaped &s = shaped();
        if (s.ellipsis < 0)
            s.ellipsis = int(std::ceil(QFontMetricsF(s.font).horizontalAdvance(QStringLiteral("…")))) + 2;
        return {qMin(naturalWidth(), s.ellipsis) + m.left() + m.right(), h};
    }
    return {m.left() + m.right(), h};
}

int ThemedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (_singleLine || _text.isEmpty())
        return int(std::ceil(lineHeight())) + m.top() + m.bottom();
    Shaped &s = shaped();
    const int inner = width - m.left() - m.right();
    if (s.hfw[0].x() != inner) {
        if (s.hfw[1].x() == inner) {
            std::swap(s.hfw[0], s.hfw[1]);
        } else {
            s.hfw[1] = s.hfw[0];
            // The width it is drawn at is laid out once for both.
            if (inner == s.width) {
                s.hfw[0] = QPoint(inner, int(std::ceil(s.height)));
            } else {
                QTextLayout layout(layoutString());
                s.hfw[0] = QPoint(inner, int(std::ceil(layoutText(layout, inner))));
            }
        }
    }
    return s.hfw[0].y() + m.top() + m.bottom();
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
    const Shaped &s = shapedAt(area.width());
    if (_singleLine) {
        const qreal top = (area.height() - lineHeight()) / 2 + (lineHeight() - QFontMetricsF(s.font).height()) / 2;
        const Line &line = *s.line;
        qreal x = 0;
        if (_alignment & Qt::AlignRight)
            x = area.width() - line.advance;
        else if (_alignment & Qt::AlignHCenter)
            x = (area.width() - line.advance) / 2;
        if (!line.text.isEmpty())
            line.layout.draw(&painter, QPointF(x, top + line.baseline));
        return;
    }
    const QTextLayout &layout = s.layout;
    const qreal h = s.height;
    qreal y = 0;
    if (_alignment & Qt::AlignVCenter)
        y = (area.height() - h) / 2;
    else if (_alignment & Qt::AlignBottom)
        y = area.height() - h;
    const int count = layout.lineCount();
    if (!s.cut) {
        layout.draw(&painter, QPointF(0, y));
        return;
    }
    // More text than lines: the last line shows the rest cut with an ellipsis.
    const QTextLine last = layout.lineAt(count - 1);
    for (int i = 0; i < count - 1; ++i)
        layout.lineAt(i).draw(&painter, QPointF(0, y));
    painter.setFont(s.font);
    const QString &tail = s.tail;
    const qreal advance = s.advance;
    qreal x = 0;
    if (_alignment & Qt::AlignRight)
        x = area.width() - advance;
    else if (_alignment & Qt::AlignHCenter)
        x = (area.width() - advance) / 2;
    painter.drawText(QPointF(x, y + last.y() + last.ascent()), tail);
}

void ThemedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        reshape();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace halvo
