#include "markdown/TableObject.h"

#include "markdown/MarkdownDocument.h"
#include "markdown/MarkdownParser.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cmath>

namespace halvo::markdown {

namespace {

constexpr int pieceKeyProperty = QTextFormat::UserProperty + 20;
// What the text view's selection gives the format of a selected object.
constexpr int objectSelectionBrush = QTextFormat::ForegroundBrush + 1;
// Pieces drawn last whose tables are kept: a screen shows two or three.
constexpr qsizetype keptDrawings = 6;
// A cell's text longer than this is measured by the table itself.
constexpr qsizetype longestMeasuredCell = 300;
// What the fonts' measure of a line may miss of the layout's (the pairs
// kerned across a change of format): a cell this close to its width is
// measured by the table itself.
constexpr qreal fitMargin = 2;

// The fonts a cell's text may use, as bits: the cell's font, bold, italic, both.
enum FontBit { plainFont = 1, boldFont = 2, italicFont = 4, boldItalicFont = 8 };

int fontBit(bool bold, bool italic)
{
    if (bold)
        return italic ? boldItalicFont : boldFont;
    return italic ? italicFont : plainFont;
}

int fontIndex(int bit)
{
    switch (bit) {
    case boldFont: return 1;
    case italicFont: return 2;
    case boldItalicFont: return 3;
    default: return 0;
    }
}

// Whether the cell's font shows the text as it is, in one run, with nothing
// that the document would change (breaks, reserved characters) or draw from
// another font.
bool plainLatin(const QString &text)
{
    if (text.size() > longestMeasuredCell)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x250)
            return false;
    }
    return true;
}

QTextTable *firstTable(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

} // namespace

struct TableObject::Piece {
    QList<QStringList> rows;
    qsizetype columns = 1;
    // The table's first piece: its first row is the header.
    bool header = false;
    // Per row: the fonts of its cells' text, as bits, whether a cell is
    // empty, and the width of its widest cell in one line; known for the
    // rows looked at, the first `looked`.
    qsizetype looked = 0;
    bool oneLine = true;
    qreal widest = 0;
    QList<int> rowFonts;
    QList<bool> rowEmpty;
    QList<qreal> rowWidest;
    bool lookedAll() const { return !oneLine || looked >= rows.size(); }
    // The height at the width it was last measured at.
    qreal measuredWidth = -1;
    qreal height = 0;
};

struct TableObject::Fonts {
    std::array<QFont, 4> fonts;
    std::array<QFontMetricsF, 4> metrics;
    qreal below = 0;
    // The widths of texts measured, per font, for the first pieces of the
    // tables that end a reply while it streams: such a piece is made again
    // at every step, and the tables of a reply repeat their cells' texts
    // (numbers, units, words). Forgotten past a few thousand. (A long text
    // built in slices measures as it did: a slice that looks at its pieces
    // faster takes in more of them, and its layout takes longer.)
    std::array<QHash<QString, qreal>, 4> widths;
    qreal width(int font, const QString &text)
    {
        QHash<QString, qreal> &known = widths[size_t(font)];
        const auto found = known.constFind(text);
        if (found != known.constEnd())
            return *found;
        if (known.size() >= 4096)
            known.clear();
        return *known.insert(text, metrics[size_t(font)].horizontalAdvance(text));
    }
    explicit Fonts(const QFont &cell, qreal below)
        : fonts{cell, cell, cell, cell},
          metrics{QFontMetricsF(cell), QFontMetricsF(cell), QFontMetricsF(cell), QFontMetricsF(cell)}, below(below)
    {
        // As the message makes them from the cell's format.
        fonts[1].setWeight(QFont::Weight(700));
        fonts[2].setItalic(true);
        fonts[3].setWeight(QFont::Weight(700));
        fonts[3].setItalic(true);
        for (int k = 0; k < 4; ++k)
            metrics[k] = QFontMetricsF(fonts[k]);
    }
};

TableObject::TableObject(QTextDocument *document, PieceBuilder build) : _document(document), _build(std::move(build))
{
}

TableObject::~TableObject() = default;

bool TableObject::isPiece(const QTextFormat &format)
{
    return format.objectType() == objectType && format.hasProperty(pieceKeyProperty);
}

