#include "markdown/MarkdownDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QGlyphRun>
#include <QTextLayout>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <QTextBlock>
#include <QTextTable>

namespace halvo::markdown {

namespace {

using namespace Qt::StringLiterals;

constexpr int blockGap = 8;
// The inner space of a table cell, left and right, and above and below.
constexpr qreal cellPaddingX = 8;
constexpr qreal cellPaddingY = 6;
constexpr int decorationProperty = QTextFormat::UserProperty + 1;
constexpr int gapProperty = QTextFormat::UserProperty + 2;
constexpr int belowProperty = QTextFormat::UserProperty + 3;
constexpr int continuationProperty = QTextFormat::UserProperty + 4;
constexpr int seamProperty = QTextFormat::UserProperty + 5;
// The line that holds the character of a piece of a long table.
constexpr int pieceProperty = QTextFormat::UserProperty + 6;

// From this part on a text counts as one of many lines (far more than a
// usual reply has), and for this many different texts of a line the check
// is made; past them only the texts already known go in unshaped.
constexpr qsizetype manyLinesFrom = 400;
constexpr qsizetype unshapedChecksPerDocument = 256;
constexpr qsizetype shortLine = 64;
// A run of lines of one kind and format goes in this many lines at a time.
constexpr int linesPerInsert = 128;

// One part is one line of the document: breaks inside a text become soft line
// breaks, and the characters that the document reserves for its own structure
// are shown as the replacement character. A run of characters with no place to
// break gets an invisible one after every `longestUnbroken` characters;
// `unbroken` carries the length of the run so far from one piece of a line to
// the next.
QString insertable(const QString &text, qsizetype &unbroken, qsizetype *firstBreak = nullptr)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        const char16_t u = c.unicode();
        if (u == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n')
            continue;
        if (u == u'\n' || u == u'\r' || u == 0x2029) {
            out += QChar::LineSeparator;
            unbroken = 0;
            continue;
        }
        if (c.isSpace()) {
            unbroken = 0;
        } else if (++unbroken > longestUnbroken && !c.isLowSurrogate() && !c.isMark() && u != 0x200D
            && (k == 0 || text[k - 1] != QChar(0x200D))) {
            // Past the limit the run may break before any character: the
            // layout then fills each line and goes on, where one place to
            // break every so often had it measure the rest of the run again
            // for every line it filled.
            if (firstBreak && *firstBreak < 0)
                *firstBreak = out.size();
            out += QChar(breakOpportunity);
        }
        if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC)
            out += QChar::ReplacementCharacter;
        else
            out += c;
    }
    return out;
}

QString insertable(const QString &text)
{
    qsizetype unbroken = 0;
    return insertable(text, unbroken);
}

// The lines of a code block, one line of the document each. A blank last line
// stays with the line before it: an empty line would give its formats to a
// table that follows the block.
QStringList codeLines(const QString &code)
{
    QStringList lines = code.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
        lines.last() += u'\n';
    }
    return lines;
}

QStringList monospaceFamilies()
{
    static const QStringList families{u"monospace"_s, QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    return families;
}

// A font of the style's size; sizes between whole pixels (a small heading's
// 14.5) are given in points, the only unit that takes fractions.
QFont sizedFont(const TextStyle &style)
{
    QFont font = style.font();
    if (style.size != std::floor(style.size)) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
        font.setPointSizeF(style.size * 72 / dpi);
    }
    return font;
}

QTextCharFormat charFormat(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    return format;
}

// The height that the layout gives a line in `font` before any line height of
// its own (whole pixels, where the font's metrics may have fractions).
qreal layoutLineHeight(const QFont &font)
{
    static QHash<QString, qreal> heights;
    const QString key = font.key();
    const auto known = heights.constFind(key);
    if (known != heights.constEnd())
        return *known;
    QTextLayout layout(QStringLiteral("x"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    const qreal height = line.height();
    layout.endLayout();
    heights.insert(key, height);
    return height;
}

// A line height given as a multiple of the font size: each line stands in the
// middle of its height, so half of the extra space lies above the first line
// and half below the last. The layout puts all of it after every line, the
// last included; spaceBefore() takes back what lies below the part.
void applyLineHeight(QTextBlockFormat &format, const QFont &font, qreal size, qreal multiple)
{
    if (multiple <= 0)
        return;
    const qreal extra = size * multiple - layoutLineHeight(font);
    if (extra <= 0)
        return;
    format.setLineHeight(extra, QTextBlockFormat::LineDistanceHeight);
    format.setTopMargin(format.topMargin() + extra / 2);
    format.setProperty(belowProperty, format.doubleProperty(belowProperty) + extra / 2);
}

// The space that the layout leaves after the last line of a block.
qreal spaceAfterLastLine(const QTextBlockFormat &format)
{
    return format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0;
}

// `gap`: the space between the part and the one before it, taken as its top
// margin; the part's own inner space above its lines is added to that.
QTextBlockFormat partFormat(qreal gap, Decoration decoration = Decoration::none)
{
    QTextBlockFormat format;
    format.setTopMargin(gap);
    format.setProperty(gapProperty, gap);
    if (decoration != Decoration::none)
        format.setProperty(decorationProperty, int(decoration));
    return format;
}

qreal headingSize(qint64 level)
{
    switch (level) {
    case 1: return 18;
    case 2: return 16;
    case 3: return 15;
    default: return 14.5;
    }
}

} // namespace

QVariant InertTextDocument::loadResource(int, const QUrl &) { return {}; }

Decoration decorationOf(const QTextBlock &block)
{
    return Decoration(block.blockFormat().intProperty(decorationProperty));
}

qreal paddingAbove(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.topMargin() - format.doubleProperty(gapProperty);
}

qreal paddingBelow(const QTextBlock &block) { return block.blockFormat().doubleProperty(belowProperty); }

MarkdownDocument::MarkdownDocument(QTextDocument *document) : _document(document)
{
    _document->setUndoRedoEnabled(false);
    _document->setDocumentMargin(0);
    // A piece is drawn by a table of its own, built the way this document builds its tables.
    _tablePieces = std::make_unique<TableObject>(
        document, [this](QTextDocument *into, const QList<QStringList> &rows, qsizetype columns, bool header) {
            MarkdownDocument piece(into);
            piece._piecesAsObjects = false;
            piece.setStyle(_style);
            piece.setAppLinksLive(_appLinksLive);
            Block block;
            block.kind = BlockKind::table;
            // The header's place, which gives the table its columns (a
            // first piece's header is filled up to them with empty cells).
            block.rows.reserve(rows.size() + 1);
            if (!header)
                block.rows.append(QStringList(columns, QString()));
            block.rows.append(rows);
            if (header && !block.rows.isEmpty() && block.rows.first().size() < columns)
                block.rows.first().resize(columns);
            QTextCursor edit(into);
            edit.beginEditBlock();
            // A first piece stands as a table at the start of a document.
            piece.insertTableRows(block, header ? 0 : 1, rows.size());
            edit.endEditBlock();
        });
}

MarkdownDocument::~MarkdownDocument() = default;

qreal MarkdownDocument::baseSize() const { return _style.size > 0 ? _style.size : 15; }

qreal MarkdownDocument::spaceBefore() const
{
    if (_partEnds.isEmpty())
        return 0;
    // Between two lines the layout leaves the larger of the upper one's bottom
    // margin and the lower one's top margin, not both, so no part has a bottom
    // margin: the space below the part before (a code box's padding, a line
    // height's share) goes into the top margin of the next part, less what the
    // layout already left after its last line, so that the gap stays whole.
    const QTextBlock before = _document->findBlock(_partEnds.last());
    return blockGap + paddingBelow(before) - spaceAfterLastLine(before.blockFormat());
}

qreal MarkdownDocument::spaceAtBottom() const
{
    const QTextBlock last = _document->lastBlock();
    return last.isVisible() ? paddingBelow(last) - spaceAfterLastLine(last.blockFormat()) : 0;
}

void MarkdownDocument::keepSpaceAtTop(const QTextBlockFormat &format)
{
    if (_partEnds.isEmpty())
        _spaceAtTop = format.topMargin() - format.doubleProperty(gapProperty);
}

void MarkdownDocument::placeTop()
{
    // The layout gives the first line of a document no top margin; the
    // document's own margin stands in for it. It changes only with the first
    // part, which is built again only with all the others.
    QTextFrame *root = _document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.topMargin() != _spaceAtTop) {
        format.setTopMargin(_spaceAtTop);
        root->setFrameFormat(format);
    }
}

