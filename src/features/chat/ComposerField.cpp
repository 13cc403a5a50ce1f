#include "features/chat/ComposerField.h"

#include "design/TextLimit.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace halvo {

namespace {
constexpr int leftInset = 8;
constexpr int verticalInset = 10;
} // namespace

// The plain text layout gives every line the font's own height and ignores a
// block's line height. This one spaces the lines of each block it hands out
// by the field's line height, each line in the middle of its height; the
// view paints, places the cursor and hit-tests from these rectangles and
// line positions, so all of them follow.
class ComposerField::SpacedLines : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // In pixels; 0 keeps the font's own.
    void setLineHeight(qreal pixels) { _pixels = pixels; }

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        QTextLayout *layout = block.layout();
        if (_pixels <= 0 || !block.isVisible() || !layout || layout->lineCount() == 0)
            return rect;
        // The base lays a changed block out again with its own line
        // positions, so they are placed here every time (the same places).
        qreal top = 0;
        for (int k = 0; k < layout->lineCount(); ++k) {
            QTextLine line = layout->lineAt(k);
            const qreal pitch = qMax(_pixels, line.height());
            line.setPosition(QPointF(line.x(), top + (pitch - line.height()) / 2));
            top += pitch;
        }
        rect.setHeight(top + (block.next().isValid() ? 0 : document()->documentMargin()));
        return rect;
    }

private:
    qreal _pixels = 0;
};

int draftLines(const QString &text, const QFont &font, qreal width)
{
    if (text.isEmpty() || width <= 0)
        return 1;
    int lines = 0;
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int here = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++here;
        }
        layout.endLayout();
        lines += qMax(1, here);
    }
    return qMax(1, lines);
}

ComposerField::ComposerField(int maxLength, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent), _maxLength(maxLength), _maxLines(maxLines)
{
    auto *text = new QTextDocument(this);
    _lines = new SpacedLines(text);
    text->setDocumentLayout(_lines);
    setDocument(text);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, maxLines > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    setViewportMargins(leftInset, verticalInset, _rightInset, verticalInset);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        _clamp();
        _fitHeight();
    });
    setTextPixelSize(_pixels);
}

void ComposerField::setTextPixelSize(double pixels, double lineHeight)
{
    if (_sized && pixels == _pixels && lineHeight == _lineHeight)
        return;
    _sized = true;
    _pixels = pixels;
    _lineHeight = lineHeight;
    _lines->setLineHeight(pixels * lineHeight);
    // The app's style sheet sets a size for every field; this one's own wins.
    // The size may be fractional (15.75 px with the small text scale): the
    // style sheet gets it as the points setFontPixels puts in.
    QFont f = font();
    setFontPixels(f, pixels);
    const QString size = f.pixelSize() > 0 ? QString::number(f.pixelSize()) + QStringLiteral("px")
                                           : QString::number(f.pointSizeF(), 'f', 4) + QStringLiteral("pt");
    setStyleSheet(QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { background: transparent; border: none;"
                                 " border-radius: 0px; padding: 0px; font-size: %1; }")
                      .arg(size));
    setFont(f);
    viewport()->update();
    _fitHeight();
}

void ComposerField::setRightInset(int inset)
{
    if (inset == _rightInset)
        return;
    _rightInset = inset;
    setViewportMargins(leftInset, verticalInset, _rightInset, verticalInset);
    _fitHeight();
}

int ComposerField::linesAt(int less) const
{
    return draftLines(toPlainText(), font(), width() - less);
}

QSize ComposerField::sizeHint() const
{
    // The text as the field itself lays it out: one line at least, at most
    // `maxLines` lines of the first block's height.
    qreal content = 0;
    qreal line = QFontMetricsF(font()).lineSpacing();
    const QTextBlock first = document()->firstBlock();
    if (first.isValid() && first.layout() && first.layout()->lineCount() > 0)
        line = blockBoundingRect(first).height() / first.layout()->lineCount();
    for (QTextBlock block = first; block.isValid(); block = block.next())
        content += blockBoundingRect(block).height();
    qreal shown = qMax(content, line);
    if (_maxLines > 0)
        shown = qMin(shown, _maxLines * line);
    return {200, int(std::ceil(shown)) + 2 * verticalInset};
}

QSize ComposerField::minimumSizeHint() const
{
    return {80, sizeHint().height()};
}

void ComposerField::setHint(const QString &hint)
{
    _hint = hint;
    viewport()->update();
}

void ComposerField::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (_hint.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    QColor color = themeColor(ColorRole::onSurfaceVariant);
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.6);
    painter.setPen(color);
    const QFontMetrics metrics(font());
    // The hint stands where the first line's text would.
    QRect area = viewport()->rect();
    const QTextBlock first = document()->firstBlock();
    blockBoundingRect(first);
    if (first.layout() && first.layout()->lineCount() > 0)
        area.translate(0, qRound(first.layout()->lineAt(0).y()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(_hint, Qt::ElideRight, viewport()->width()));
}

void ComposerField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    _fitHeight();
}

void ComposerField::_clamp()
{
    if (_clamping)
        return;
    _clamping = true;
    dropExcess(this, _maxLength);
    _clamping = false;
}

void ComposerField::_fitHeight()
{
    if (_maxLines <= 0)
        return;
    // Past the last line it may grow to, the field scrolls.
    const int lines = document()->documentLayout()->documentSize().height();
    setVerticalScrollBarPolicy(lines > _maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = sizeHint().height();
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

} // namespace halvo