QTextCharFormat TableObject::pieceFormat(const QList<QStringList> &rows, qsizetype columns, bool header,
                                         const QTextFormat &grownFrom)
{
    auto piece = std::make_shared<Piece>();
    piece->rows = rows;
    piece->columns = columns;
    piece->header = header;
    // What was learnt of the rows that it shares with the piece it grew from stays.
    if (const Piece *before = pieceOf(grownFrom); before && before->columns == columns && before->header == header) {
        qsizetype same = 0;
        const qsizetype looked = before->oneLine ? before->looked : 0;
        while (same < looked && same < rows.size() && before->rows[same] == rows[same])
            ++same;
        piece->rowFonts = before->rowFonts.first(same);
        piece->rowEmpty = before->rowEmpty.first(same);
        piece->rowWidest = before->rowWidest.first(same);
        piece->looked = same;
    }
    const int key = _nextKey++;
    _pieces.insert(key, std::move(piece));
    QTextCharFormat format;
    format.setObjectType(objectType);
    format.setProperty(pieceKeyProperty, key);
    return format;
}

void TableObject::prepare(const QTextFormat &format)
{
    Piece *piece = pieceOf(format);
    if (!piece || piece->lookedAll())
        return;
    // The fonts are the same at any width.
    if (!_fonts)
        measures(_document && _document->textWidth() > 0 ? _document->textWidth() : 1000, piece->columns);
    if (_fonts)
        look(*piece);
    // At the width it is shown at, a piece whose lines wrap is measured by
    // a table of its own: that too counts where the building does.
    if (_document && _document->textWidth() > 0)
        pieceHeight(format.intProperty(pieceKeyProperty), *piece, _document->textWidth());
}

void TableObject::forget(const QTextFormat &format)
{
    const int key = format.intProperty(pieceKeyProperty);
    _pieces.remove(key);
    _drawn.removeIf([key](const auto &drawn) { return drawn.first == key; });
}

void TableObject::clear()
{
    _pieces.clear();
    _drawn.clear();
    // The style or the theme may have changed with the document.
    _measures.clear();
    _fonts.reset();
    _lineHeights.clear();
    _headerHeights.clear();
}

TableObject::Piece *TableObject::pieceOf(const QTextFormat &format) const
{
    return _pieces.value(format.intProperty(pieceKeyProperty)).get();
}

QList<QStringList> TableObject::rows(const QTextFormat &format) const
{
    const Piece *piece = pieceOf(format);
    return piece ? piece->rows : QList<QStringList>();
}

qsizetype TableObject::columns(const QTextFormat &format) const
{
    const Piece *piece = pieceOf(format);
    return piece ? piece->columns : 1;
}

std::unique_ptr<QTextDocument> TableObject::build(const QList<QStringList> &rows, qsizetype columns, bool header,
                                                  qreal width) const
{
    auto document = std::make_unique<InertTextDocument>();
    if (_document) {
        document->setDefaultFont(_document->defaultFont());
        document->setDefaultTextOption(_document->defaultTextOption());
    }
    _build(document.get(), rows, columns, header);
    document->setTextWidth(width);
    return document;
}

namespace {

qreal shiftOf(const QTextDocument *document) { return document->rootFrame()->frameFormat().topMargin(); }

void shift(QTextDocument *document, qreal by)
{
    QTextFrameFormat format = document->rootFrame()->frameFormat();
    if (format.topMargin() != by) {
        format.setTopMargin(by);
        document->rootFrame()->setFrameFormat(format);
    }
}

} // namespace

QTextDocument *TableObject::drawn(int key, Piece &piece, qreal width, qreal by)
{
    for (qsizetype k = 0; k < _drawn.size(); ++k) {
        if (_drawn[k].first == key && _drawn[k].second->textWidth() == width) {
            _drawn.move(k, _drawn.size() - 1);
            if (by >= 0)
                shift(_drawn.last().second.get(), by);
            return _drawn.last().second.get();
        }
    }
    std::shared_ptr<QTextDocument> document = build(piece.rows, piece.columns, piece.header, width);
    shift(document.get(), qMax<qreal>(0, by));
    if (_drawn.size() >= keptDrawings)
        _drawn.removeFirst();
    _drawn.append({key, document});
    return document.get();
}