bool continuesLine(const QTextBlock &block) { return block.blockFormat().boolProperty(continuationProperty); }

bool isTableSeam(const QTextBlock &block) { return block.blockFormat().boolProperty(seamProperty); }

namespace {

// Whether the line is the one the document keeps right after a table: the
// table's end mark stands right before it. (The document finds its tables
// only at the end of an edit, so a table added in this edit is not yet one.)
bool followsTable(QTextDocument *document, const QTextBlock &block)
{
    return block.position() > 0 && document->characterAt(block.position() - 1) == QChar(0xFDD1);
}

} // namespace

void MarkdownDocument::clearDocument()
{
    _document->clear();
    _openLine.valid = false;
    _continued = false;
    _partEnds.clear();
    _reuseLastLine = true;
    _spaceAtTop = 0;
    _lastPartial = false;
    // The theme may have changed since they were made.
    _lineFormats.clear();
    _codeFormats.clear();
    _showsUnshaped.clear();
    _lastShapingKnown = false;
    _unshapedChecks = 0;
    _pieced = false;
    _openTable = false;
    _tablePieces->clear();
}

void MarkdownDocument::rebuild(QDeadlineTimer deadline)
{
    clearDocument();
    _stream.clear();
    setContent(QString(_content), deadline);
}

void MarkdownDocument::setContent(const QString &content, QDeadlineTimer deadline)
{
    // One edit for the whole change: the document is laid out once at its
    // end, not after every inserted piece (a table would be laid out again
    // for each of its cells).
    QTextCursor edit(_document);
    edit.beginEditBlock();
    const auto done = qScopeGuard([this, &edit] {
        placeTop();
        edit.endEditBlock();
    });
    _content = content;
    if (!_markdown) {
        _rightToLeft = hasRightToLeft(content);
        followDirection();
        clearDocument();
        showPlain(content, true);
        return;
    }
    const qsizetype same = _stream.update(content);
    const QList<Block> &blocks = _stream.blocks();
    if (blocks.isEmpty()) {
        _rightToLeft = hasRightToLeft(content);
        followDirection();
        clearDocument();
        showPlain(content, false);
        return;
    }
    // The blocks before the first that may be built again were looked at
    // when they came; the last kept one may grow (code, a table).
    const qsizetype unchanged = qMin(same, _partEnds.size());
    if (unchanged == 0)
        _rightToLeft = false;
    for (qsizetype k = qMax<qsizetype>(0, unchanged - 1); k < blocks.size() && !_rightToLeft; ++k)
        _rightToLeft = hasRightToLeft(blocks[k]);
    followDirection();
    // A table with rows still to build is looked at again, like a changed one.
    // So is a table that stands as pieces while it is open: it may be closed now.
    const qsizetype kept = qMin(same, _partEnds.size() - (_lastPartial || _openTable ? 1 : 0));
    // A table goes after its line, not on a line of its own.
    const bool more = kept < blocks.size() && blocks[kept].kind != BlockKind::table;
    const bool extended = kept + 1 == _partEnds.size() && kept < blocks.size()
        && ((more && (extendCode(blocks[kept]) || extendLine(blocks[kept])))
            || (staysOpen(kept) && extendTable(blocks[kept], deadline)));
    if (!extended)
        truncateTo(kept, more);
    appendBlocks(deadline);
}

bool MarkdownDocument::buildMore(QDeadlineTimer deadline)
{
    if (complete())
        return true;
    QTextCursor edit(_document);
    edit.beginEditBlock();
    if (_lastPartial
        && !(staysOpen(_partEnds.size() - 1) && extendTable(_stream.blocks()[_partEnds.size() - 1], deadline, true)))
        truncateTo(_partEnds.size() - 1, false);
    appendBlocks(deadline);
    placeTop();
    edit.endEditBlock();
    return complete();
}

bool MarkdownDocument::setGrowing(bool growing, QDeadlineTimer deadline)
{
    _growing = growing;
    if (growing || !_openTable)
        return false;
    // The open table goes in again, as a table.
    QTextCursor edit(_document);
    edit.beginEditBlock();
    truncateTo(_partEnds.size() - 1, false);
    appendBlocks(deadline);
    placeTop();
    edit.endEditBlock();
    return true;
}

bool MarkdownDocument::hasRightToLeft(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    constexpr qsizetype stretch = 64;
    for (qsizetype start = 0; start < size; start += stretch) {
        const qsizetype end = qMin(size, start + stretch);
        // Most text has no character from U+0400 on (no script before
        // Hebrew is written from the right): such a stretch is passed over
        // in one go, without looking up each character.
        char16_t high = 0;
        for (qsizetype k = start; k < end; ++k)
            high |= units[k] & 0xFC00;
        if (high == 0)
            continue;
        for (qsizetype k = start; k < end; ++k) {
            if (units[k] < 0x0590)
                continue;
            char32_t code = units[k];
            if (QChar::isHighSurrogate(code) && k + 1 < size && QChar::isLowSurrogate(units[k + 1]))
                code = QChar::surrogateToUcs4(units[k], units[k + 1]);
            const QChar::Direction direction = QChar::direction(code);
            if (direction == QChar::DirR || direction == QChar::DirAL)
                return true;
        }
    }
    return false;
}

bool MarkdownDocument::hasRightToLeft(const Block &block)
{
    if (hasRightToLeft(block.text))
        return true;
    for (const QStringList &row : block.rows) {
        for (const QString &cell : row) {
            if (hasRightToLeft(cell))
                return true;
        }
    }
    return false;
}

