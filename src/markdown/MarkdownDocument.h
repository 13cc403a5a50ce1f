#pragma once
#include "design/Theme.h"
#include "markdown/BlockStream.h"
#include "markdown/TableObject.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

namespace halvo::markdown {

// A text document that fetches nothing: no picture or style sheet, local or
// remote, is ever loaded into a message.
class InertTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// Qt's line layout takes time that grows with the square of the longest run
// of characters with no place to break in a line (200 KB without a space take
// seconds, more with many format changes in them). The document never holds a
// longer run than this, far more than any word of a normal reply: past it, an
// invisible break opportunity stands before every character of the run.
// Copying takes them out. Such a run is no prose, and past this length it
// goes on to its end in the format it has there: marks in it still go, but
// no longer change the format (every change costs the layout and the painter
// a piece of work of its own), links excepted.
inline constexpr qsizetype longestUnbroken = 500;
inline constexpr char16_t breakOpportunity = 0x200B;
// The layout's time also grows faster than the length of a line, and a
// line is painted whole even when only a screen of it shows: a longer line
// goes on in the next line of the document from a place to break after this
// many characters (a paragraph of a thousand words).
inline constexpr qsizetype longestLine = 6000;
// Whether a line of the document goes on from the one before it.
bool continuesLine(const QTextBlock &block);
// Whether a line of the document is the hidden one between two pieces of a table.
bool isTableSeam(const QTextBlock &block);

// What the painter adds to a block: a code box, a quote's line, a rule. A code
// box holds one line of the document per line of code (so that a growing code
// block lays out only its last line again): its first line is the codeBox, the
// lines after it are codeLine and belong to the same box.
enum class Decoration { none, codeBox, quoteLine, rule, codeLine };
Decoration decorationOf(const QTextBlock &block);
// The inner space of a decorated block above its first line (without the gap to the block before).
qreal paddingAbove(const QTextBlock &block);
// The inner space of a decorated block below its last line (without the gap to the block after).
qreal paddingBelow(const QTextBlock &block);

// Builds a message's blocks into a QTextDocument with QTextCursor, one part per
// block. Every text and link target goes in as plain text with its format.
// While the text grows only the parts after the unchanged blocks are rebuilt.
class MarkdownDocument {
public:
    explicit MarkdownDocument(QTextDocument *document);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    // Links to the app are live only with a handler; without one they are text.
    void setAppLinksLive(bool live) { _appLinksLive = live; }
    void setMarkdown(bool markdown) { _markdown = markdown; }
    void setStyle(const TextStyle &style)
    {
        _style = style;
        _lineFormats.clear();
        _codeFormats.clear();
    }