const TableObject::Measures &TableObject::measures(qreal width, qsizetype columns)
{
    const QString key = QString::number(width) + u'/' + QString::number(columns) + u'/'
        + (_document ? _document->defaultFont().key() : QString());
    const auto known = _measures.constFind(key);
    if (known != _measures.constEnd())
        return *known;
    // A row of one short word in every cell, and a row of empty cells.
    const std::unique_ptr<QTextDocument> document
        = build({QStringList(columns, QStringLiteral("x")), QStringList()}, columns, false, width);
    Measures measures;
    const QTextTable *table = firstTable(document.get());
    if (!table || table->rows() != 2)
        return *_measures.insert(key, measures);
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QTextBlock word = table->cellAt(0, 0).firstCursorPosition().block();
    const QTextBlock empty = table->cellAt(1, 0).firstCursorPosition().block();
    measures.fit = word.layout()->lineAt(0).width();
    for (int c = 1; c < columns; ++c)
        measures.fit = qMin(measures.fit, table->cellAt(0, c).firstCursorPosition().block().layout()->lineAt(0).width());
    if (!_fonts) {
        QTextCursor inWord(word);
        inWord.movePosition(QTextCursor::NextCharacter);
        const QTextBlockFormat lines = word.blockFormat();
        _fonts = std::make_unique<Fonts>(inWord.charFormat().font(),
            lines.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? lines.lineHeight() : 0);
    }
    const qreal firstRow = layout->blockBoundingRect(empty).top() - layout->blockBoundingRect(word).top();
    measures.rowSpace = firstRow - lineHeight(plainFont);
    measures.emptyCell = document->size().height() - firstRow - measures.rowSpace;
    return *_measures.insert(key, measures);
}

qreal TableObject::lineHeight(int fonts)
{
    const auto known = _lineHeights.constFind(fonts);
    if (known != _lineHeights.constEnd())
        return *known;
    // The layout gives a line the whole pixels that its fonts' tallest
    // ascent, descent and leading take together, and the space below it.
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    for (const int bit : {plainFont, boldFont, italicFont, boldItalicFont}) {
        if (!(fonts & bit))
            continue;
        QTextLayout one(QStringLiteral("x"), _fonts->fonts[fontIndex(bit)]);
        one.beginLayout();
        QTextLine line = one.createLine();
        line.setLineWidth(1000);
        one.endLayout();
        ascent = qMax(ascent, line.ascent());
        descent = qMax(descent, line.descent());
        leading = qMax(leading, line.leading());
    }
    return *_lineHeights.insert(fonts, std::ceil(ascent + descent + leading) + _fonts->below);
}

void TableObject::look(Piece &piece)
{
    piece.rowFonts.resize(piece.rows.size());
    piece.rowEmpty.resize(piece.rows.size());
    piece.rowWidest.resize(piece.rows.size());
    // The header's height is learnt apart (see headerHeight()).
    for (qsizetype r = qMax<qsizetype>(piece.looked, piece.header ? 1 : 0); r < piece.rows.size() && piece.oneLine; ++r) {
        const QStringList &row = piece.rows[r];
        int rowFonts = 0;
        bool rowEmpty = row.size() < piece.columns;
        qreal rowWidest = 0;
        for (const QString &cell : row) {
            qreal width = 0;
            int cellFonts = 0;
            // The spans as the message puts them in: a bold span's text and
            // links in it bold, an italic span's text italic.
            const auto walk = [&](const auto &self, const QList<Span> &spans, bool bold) -> bool {
                for (const Span &span : spans) {
                    if (span.kind == Span::Kind::bold) {
                        if (!self(self, span.children, true))
                            return false;
                        continue;
                    }
                    if (span.kind == Span::Kind::code || !plainLatin(span.text))
                        return false;
                    if (span.text.isEmpty())
                        continue;
                    const int bit = fontBit(bold, span.kind == Span::Kind::italic);
                    cellFonts |= bit;
                    width += piece.header ? _fonts->width(fontIndex(bit), span.text)
                                          : _fonts->metrics[fontIndex(bit)].horizontalAdvance(span.text);
                }
                return true;
            };
            if (!walk(walk, parseInline(cell), false)) {
                piece.oneLine = false;
                break;
            }
            if (cellFonts == 0)
                rowEmpty = true;
            rowFonts |= cellFonts;
            rowWidest = qMax(rowWidest, width);
        }
        piece.rowFonts[r] = rowFonts;
        piece.rowEmpty[r] = rowEmpty;
        piece.rowWidest[r] = rowWidest;
    }
    piece.looked = piece.rows.size();
    piece.widest = piece.rowWidest.isEmpty() ? 0 : *std::max_element(piece.rowWidest.cbegin(), piece.rowWidest.cend());
}