void MarkdownDocument::followDirection()
{
    // Qt finds the direction of each line from its first letter of a script
    // with a direction, every time it lays the document out, over every line
    // from its last layout checkpoint on: at every step of a streamed reply,
    // tens of lines it does not lay out again. Without a letter of a
    // right-to-left script each of them comes out left to right, and the
    // document says so once for all its lines. A direction set from outside
    // stays as it is.
    QTextOption option = _document->defaultTextOption();
    const Qt::LayoutDirection wanted = _rightToLeft ? Qt::LayoutDirectionAuto : Qt::LeftToRight;
    const Qt::LayoutDirection now = option.textDirection();
    if (now == wanted || !(now == Qt::LayoutDirectionAuto || (_leftToRightSet && now == Qt::LeftToRight)))
        return;
    option.setTextDirection(wanted);
    _leftToRightSet = wanted == Qt::LeftToRight;
    // (Lays the whole document out again, at once: this comes before the
    // edit changes anything.)
    _document->setDefaultTextOption(option);
}

bool MarkdownDocument::staysOpen(qsizetype part) const
{
    return !_openTable || (_growing && part + 1 == _stream.blocks().size());
}

void MarkdownDocument::appendBlocks(QDeadlineTimer deadline)
{
    const QList<Block> &blocks = _stream.blocks();
    // At least one block goes in, so that every call gets on.
    for (qsizetype k = _partEnds.size(), first = k; k < blocks.size() && !_lastPartial; ++k) {
        if (k > first && deadline.hasExpired())
            break;
        appendBlock(blocks[k], deadline);
    }
    flushLines();
}

void MarkdownDocument::insertLines()
{
    if (_lines.text.isEmpty())
        return;
    // Each paragraph separator makes a line with the format of the line
    // before, the one the run began after.
    QTextCursor cursor(_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(_lines.text, _lines.format);
    _lines.text.resize(0);
    _lines.waiting = 0;
}

void MarkdownDocument::flushLines()
{
    insertLines();
    _lines.kind = -1;
}

void MarkdownDocument::truncateTo(qsizetype parts, bool more)
{
    if (parts == 0) {
        clearDocument();
        return;
    }
    if (parts == _partEnds.size() && !_lastPartial)
        return;
    _openLine.valid = false;
    if (parts < _partEnds.size())
        _openTable = false;
    _lastPartial = false;
    _lastBlock = _stream.blocks()[parts - 1];
    const int end = _partEnds[parts - 1];
    // (A table that follows starts right at the end of the part, with no line
    // break in between.)
    if (more && (_lastBlock.kind == BlockKind::table || _document->characterAt(end) == QChar::ParagraphSeparator)) {
        // The lines from the next part's first on go, and that line stays for
        // the part that follows: the kept parts are not touched, so they are
        // not laid out again. After a table the next part's line follows the
        // table's hidden line, unless it was a table itself.
        int from = end + 1;
        if (_lastBlock.kind == BlockKind::table) {
            QTextCursor next(_document);
            next.setPosition(qMin(end + 1, _document->characterCount() - 1));
            if (end + 1 >= _document->characterCount() || next.currentTable() || !next.block().isVisible())
                from = end;
        }
        cutFrom(from);
        _partEnds.resize(parts);
        return;
    }
    // Cutting the line break after a part can leave its line with the format
    // of the line that followed, and an empty line (a rule's) hidden like the
    // line after a table; the part's own formats and visibility go back on.
    const QTextBlock kept = _document->findBlock(_partEnds[parts - 1]);
    const QTextBlockFormat keptFormat = kept.blockFormat();
    const QTextCharFormat keptCharFormat = kept.charFormat();
    const bool keptShown = kept.isVisible();
    forgetPiecesFrom(_partEnds[parts - 1]);
    QTextCursor cursor(_document);
    cursor.setPosition(_partEnds[parts - 1]);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(keptFormat);
    cursor.setBlockCharFormat(keptCharFormat);
    QTextBlock line = cursor.block();
    line.setVisible(keptShown);
    _partEnds.resize(parts);
    _reuseLastLine = _lastBlock.kind == BlockKind::table;
    if (_reuseLastLine)
        hideBlock(_document->lastBlock());
}

void MarkdownDocument::cutFrom(int lineStart)
{
    _openLine.valid = false;
    forgetPiecesFrom(lineStart);
    QTextCursor cursor(_document);
    cursor.setPosition(lineStart);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    _reuseLastLine = true;
}

void MarkdownDocument::hideBlock(const QTextBlock &block)
{
    QTextCursor cursor(block);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    // The new format marks the line for layout at the end of the edit, by
    // when it is hidden.
    QTextBlock hidden = block;
    hidden.setVisible(false);
}

QTextCursor MarkdownDocument::beginPart(QTextBlockFormat format, const QTextCharFormat &charFormat)
{
    QTextCursor cursor(_document);
    cursor.movePosition(QTextCursor::End);
    // The layout gives a line right after a table no top margin: there the
    // table's hidden line stays in between, and the part starts on a line of
    // its own (which leaves the table alone, so it is not laid out again).
    // Cutting a table and what followed it away can leave the kept line
    // with the hidden line's state: that one is taken over and shown.
    const bool afterTable = followsTable(_document, cursor.block())
        || cursor.block().previous().blockFormat().boolProperty(pieceProperty);
    if (_reuseLastLine && (cursor.block().isVisible() || !afterTable)) {
        _reuseLastLine = false;
        cursor.setBlockFormat(format);
        if (cursor.blockCharFormat() != charFormat)
            cursor.setBlockCharFormat(charFormat);
        QTextBlock line = cursor.block();
        // Laid out again at the end of the edit, since its format changed.
        line.setVisible(true);
    } else {
        _reuseLastLine = false;
        cursor.insertBlock(format, charFormat);
    }
    return cursor;
}

void MarkdownDocument::appendBlock(const Block &block, QDeadlineTimer deadline)
{
    _openLine.valid = false;
    if (_lines.kind >= 0 && block.kind != BlockKind::code && block.kind != BlockKind::table && appendToLines(block))
        return;
    flushLines();
    const qreal gap = spaceBefore();
    QTextCursor cursor;
    switch (block.kind) {
    case BlockKind::heading:
    case BlockKind::paragraph:
    case BlockKind::bullet:
    case BlockKind::numbered:
    case BlockKind::quote: {
        const LineFormats formats = lineFormats(block);
        QTextBlockFormat format = formats.block;
        format.setTopMargin(gap + format.topMargin());
        format.setProperty(gapProperty, gap);
        const QTextCharFormat &text = formats.text;
        // An item's mark waits to go in with the text after it, as one
        // piece where that text has the mark's format.
        LineRun run;
        run.waiting = itemMark(block);
        // (A line that could not take its new text in place was parsed already.)
        QList<Span> spans = _parsed.text == block.text ? std::exchange(_parsed.spans, {}) : parseInline(block.text);
        _parsed.text.clear();
        const qsizetype part = _partEnds.size();
        const bool plain = spans.size() == 1 && spans.first().kind == Span::Kind::text;
        const QString shown = plain ? run.waiting + spans.first().text : QString();
        const QTextCharFormat &shownIn = plain ? lineFormatFor(shown, formats, part) : text;
        // In a text of many lines, a line of one format has that format
        // throughout, its end included, as the lines that follow it in one
        // run (see appendToLines) have theirs.
        const bool ofMany = plain && part >= manyLinesFrom;
        cursor = beginPart(format, ofMany ? shownIn : text);
        keepSpaceAtTop(format);
        const int lineStart = cursor.position();
        run.format = shownIn;
        insertSpans(cursor, spans, shownIn, run);
        insertWaiting(cursor, run);
        // A line that stayed one line of the document, with no break of
        // its own, may later take what its text gains at its end.
        if (!run.broken && cursor.block().position() == lineStart)
            _openLine = OpenLine{std::move(spans), shownIn, run, gap, true};
        openLinesRun(block, formats, ofMany, shown, shownIn, gap, cursor.position());
        break;
    }
    case BlockKind::code:
        insertCode(block, 0);
        _partEnds.append(_document->characterCount() - 1);
        _lastBlock = block;
        return;
    case BlockKind::rule: {
        const LineFormats &formats = lineFormats(block);
        QTextBlockFormat format = formats.block;
        format.setTopMargin(gap + format.topMargin());
        format.setProperty(gapProperty, gap);
        cursor = beginPart(format, formats.text);
        keepSpaceAtTop(format);
        // Rules that follow this one go in after it as one run.
        if (_partEnds.size() >= manyLinesFrom && gap == gapAfter(formats.block)) {
            _lines.kind = lineFormatsKey(block);
            _lines.format = formats.text;
            _lines.end = cursor.position();
        }
        break;
    }
    case BlockKind::table:
        insertTable(block, deadline);
        return;
    }
    _partEnds.append(cursor.position());
    _lastBlock = block;
}

void MarkdownDocument::openLinesRun(const Block &block, const LineFormats &formats, bool ofMany, const QString &shown,
                                    const QTextCharFormat &shownIn, qreal gap, int end)
{
    // Lines of the same kind that follow this one, with the same gap
    // before each, go in after it as one run of text.
    if (ofMany && goesInAsIs(shown) && gap == gapAfter(formats.block)) {
        _lines.kind = lineFormatsKey(block);
        _lines.format = shownIn;
        _lines.end = end;
    }
}

namespace {

// Whether text added to a line whose run so far is `run` goes in as it is:
// no line break, no place to break of the document's own, and the line
// stays one line of the document.
bool goesOnAsIs(const QList<Span> &spans, qsizetype &unbroken, qsizetype &length)
{
    for (const Span &span : spans) {
        if (span.kind == Span::Kind::bold) {
            if (!goesOnAsIs(span.children, unbroken, length))
                return false;
            continue;
        }
        length += span.text.size();
        if (length > longestLine)
            return false;
        for (const QChar c : span.text) {
            const char16_t u = c.unicode();
            if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029)
                return false;
            if (c.isSpace())
                unbroken = 0;
            else if (++unbroken > longestUnbroken)
                return false;
        }
    }
    return true;
}

} // namespace