    // Shows `content`; with Markdown on, keeps the parts of unchanged blocks.
    // Building stops at the first block or table row past `deadline`: the
    // document then shows the text up to there, as if it ended there, and
    // buildMore() goes on from there.
    void setContent(const QString &content, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Builds everything again (after a change of style or theme).
    void rebuild(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Builds more of the text until `deadline`; true once all of it is built.
    bool buildMore(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool complete() const { return !_lastPartial && _partEnds.size() >= _stream.blocks().size(); }
    // While the text grows (a reply that streams), a table at its end gains
    // rows or text at nearly every step, and Qt lays a table out whole, each
    // cell several times, at each change: until a block follows it or the
    // text stops growing, it stands in the document as pieces, its first
    // too, drawn as it (see TableObject). Then it goes in as a table once.
    // Returns whether the document changed.
    bool setGrowing(bool growing, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // A long table goes into the document in pieces of this many rows each,
    // drawn as one: its first piece as a table (a shorter table is all of
    // it), each piece after it as one character that the document's table
    // pieces measure and draw (see TableObject). A table is laid out whole
    // whenever it changes, so a growing table lays out only its last piece again.
    static constexpr qsizetype tableRowsPerPiece = 64;
    void setTableRowsPerPiece(qsizetype rows) { _rowsPerPiece = qMax<qsizetype>(1, rows); }

    const QString &content() const { return _content; }
    // Whether some line of the text goes on in more than one line of the document.
    bool continued() const { return _continued; }
    // Whether some table of the text stands in the document in pieces.
    bool pieced() const { return _pieced; }
    const QList<Block> &blocks() const { return _stream.blocks(); }
    // What copying gives for a piece of a long table (the format of its
    // character): each cell's text and a line break, as a table copies.
    QString pieceText(const QTextFormat &format) const;
    // The link target in a piece of a long table at `at` from its top left corner.
    QString pieceAnchorAt(const QTextFormat &format, QPointF at) const;
    // What the view has selected, for the pieces of long tables to show.
    void setPieceSelection(int start, int end, const QTextCharFormat &format)
    {
        _tablePieces->setSelection(start, end, format);
    }
    // While the text is not whole in the document yet: what copying would
    // give after the end of the document for the rest, once all of it is
    // built (a line separator for each line break inside a line; empty once
    // complete). Made from the blocks, with nothing built or laid out.
    QString unbuiltText() const;

    // What the message shows below the end of the document's layout: the
    // inner space of its last part less what the layout left after its last
    // line (less than nothing after a line of text).
    qreal spaceAtBottom() const;

private:
    // The first part's inner space above its first line, kept as it is built.
    void keepSpaceAtTop(const QTextBlockFormat &format);
    void placeTop();
    qreal baseSize() const;
    // The space between the next part and the parts before it.
    qreal spaceBefore() const;
    void clearDocument();
    // Keeps the first `parts` parts; `more` when parts will follow them.
    void truncateTo(qsizetype parts, bool more);
    // Removes the lines from the one that begins at `lineStart` on, but for one
    // empty line that the next part takes over.
    void cutFrom(int lineStart);
    void appendBlock(const Block &block, QDeadlineTimer deadline);
    void appendBlocks(QDeadlineTimer deadline);
    QTextCursor beginPart(QTextBlockFormat format, const QTextCharFormat &charFormat);
    void insertSpans(QTextCursor &cursor, const QList<Span> &spans, const QTextCharFormat &format);
    // How far the line being built runs without a place to break, how long
    // it is, and the format of its last piece. That piece waits to go in
    // until text of another format follows, so that the pieces of one format
    // go in as one (each piece put in costs the document as much as a long one).
    struct LineRun {
        qsizetype unbroken = 0;
        qsizetype length = 0;
        QTextCharFormat format;
        QString waiting;
        // The line got places to break of the document's own, or went on
        // in another line of the document.
        bool broken = false;
    };
    void insertSpans(QTextCursor &cursor, const QList<Span> &spans, const QTextCharFormat &format, LineRun &run);
    void insertRun(QTextCursor &cursor, const QString &text, const QTextCharFormat &format, LineRun &run);
    void insertShown(QTextCursor &cursor, const QString &text, const QTextCharFormat &format, LineRun &run);
    static void putText(QTextCursor &cursor, QStringView text, const QTextCharFormat &format, LineRun &run);
    static void insertWaiting(QTextCursor &cursor, LineRun &run);
    // A line of text at the end that only gained text at its end (the open
    // line of a growing reply, most of its steps) keeps what it holds and
    // takes only the new text, instead of being built again.
    bool extendLine(const Block &block);
    struct LineFormats;
    void openLinesRun(const Block &block, const LineFormats &formats, bool ofMany, const QString &shown,
                      const QTextCharFormat &shownIn, qreal gap, int end);
    void insertTable(const Block &block, QDeadlineTimer deadline);
    // Puts in a piece of the table: `rows` rows from the block's row `firstRow` on.
    // A piece after the first goes in as one character, and nullptr comes back.
    QTextTable *insertTablePiece(const Block &block, qsizetype firstRow, qsizetype rows);
    // The table piece as a table, whatever rows it begins with.
    QTextTable *insertTableRows(const Block &block, qsizetype firstRow, qsizetype rows);
    void insertPieceObject(const Block &block, qsizetype firstRow, qsizetype rows);
    // The last piece, when a character stands for it: gives it the block's rows up to `end`.
    void setPieceRows(const Block &block, qsizetype end);
    // Where the character of the last piece stands, or -1 when that piece is a table.
    int lastPieceObject() const;
    // Whether the table of part `part`, the last, stands as pieces from its first row on and may stay so.
    bool staysOpen(qsizetype part) const;
    // Whether a text holds a letter of a right-to-left script (Hebrew, Arabic, …).
    static bool hasRightToLeft(QStringView text);
    static bool hasRightToLeft(const Block &block);
    // Gives the document the direction of its lines: left to right while the
    // text has no right-to-left letter, else found line by line.
    void followDirection();
    // The pieces of long tables from `position` on leave the document.
    void forgetPiecesFrom(int position);
    // Adds the block's rows from `from` on to the table's last piece, and
    // pieces after it, until the deadline.
    void addTableRows(QTextTable *table, const Block &block, qsizetype from, QDeadlineTimer deadline);
    static qsizetype tableColumns(const Block &block);
    void fillTableRow(QTextTable *table, const Block &block, qsizetype row, int tableRow);
    // `known`: the block is the one being built, only its rows are not all in yet.
    bool extendTable(const Block &block, QDeadlineTimer deadline, bool known = false);
    void insertCode(const Block &block, qsizetype fromLine);
    struct CodeFormats;
    void appendCodeLines(const QStringList &lines, qsizetype from, const CodeFormats &formats, QTextCursor &cursor);
    bool extendCode(const Block &block);
    void showPlain(const QString &text, bool links);
    void hideBlock(const QTextBlock &block);

    QTextDocument *_document;
    BlockStream _stream;
    QString _content;
    TextStyle _style;
    bool _markdown = true;
    bool _appLinksLive = false;
    // The end of each block's part in the document, in block order.
    QList<int> _partEnds;
    // The document ends in an empty, hidden line that the next part takes over
    // (after a table, which the document always follows with a line).
    bool _reuseLastLine = true;
    // The block of the last part as built, and where the line of a code
    // block's last line begins when that part is code.
    Block _lastBlock;
    int _lastCodeLine = -1;
    // When the last part is a table: the row of the block that its last
    // piece begins with, and whether rows of it are still to be built.
    qsizetype _lastPieceFirstRow = 0;
    bool _lastPartial = false;
    bool _pieced = false;
    bool _growing = false;
    // Some text in the document (or still to be built) has a right-to-left
    // letter; and whether the document's left-to-right direction was set here.
    bool _rightToLeft = false;
    bool _leftToRightSet = false;
    // The last part is a table at the end of a growing text, its first piece a character too.
    bool _openTable = false;
    qsizetype _rowsPerPiece = tableRowsPerPiece;
    qreal _spaceAtTop = 0;
    // The formats of a line of text of one kind (and heading level), with no
    // gap before it: the same for every such line of the text, and costly to
    // make (fonts, line heights). Made again with the style or the theme.
    struct LineFormats {
        QTextBlockFormat block;
        QTextCharFormat text;
        // The text's format without the font's shaping rules, and the key of its kind.
        QTextCharFormat unshaped;
        QChar kind;
    };
    QHash<int, LineFormats> _lineFormats;
    const LineFormats &lineFormats(const Block &block);
    // The formats of a code block's lines, by the gap before the block.
    struct CodeFormats {
        QTextBlockFormat box;
        QTextBlockFormat inner;
        QTextCharFormat text;
    };
    QHash<qreal, CodeFormats> _codeFormats;
    const CodeFormats &codeFormats(qreal gap);
    // A text of many lines is mostly short lines, and the font's shaping
    // rules are most of the time each of them takes: a short line of one
    // format that the font shows the same without them (no pair it kerns, no
    // contextual forms) goes in without. Known per text of a line, for
    // a number of different texts per document.
    const QTextCharFormat &lineFormatFor(const QString &shown, const LineFormats &formats, qsizetype part);
    QHash<QString, bool> _showsUnshaped;
    // The last answer, for a line that repeats the one before.
    bool _lastShapingKnown = false;
    QChar _lastShapingKind;
    QString _lastShapingText;
    bool _lastShowsUnshaped = false;
    static int lineFormatsKey(const Block &block);
    // What a list item's line begins with: its bullet or number.
    static QString itemMark(const Block &block);
    // The gap between a line of this format and the next part.
    static qreal gapAfter(const QTextBlockFormat &format);
    // Whether a line's text goes into the document as it is.
    static bool goesInAsIs(const QString &shown);
    // A text of many lines has long runs of lines of one kind and one
    // format, and each line put in on its own costs the document several
    // times what its text does: such a run waits and goes in as one text,
    // a paragraph separator before each line. `kind` is the key of the
    // lines' formats (-1: no run is open), `end` where the last line ends.
    struct LineRunAhead {
        int kind = -1;
        QTextCharFormat format;
        QString text;
        int waiting = 0;
        int end = 0;
    };
    LineRunAhead _lines;
    // A line that goes on the run that is open; false when it cannot.
    bool appendToLines(const Block &block);
    // Puts the open run's lines in; flushLines() also closes the run.
    void insertLines();
    void flushLines();
    qsizetype _unshapedChecks = 0;
    // The last part when it is one line of text that stayed one line of
    // the document: its spans, its format and its run at its end, and the
    // gap before it.
    struct OpenLine {
        QList<Span> spans;
        QTextCharFormat format;
        LineRun run;
        qreal gap = 0;
        bool valid = false;
    };
    OpenLine _openLine;
    // The spans of the last line that extendLine() parsed and could not extend.
    struct Parsed {
        QString text;
        QList<Span> spans;
    };
    Parsed _parsed;
    bool _continued = false;
    // Measures and draws the pieces of long tables after their first.
    std::unique_ptr<TableObject> _tablePieces;
    bool _piecesAsObjects = true;
};

} // namespace halvo::markdown