qreal TableObject::pieceHeight(int key, Piece &piece, qreal width)
{
    if (piece.measuredWidth == width)
        return piece.height;
    const Measures &at = measures(width, piece.columns);
    if (_fonts && !piece.lookedAll())
        look(piece);
    qreal height = 0;
    if (_fonts && piece.oneLine && piece.widest <= at.fit - fitMargin) {
        // Every cell fits in one line: a row is as tall as its tallest line.
        if (piece.header && !piece.rows.isEmpty())
            height = headerHeight(piece.rows.first(), piece.columns, width);
        for (qsizetype r = piece.header ? 1 : 0; r < piece.rows.size(); ++r) {
            qreal tallest = piece.rowFonts[r] ? lineHeight(piece.rowFonts[r]) : 0;
            if (piece.rowEmpty[r])
                tallest = qMax(tallest, at.emptyCell);
            height += at.rowSpace + tallest;
        }
    } else {
        // Lines that wrap, or text that the fonts' measures do not tell:
        // the table itself measures the piece.
        const QTextDocument *table = drawn(key, piece, width);
        height = table->size().height() - shiftOf(table);
    }
    piece.measuredWidth = width;
    piece.height = height;
    return height;
}

qreal TableObject::headerHeight(const QStringList &header, qsizetype columns, qreal width)
{
    // A table's header rarely changes while its rows come in.
    const QString key = QString::number(width) + u'/' + QString::number(columns) + u'/' + header.join(u'\n');
    const auto known = _headerHeights.constFind(key);
    if (known != _headerHeights.constEnd())
        return *known;
    const std::unique_ptr<QTextDocument> table = build({header}, columns, true, width);
    return *_headerHeights.insert(key, table->size().height());
}

QSizeF TableObject::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    Piece *piece = pieceOf(format);
    const qreal width = document->textWidth();
    if (!piece || width <= 0)
        return {0, 0};
    return {width, pieceHeight(format.intProperty(pieceKeyProperty), *piece, width)};
}

void TableObject::setSelection(int start, int end, const QTextCharFormat &format)
{
    _selectionStart = start;
    _selectionEnd = end;
    _selectionFormat = format;
}

void TableObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int position,
                             const QTextFormat &format)
{
    Piece *piece = pieceOf(format);
    if (!piece || rect.width() <= 0)
        return;
    // The table is drawn from a whole pixel, and stands as far below it in
    // its own document as the piece stands below it in the message: where
    // the layout snaps its grid lines and the painter its glyphs to pixels,
    // both then do the same.
    const qreal whole = std::floor(rect.top());
    QTextDocument *table = drawn(format.intProperty(pieceKeyProperty), *piece, rect.width(), rect.top() - whole);
    painter->save();
    painter->translate(rect.left(), whole);
    QRectF shown(0, rect.top() - whole, rect.width(), rect.height());
    if (painter->hasClipping())
        shown &= painter->clipBoundingRect();
    painter->setClipRect(shown, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = shown;
    context.palette.setColor(QPalette::Text, painter->pen().color());
    const bool selected = position >= _selectionStart && position < _selectionEnd;
    if (selected) {
        // The piece is one character: selected, all of its cells are, as
        // they would be in the table it stands for.
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(table);
        selection.cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        selection.format = _selectionFormat;
        context.selections.append(selection);
    }
    table->documentLayout()->draw(painter, context);
    painter->restore();
    // When the text view draws the selection it draws each selected object
    // again on the selection's colour, and then that colour half see-through
    // over it, which would dim the selected table drawn here: the painter,
    // whose state the view keeps around each object, draws nothing more
    // of this one.
    if (selected && format.hasProperty(objectSelectionBrush))
        painter->setClipRect(QRectF(), Qt::IntersectClip);
}

QString TableObject::anchorAt(const QTextFormat &format, QPointF at)
{
    Piece *piece = pieceOf(format);
    if (!piece || !_document || _document->textWidth() <= 0)
        return {};
    const QTextDocument *table = drawn(format.intProperty(pieceKeyProperty), *piece, _document->textWidth());
    return table->documentLayout()->anchorAt(at + QPointF(0, shiftOf(table)));
}

} // namespace halvo::markdown