bool MarkdownDocument::extendLine(const Block &block)
{
    if (!_openLine.valid || block.kind != _lastBlock.kind || block.number != _lastBlock.number
        || _partEnds.last() != _document->characterCount() - 1)
        return false;
    // The spans before the last stay as they were, and the last is the same
    // or plain text that grew at its end; what follows it is added.
    QList<Span> spans = parseInline(block.text);
    _parsed = {block.text, spans};
    const QList<Span> &before = _openLine.spans;
    const qsizetype last = before.size() - 1;
    if (last < 0 || spans.size() < before.size())
        return false;
    for (qsizetype k = 0; k < last; ++k) {
        if (spans[k] != before[k])
            return false;
    }
    QList<Span> added;
    if (spans[last] != before[last]) {
        if (before[last].kind != Span::Kind::text || spans[last].kind != Span::Kind::text
            || !spans[last].text.startsWith(before[last].text))
            return false;
        added.append(Span{Span::Kind::text, spans[last].text.mid(before[last].text.size()), {}, {}});
    }
    added.append(spans.mid(last + 1));
    // The line keeps the format that a new build would give it.
    const LineFormats formats = lineFormats(block);
    const qsizetype part = _partEnds.size() - 1;
    const bool plain = spans.size() == 1 && spans.first().kind == Span::Kind::text;
    const QString shown = plain ? itemMark(block) + spans.first().text : QString();
    const QTextCharFormat shownIn = plain ? lineFormatFor(shown, formats, part) : formats.text;
    LineRun run = _openLine.run;
    qsizetype unbroken = run.unbroken;
    qsizetype length = run.length;
    if (shownIn != _openLine.format || !goesOnAsIs(added, unbroken, length))
        return false;
    QTextCursor cursor(_document);
    cursor.movePosition(QTextCursor::End);
    insertSpans(cursor, added, shownIn, run);
    insertWaiting(cursor, run);
    _partEnds.last() = cursor.position();
    _lastBlock = block;
    _parsed = {};
    _openLine.spans = std::move(spans);
    _openLine.run = run;
    openLinesRun(block, formats, plain && part >= manyLinesFrom, shown, shownIn, _openLine.gap, cursor.position());
    return true;
}

int MarkdownDocument::lineFormatsKey(const Block &block)
{
    return int(block.kind) * 16 + (block.kind == BlockKind::heading ? int(std::clamp<qint64>(block.number, 0, 15)) : 0);
}

QString MarkdownDocument::itemMark(const Block &block)
{
    if (block.kind == BlockKind::bullet)
        return u"• "_s;
    if (block.kind == BlockKind::numbered)
        return QString::number(block.number) + u". "_s;
    return {};
}

qreal MarkdownDocument::gapAfter(const QTextBlockFormat &format)
{
    return blockGap + format.doubleProperty(belowProperty) - spaceAfterLastLine(format);
}

bool MarkdownDocument::appendToLines(const Block &block)
{
    if (lineFormatsKey(block) != _lines.kind)
        return false;
    QString shown;
    if (block.kind != BlockKind::rule) {
        const LineFormats &formats = lineFormats(block);
        const QList<Span> spans = parseInline(block.text);
        if (spans.size() != 1 || spans.first().kind != Span::Kind::text)
            return false;
        shown = itemMark(block) + spans.first().text;
        if (!goesInAsIs(shown) || lineFormatFor(shown, formats, _partEnds.size()) != _lines.format)
            return false;
    }
    _lines.text += QChar::ParagraphSeparator;
    _lines.text += shown;
    _lines.end += 1 + int(shown.size());
    _partEnds.append(_lines.end);
    _lastBlock = block;
    // The lines go in every so often, so that the time they take counts
    // against the deadline of the slice that builds them.
    if (++_lines.waiting >= linesPerInsert)
        insertLines();
    return true;
}

const MarkdownDocument::LineFormats &MarkdownDocument::lineFormats(const Block &block)
{
    const int key = lineFormatsKey(block);
    const auto known = _lineFormats.constFind(key);
    if (known != _lineFormats.constEnd())
        return *known;
    // What was known of shaping holds for the formats it was learnt with.
    if (_lineFormats.isEmpty()) {
        _showsUnshaped.clear();
        _lastShapingKnown = false;
        _unshapedChecks = 0;
    }
    TextStyle style = _style.withSize(baseSize());
    QColor color = currentTheme().colors.color(_style.color);
    if (block.kind == BlockKind::rule) {
        QFont font = _style.font();
        font.setPixelSize(1);
        // The layout gives a line whole pixels.
        const qreal line = std::ceil(QFontMetricsF(font).height());
        QTextBlockFormat format = partFormat(0, Decoration::rule);
        format.setTopMargin((12 - line) / 2);
        format.setProperty(belowProperty, (12 - line) / 2);
        const QTextCharFormat text = charFormat(font, color);
        return *_lineFormats.insert(key, LineFormats{format, text, text, QChar(key)});
    }
    QTextBlockFormat format = partFormat(0);
    if (block.kind == BlockKind::heading)
        style = style.withSize(headingSize(block.number)).withWeight(600);
    if (block.kind == BlockKind::quote) {
        color.setAlphaF(0.8f * color.alphaF());
        format = partFormat(0, Decoration::quoteLine);
        format.setLeftMargin(12);
    }
    const QFont font = sizedFont(style);
    applyLineHeight(format, font, style.size, style.lineHeight);
    const QTextCharFormat text = charFormat(font, color);
    QTextCharFormat unshaped = text;
    unshaped.setFontStyleStrategy(QFont::StyleStrategy(text.fontStyleStrategy() | QFont::PreferNoShaping));
    return *_lineFormats.insert(key, LineFormats{format, text, unshaped, QChar(key)});
}

namespace {

// The glyphs of `text` in one line, and where they stand.
QList<QGlyphRun> glyphsOf(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

bool sameGlyphs(const QList<QGlyphRun> &one, const QList<QGlyphRun> &other)
{
    if (one.size() != other.size())
        return false;
    for (qsizetype k = 0; k < one.size(); ++k) {
        if (one[k].glyphIndexes() != other[k].glyphIndexes() || one[k].positions() != other[k].positions())
            return false;
    }
    return true;
}

} // namespace

bool MarkdownDocument::goesInAsIs(const QString &shown)
{
    // No break, no character of the document's own, and too short to be
    // given a place to break or to go on in another line of the document.
    if (shown.isEmpty() || shown.size() > longestUnbroken)
        return false;
    for (const QChar c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029 || c.unicode() >= 0xFDD0)
            return false;
    }
    return true;
}

const QTextCharFormat &MarkdownDocument::lineFormatFor(const QString &shown, const LineFormats &formats, qsizetype part)
{
    // Breaks and the document's own characters go in changed.
    if (part < manyLinesFrom || shown.size() > shortLine || !goesInAsIs(shown))
        return formats.text;
    // The open line at the end of a growing reply changes at every step: it
    // goes in shaped rather than cost a check (two shapings) each time. Both
    // formats show the same glyphs, so only the work differs.
    if (_growing && part + 1 == _stream.blocks().size())
        return formats.text;
    // Lines of a long text often repeat the line before.
    if (_lastShapingKnown && _lastShapingKind == formats.kind && _lastShapingText == shown)
        return _lastShowsUnshaped ? formats.unshaped : formats.text;
    const QString key = formats.kind + shown;
    auto known = _showsUnshaped.constFind(key);
    if (known == _showsUnshaped.constEnd()) {
        if (_unshapedChecks >= unshapedChecksPerDocument)
            return formats.text;
        ++_unshapedChecks;
        known = _showsUnshaped.insert(
            key, sameGlyphs(glyphsOf(shown, formats.text.font()), glyphsOf(shown, formats.unshaped.font())));
    }
    _lastShapingKnown = true;
    _lastShapingKind = formats.kind;
    _lastShapingText = shown;
    _lastShowsUnshaped = *known;
    return *known ? formats.unshaped : formats.text;
}

const MarkdownDocument::CodeFormats &MarkdownDocument::codeFormats(qreal gap)
{
    const auto known = _codeFormats.constFind(gap);
    if (known != _codeFormats.constEnd())
        return *known;
    QFont font = _style.font();
    font.setFamilies(monospaceFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // The box as one line would have it; its lines share it out: the first
    // takes the space above, the last the space below.
    QTextBlockFormat box = partFormat(gap, Decoration::codeBox);
    box.setTopMargin(gap + 8);
    box.setProperty(belowProperty, 8.0);
    box.setLeftMargin(10);
    box.setRightMargin(10);
    box.setNonBreakableLines(false);
    applyLineHeight(box, font, 13, 1.4);
    QTextBlockFormat inner = box;
    inner.setTopMargin(0);
    inner.setProperty(gapProperty, 0.0);
    inner.setProperty(decorationProperty, int(Decoration::codeLine));
    return *_codeFormats.insert(gap, CodeFormats{box, inner, charFormat(font, currentTheme().colors.color(_style.color))});
}

void MarkdownDocument::insertCode(const Block &block, qsizetype fromLine)
{
    // A growing code block whose last line changed other than at its end
    // puts that line in again.
    const CodeFormats &formats = codeFormats(spaceBefore());
    const QTextBlockFormat &box = formats.box;
    const QTextBlockFormat &inner = formats.inner;
    const QTextCharFormat &text = formats.text;

    const QStringList lines = codeLines(block.text);
    if (fromLine >= lines.size())
        return;
    QTextBlockFormat format = fromLine == 0 ? box : inner;
    format.setProperty(belowProperty, fromLine + 1 == lines.size() ? box.doubleProperty(belowProperty) : 0.0);
    QTextCursor cursor = beginPart(format, text);
    if (fromLine == 0)
        keepSpaceAtTop(format);
    _lastCodeLine = cursor.position();
    cursor.insertText(insertable(lines[fromLine]), text);
    appendCodeLines(lines, fromLine + 1, formats, cursor);
}

void MarkdownDocument::appendCodeLines(const QStringList &lines, qsizetype from, const CodeFormats &formats,
                                       QTextCursor &cursor)
{
    for (qsizetype k = from; k < lines.size(); ++k) {
        QTextBlockFormat format = formats.inner;
        format.setProperty(belowProperty, k + 1 == lines.size() ? formats.box.doubleProperty(belowProperty) : 0.0);
        cursor.insertBlock(format, formats.text);
        _lastCodeLine = cursor.position();
        cursor.insertText(insertable(lines[k]), formats.text);
    }
}

// A code block that only grew keeps the lines before its last one; the last
// takes its new text in place when it only gained text at its end, else it is
// built again with what follows it.
bool MarkdownDocument::extendCode(const Block &block)
{
    if (_partEnds.isEmpty() || _lastBlock.kind != BlockKind::code || block.kind != BlockKind::code
        || !block.text.startsWith(_lastBlock.text))
        return false;
    const QStringList before = codeLines(_lastBlock.text);
    const qsizetype lastLine = before.size() - 1;
    const QStringList lines = codeLines(block.text);
    if (_partEnds.last() == _document->characterCount() - 1 && lines.size() > lastLine
        && !before.last().endsWith(u'\n') && lines[lastLine].startsWith(before.last())
        && insertable(lines[lastLine]) == lines[lastLine]) {
        // The last line only gained text at its end: the new text goes in
        // after it, and the lines that follow it after that (their formats
        // do not depend on the gap before the block).
        const QString &grown = lines[lastLine];
        const CodeFormats &formats = codeFormats(spaceBefore());
        QTextCursor cursor(_document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(grown.mid(before.last().size()), formats.text);
        if (lines.size() > lastLine + 1) {
            QTextBlockFormat format = cursor.blockFormat();
            format.setProperty(belowProperty, 0.0);
            cursor.setBlockFormat(format);
            appendCodeLines(lines, lastLine + 1, formats, cursor);
        }
    } else {
        if (lastLine == 0)
            return false;
        cutFrom(_lastCodeLine);
        insertCode(block, lastLine);
    }
    _partEnds.last() = _document->characterCount() - 1;
    _lastBlock = block;
    return true;
}

void MarkdownDocument::insertTable(const Block &block, QDeadlineTimer deadline)
{
    const qsizetype rows = qMin(block.rows.size(), _rowsPerPiece);
    _openTable = _growing && _piecesAsObjects && _partEnds.size() + 1 == _stream.blocks().size();
    QTextTable *table = nullptr;
    if (_openTable)
        insertPieceObject(block, 0, rows);
    else
        table = insertTablePiece(block, 0, rows);
    _partEnds.append(_document->lastBlock().position());
    _lastBlock = block;
    _lastBlock.rows.resize(rows);
    addTableRows(table, block, rows, deadline);
}

QTextTable *MarkdownDocument::insertTablePiece(const Block &block, qsizetype firstRow, qsizetype rows)
{
    if (firstRow > 0 && _piecesAsObjects) {
        insertPieceObject(block, firstRow, rows);
        return nullptr;
    }
    return insertTableRows(block, firstRow, rows);
}

void MarkdownDocument::insertPieceObject(const Block &block, qsizetype firstRow, qsizetype rows)
{
    QAbstractTextDocumentLayout *layout = _document->documentLayout();
    if (layout->handlerForObject(TableObject::objectType) != _tablePieces.get())
        layout->registerHandler(TableObject::objectType, _tablePieces.get());
    QTextCursor cursor(_document);
    cursor.movePosition(QTextCursor::End);
    // The hidden line after the piece before stays between the two; the
    // piece's own line copies no line break of its own, since its text ends
    // with one, as a table's does.
    QTextBlockFormat seam;
    seam.setProperty(seamProperty, true);
    QTextBlockFormat line = seam;
    line.setProperty(pieceProperty, true);
    if (firstRow > 0) {
        cursor.setBlockFormat(seam);
    } else {
        // A table's first piece stands where the table would, after the
        // part before it (or a hidden line that opens the document), the
        // space between the two above its line; its table stands the one
        // pixel above its top that the table would take.
        const qreal gap = spaceBefore();
        line.setTopMargin(gap);
        line.setProperty(gapProperty, gap);
        if (_partEnds.isEmpty())
            hideBlock(_document->firstBlock());
    }
    cursor.insertBlock(line, QTextCharFormat());
    const QTextCharFormat piece
        = _tablePieces->pieceFormat(block.rows.mid(firstRow, rows), tableColumns(block), firstRow == 0);
    _tablePieces->prepare(piece);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), piece);
    // The document ends in a hidden line after every piece, as after a table.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    hideBlock(_document->lastBlock());
    _pieced = true;
    _reuseLastLine = true;
    _lastPieceFirstRow = firstRow;
}

int MarkdownDocument::lastPieceObject() const
{
    if (_lastPieceFirstRow == 0 && !_openTable)
        return -1;
    const QTextBlock line = _document->lastBlock().previous();
    if (!line.isValid() || !line.blockFormat().boolProperty(pieceProperty))
        return -1;
    return line.position();
}

void MarkdownDocument::setPieceRows(const Block &block, qsizetype end)
{
    const int at = lastPieceObject();
    QTextCursor piece(_document);
    piece.setPosition(at);
    piece.setPosition(at + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat before = piece.charFormat();
    const QTextCharFormat rows = _tablePieces->pieceFormat(block.rows.mid(_lastPieceFirstRow, end - _lastPieceFirstRow),
                                                           tableColumns(block), _lastPieceFirstRow == 0, before);
    _tablePieces->forget(before);
    _tablePieces->prepare(rows);
    piece.setCharFormat(rows);
}

void MarkdownDocument::forgetPiecesFrom(int position)
{
    if (!_pieced)
        return;
    for (QTextBlock line = _document->findBlock(position); line.isValid(); line = line.next()) {
        if (!line.blockFormat().boolProperty(pieceProperty))
            continue;
        QTextCursor piece(_document);
        piece.setPosition(line.position() + 1);
        _tablePieces->forget(piece.charFormat());
    }
}

QString MarkdownDocument::pieceAnchorAt(const QTextFormat &format, QPointF at) const
{
    return _tablePieces->anchorAt(format, at);
}

QTextTable *MarkdownDocument::insertTableRows(const Block &block, qsizetype firstRow, qsizetype rows)
{
    const ColorScheme &colors = currentTheme().colors;
    const qsizetype columns = tableColumns(block);

    // The layout draws the collapsed 1-pixel grid in the last pixel of the
    // space before each row and column, and keeps one empty pixel above and
    // left of the table and two below and right of it; the margins take
    // those back, so the grid's outer lines are the table's edges. A piece
    // after the first stands on the grid line that ends the piece before.
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderBrush(colors.outlineVariant);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setTopMargin(firstRow == 0 ? spaceBefore() - 1 : -2);
    format.setLeftMargin(-1);
    format.setRightMargin(-2);
    format.setBottomMargin(-2);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(
        QList<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / qreal(columns))));

    const bool first = _partEnds.isEmpty();
    QTextCursor cursor(_document);
    cursor.movePosition(QTextCursor::End);
    if (firstRow > 0) {
        // The hidden line after the piece before stays between the two.
        QTextBlockFormat seam;
        seam.setProperty(seamProperty, true);
        cursor.setBlockFormat(seam);
        _pieced = true;
    }
    QTextTable *table = cursor.insertTable(int(rows), int(columns), format);
    // The document keeps a line before a table that opens it and after every
    // table; neither shows.
    if (first)
        hideBlock(_document->firstBlock());
    hideBlock(_document->lastBlock());
    _reuseLastLine = true;
    _lastPieceFirstRow = firstRow;
    for (int r = 0; r < rows; ++r)
        fillTableRow(table, block, firstRow + r, r);
    return table;
}

void MarkdownDocument::addTableRows(QTextTable *table, const Block &block, qsizetype from, QDeadlineTimer deadline)
{
    // At least one row goes in, so that every call gets on. Until the
    // document has a width, a piece's height waits for the layout, which may
    // have to lay the piece out as a table (cells that wrap): a slice then
    // puts in no more than one piece, so that its layout stays short.
    const bool measuredLater = !deadline.isForever() && _document->textWidth() <= 0;
    qsizetype row = from;
    bool pieceIn = false;
    while (row < block.rows.size() && (row == from || (!deadline.hasExpired() && !(measuredLater && pieceIn)))) {
        const qsizetype inPiece = row - _lastPieceFirstRow;
        if (inPiece < _rowsPerPiece) {
            const qsizetype rows = qMin(block.rows.size() - row, _rowsPerPiece - inPiece);
            if (table) {
                table->appendRows(int(rows));
                for (qsizetype r = 0; r < rows; ++r)
                    fillTableRow(table, block, row + r, int(inPiece + r));
            } else {
                setPieceRows(block, row + rows);
            }
            row += rows;
        } else {
            const qsizetype rows = qMin(block.rows.size() - row, _rowsPerPiece);
            table = insertTablePiece(block, row, rows);
            row += rows;
            pieceIn = true;
        }
    }
    _partEnds.last() = _document->lastBlock().position();
    _lastBlock = block;
    _lastBlock.rows.resize(row);
    _lastPartial = row < block.rows.size();
}

qsizetype MarkdownDocument::tableColumns(const Block &block)
{
    qsizetype columns = 1;
    for (const QStringList &row : block.rows)
        columns = qMax(columns, row.size());
    return columns;
}

void MarkdownDocument::fillTableRow(QTextTable *table, const Block &block, qsizetype r, int tableRow)
{
    const ColorScheme &colors = currentTheme().colors;
    const TextStyle style = _style.withSize(baseSize() - 1);
    const TextStyle cellStyle = r == 0 ? style.withWeight(600) : style;
    const QFont font = cellStyle.font();
    const QTextCharFormat text = charFormat(font, colors.color(_style.color));
    // The layout ignores the top margin of a cell's first line and puts
    // the line height's whole extra below the last, so the cell's inner
    // space above and below takes half of it each. Each cell's own half
    // pixel of the grid stands before its content, whose inner space the
    // line after it overlaps by that much.
    QTextBlockFormat lines;
    applyLineHeight(lines, font, cellStyle.size, cellStyle.lineHeight);
    const qreal extra = spaceAfterLastLine(lines);
    lines.setTopMargin(0);
    const QStringList &row = block.rows[r];
    for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(tableRow, c);
        QTextTableCellFormat cellFormat;
        cellFormat.setLeftPadding(cellPaddingX - 0.5);
        cellFormat.setRightPadding(cellPaddingX + 0.5);
        cellFormat.setTopPadding(cellPaddingY + extra / 2 - 0.5);
        cellFormat.setBottomPadding(cellPaddingY - extra / 2 + 0.5);
        if (r == 0)
            cellFormat.setBackground(colors.surfaceContainerHighest);
        cell.setFormat(cellFormat);
        // The cell's own format lives in the character format of its first
        // line, so the line keeps it and only the text gets the text's.
        QTextCursor inCell = cell.firstCursorPosition();
        inCell.setBlockFormat(lines);
        if (c < row.size())
            insertSpans(inCell, parseInline(row[c]), text);
    }
}

// A table that only gained rows, or whose last row grew, keeps the rows
// before: the new ones are added to its last piece (and pieces after it),
// and its last row is filled again. Taking the table out and putting a new
// one in would make the document look for its frames again from the start.
bool MarkdownDocument::extendTable(const Block &block, QDeadlineTimer deadline, bool known)
{
    if (_partEnds.isEmpty() || _lastBlock.kind != BlockKind::table || block.kind != BlockKind::table
        || _partEnds.last() != _document->lastBlock().position())
        return false;
    // The table ends right before the hidden line that ends the document,
    // or the character that stands for its last piece does.
    const int object = lastPieceObject();
    QTextTable *table = nullptr;
    qsizetype pieceRows = 0;
    qsizetype columns = 0;
    if (object >= 0) {
        QTextCursor piece(_document);
        piece.setPosition(object + 1);
        pieceRows = _tablePieces->rows(piece.charFormat()).size();
        columns = _tablePieces->columns(piece.charFormat());
    } else {
        QTextCursor end(_document);
        end.setPosition(_partEnds.last() - 1);
        table = end.currentTable();
        if (!table)
            return false;
        pieceRows = table->rows();
        columns = table->columns();
    }
    const QList<QStringList> &before = _lastBlock.rows;
    if (before.isEmpty() || block.rows.size() < before.size() || pieceRows != before.size() - _lastPieceFirstRow
        || tableColumns(block) != columns)
        return false;
    if (!known) {
        for (qsizetype r = 0; r + 1 < before.size(); ++r) {
            if (block.rows[r] != before[r])
                return false;
        }
    }
    const qsizetype last = before.size() - 1;
    // Rows that the last piece gains come with its last row as it is now.
    const bool pieceGains = block.rows.size() > before.size() && before.size() - _lastPieceFirstRow < _rowsPerPiece;
    if (block.rows[last] != before.last() && !table) {
        if (!pieceGains)
            setPieceRows(block, before.size());
    } else if (block.rows[last] != before.last()) {
        // The last row is emptied and filled again.
        const int tableRow = int(last - _lastPieceFirstRow);
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(tableRow, c);
            QTextCursor content = cell.firstCursorPosition();
            content.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            content.removeSelectedText();
        }
        fillTableRow(table, block, last, tableRow);
    }
    addTableRows(table, block, before.size(), deadline);
    return true;
}

void MarkdownDocument::insertSpans(QTextCursor &cursor, const QList<Span> &spans, const QTextCharFormat &format)
{
    LineRun run;
    insertSpans(cursor, spans, format, run);
    insertWaiting(cursor, run);
}

void MarkdownDocument::insertRun(QTextCursor &cursor, const QString &text, const QTextCharFormat &format, LineRun &run)
{
    if (run.unbroken > longestUnbroken && !format.isAnchor() && !run.format.isAnchor()) {
        // Deep in a run with no place to break: up to its end the text keeps
        // the run's format.
        const qsizetype kept = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }) - text.cbegin();
        if (kept > 0)
            insertShown(cursor, text.left(kept), run.format, run);
        if (kept < text.size())
            insertShown(cursor, text.mid(kept), format, run);
        return;
    }
    insertShown(cursor, text, format, run);
}

void MarkdownDocument::insertShown(QTextCursor &cursor, const QString &text, const QTextCharFormat &format, LineRun &run)
{
    qsizetype firstBreak = -1;
    const QString shown = insertable(text, run.unbroken, &firstBreak);
    // Past the limit the font's shaping rules are left out: the contextual
    // rules of a font for punctuation (brackets, arrows) take time that grows
    // faster than the run, seconds for a line of brackets. Scripts that need
    // shaping to be legible are shaped all the same.
    QTextCharFormat unshaped = format;
    if (firstBreak >= 0)
        run.broken = true;
    if (firstBreak >= 0)
        unshaped.setFontStyleStrategy(QFont::StyleStrategy(format.fontStyleStrategy() | QFont::PreferNoShaping));
    const auto put = [&](qsizetype begin, qsizetype end) {
        const qsizetype split = firstBreak < 0 ? end : qBound(begin, firstBreak, end);
        if (split > begin)
            putText(cursor, QStringView(shown).mid(begin, split - begin), format, run);
        if (end > split)
            putText(cursor, QStringView(shown).mid(split, end - split), unshaped, run);
    };
    qsizetype from = 0;
    while (run.length + shown.size() - from > longestLine) {
        // The line goes on in a new line of the document from the first place
        // to break after the limit.
        qsizetype at = from + qMax<qsizetype>(0, longestLine - run.length);
        while (at < shown.size() && !shown[at].isSpace() && shown[at] != QChar(breakOpportunity))
            ++at;
        if (at >= shown.size())
            break;
        put(from, at + 1);
        insertWaiting(cursor, run);
        QTextBlockFormat next = cursor.blockFormat();
        next.setTopMargin(0);
        next.setProperty(gapProperty, 0.0);
        next.setProperty(continuationProperty, true);
        cursor.insertBlock(next, cursor.blockCharFormat());
        _continued = true;
        run.broken = true;
        run.length = 0;
        from = at + 1;
    }
    put(from, shown.size());
    run.length += shown.size() - from;
}

void MarkdownDocument::putText(QTextCursor &cursor, QStringView text, const QTextCharFormat &format, LineRun &run)
{
    if (!run.waiting.isEmpty() && format != run.format)
        insertWaiting(cursor, run);
    run.waiting += text;
    run.format = format;
}

void MarkdownDocument::insertWaiting(QTextCursor &cursor, LineRun &run)
{
    if (run.waiting.isEmpty())
        return;
    cursor.insertText(run.waiting, run.format);
    run.waiting.resize(0);
}

void MarkdownDocument::insertSpans(QTextCursor &cursor, const QList<Span> &spans, const QTextCharFormat &format,
                                   LineRun &run)
{
    // Each kind's format is made once for all the spans of that kind: a line
    // of many marks has tens of thousands of them.
    std::optional<QTextCharFormat> bold;
    std::optional<QTextCharFormat> italic;
    std::optional<QTextCharFormat> code;
    for (const Span &span : spans) {
        switch (span.kind) {
        case Span::Kind::text: insertRun(cursor, span.text, format, run); break;
        case Span::Kind::bold:
            if (!bold) {
                bold = format;
                bold->setFontWeight(700);
            }
            insertSpans(cursor, span.children, *bold, run);
            break;
        case Span::Kind::italic:
            if (!italic) {
                italic = format;
                italic->setFontItalic(true);
            }
            insertRun(cursor, span.text, *italic, run);
            break;
        case Span::Kind::code:
            if (!code) {
                code = format;
                code->setFontFamilies(monospaceFamilies());
                code->setFontStyleHint(QFont::Monospace);
                code->setFontWeight(500);
            }
            insertRun(cursor, span.text, *code, run);
            break;
        case Span::Kind::link: {
            QTextCharFormat own = format;
            if (isWebLink(span.target) || (_appLinksLive && isAppLink(span.target))) {
                own.setForeground(currentTheme().colors.primary);
                own.setFontUnderline(true);
                own.setAnchor(true);
                own.setAnchorHref(span.target.toString(QUrl::FullyEncoded));
            }
            insertRun(cursor, span.text, own, run);
            break;
        }
        }
    }
}

namespace {

void appendSpanText(QString &out, const QList<Span> &spans)
{
    for (const Span &span : spans) {
        if (span.kind == Span::Kind::bold)
            appendSpanText(out, span.children);
        else
            out += span.text;
    }
}

// The cells of the rows from `from` on, each ended by the end of its line.
void appendRowsText(QString &out, const Block &block, qsizetype from, qsizetype columns)
{
    for (qsizetype r = from; r < block.rows.size(); ++r) {
        const QStringList &row = block.rows[r];
        for (qsizetype c = 0; c < columns; ++c) {
            if (c < row.size()) {
                QString cell;
                appendSpanText(cell, parseInline(row[c]));
                out += insertable(cell);
            }
            out += u'\n';
        }
    }
}

} // namespace

QString MarkdownDocument::pieceText(const QTextFormat &format) const
{
    Block piece;
    piece.rows = _tablePieces->rows(format);
    QString text;
    appendRowsText(text, piece, 0, _tablePieces->columns(format));
    return text;
}

QString MarkdownDocument::unbuiltText() const
{
    if (complete())
        return {};
    const QList<Block> &blocks = _stream.blocks();
    QString out;
    qsizetype next = _partEnds.size();
    // A table whose rows are not all in goes on where its document stops.
    if (_lastPartial)
        appendRowsText(out, blocks[next - 1], _lastBlock.rows.size(), tableColumns(blocks[next - 1]));
    for (; next < blocks.size(); ++next) {
        const Block &block = blocks[next];
        // Every part begins on a line of its own, a table too.
        out += u'\n';
        QString line;
        switch (block.kind) {
        case BlockKind::heading:
        case BlockKind::paragraph:
        case BlockKind::quote: appendSpanText(line, parseInline(block.text)); break;
        case BlockKind::bullet:
            line = u"• "_s;
            appendSpanText(line, parseInline(block.text));
            break;
        case BlockKind::numbered:
            line = QString::number(block.number) + u". "_s;
            appendSpanText(line, parseInline(block.text));
            break;
        case BlockKind::code: line = block.text; break;
        case BlockKind::rule: break;
        case BlockKind::table: appendRowsText(out, block, 0, tableColumns(block)); break;
        }
        out += insertable(line);
    }
    out.remove(QChar(breakOpportunity));
    return out;
}

void MarkdownDocument::showPlain(const QString &text, bool links)
{
    const TextStyle style = _style.withSize(baseSize());
    const QFont font = style.font();
    QTextBlockFormat format = partFormat(0);
    applyLineHeight(format, font, style.size, style.lineHeight);
    const QTextCharFormat plain = charFormat(font, currentTheme().colors.color(_style.color));
    QTextCursor cursor = beginPart(format, plain);
    keepSpaceAtTop(format);
    if (links) {
        insertSpans(cursor, parseInline(text, false), plain);
    } else {
        LineRun run;
        insertRun(cursor, text, plain, run);
        insertWaiting(cursor, run);
    }
}

} // namespace halvo::markdown
