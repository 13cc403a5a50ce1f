#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextFormat>
#include <QAbstractTextDocumentLayout>

#include <functional>
#include <memory>

class QTextDocument;

#ifdef Q_MOC_RUN
// The build runs moc without the system's include paths: it learns the
// interface's name here.
Q_DECLARE_INTERFACE(QTextObjectInterface, "org.qt-project.Qt.QTextObjectInterface")
#endif

namespace halvo::markdown {

// The rows of a long table after its first piece stand in the document as
// one character per piece, measured and drawn here. Qt's own table costs the
// document a search through all of its frames for each cell, and a layout of
// each cell about twice; a piece drawn here costs a few font measurements
// per row to measure, and is built as a table of its own, apart from the
// message, only when some of it is painted or clicked. It looks like the
// table it stands for: it is drawn by that same table, in a document of its
// own, and measured the way the layout measures a table's rows.
class TableObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    // Puts a piece of a table, `rows` in `columns` columns, into an empty
    // document, as the message would: with `header`, the table's first piece,
    // whose first row is the header.
    using PieceBuilder
        = std::function<void(QTextDocument *, const QList<QStringList> &rows, qsizetype columns, bool header)>;

    TableObject(QTextDocument *document, PieceBuilder build);
    ~TableObject() override;

    // The format of a piece's character, for `rows` of a table of `columns`
    // columns; with `header`, the table's first piece, the header its first
    // row. A piece that stands for one that grew (`grownFrom`) looks only at
    // its rows that changed.
    QTextCharFormat pieceFormat(const QList<QStringList> &rows, qsizetype columns, bool header = false,
                                const QTextFormat &grownFrom = QTextFormat());
    // Looks at the piece's cells now, where the building counts the time, so
    // that the layout that follows only adds up the rows' heights.
    void prepare(const QTextFormat &format);
    // A piece that left the document: what was kept for it goes.
    void forget(const QTextFormat &format);
    void clear();
    static bool isPiece(const QTextFormat &format);
    // Its rows, and the number of columns of its table.
    QList<QStringList> rows(const QTextFormat &format) const;
    qsizetype columns(const QTextFormat &format) const;
    // The link under `at`, from the piece's top left corner.
    QString anchorAt(const QTextFormat &format, QPointF at);
    // What the document's view has selected, from `start` to `end`, and how
    // it shows selected text: a piece whose character is selected is drawn
    // with all of its cells selected.
    void setSelection(int start, int end, const QTextCharFormat &format);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    struct Piece;
    // How the table lays out a piece at a width, learnt from a table of two rows.
    struct Measures {
        // The width that a cell's line of text may take.
        qreal fit = 0;
        // A row's height less the height of its tallest cell's lines.
        qreal rowSpace = 0;
        // The height of an empty cell's line.
        qreal emptyCell = 0;
    };
    Piece *pieceOf(const QTextFormat &format) const;
    // The piece built as a table in a document of its own, at the width,
    // `by` pixels below its top (as it was last when negative); the few drawn
    // last are kept.
    QTextDocument *drawn(int key, Piece &piece, qreal width, qreal by = -1);
    std::unique_ptr<QTextDocument> build(const QList<QStringList> &rows, qsizetype columns, bool header,
                                         qreal width) const;
    // The height of the header row of a first piece, with what the table
    // has above it, learnt from a table of that row alone.
    qreal headerHeight(const QStringList &header, qsizetype columns, qreal width);
    const Measures &measures(qreal width, qsizetype columns);
    // Looks at each row's cells once: which fonts their text uses, and how
    // wide the widest is when all fit in one line.
    void look(Piece &piece);
    // The height of a line of a cell whose text uses the fonts of `fonts` (bits).
    qreal lineHeight(int fonts);
    qreal pieceHeight(int key, Piece &piece, qreal width);

    QPointer<QTextDocument> _document;
    PieceBuilder _build;
    QHash<int, std::shared_ptr<Piece>> _pieces;
    int _nextKey = 1;
    // The pieces most recently drawn, newest last.
    QList<std::pair<int, std::shared_ptr<QTextDocument>>> _drawn;
    QHash<QString, Measures> _measures;
    // What a cell's text is shown in, and the space below each of its lines.
    struct Fonts;
    std::unique_ptr<Fonts> _fonts;
    QHash<int, qreal> _lineHeights;
    int _selectionStart = 0;
    int _selectionEnd = 0;
    QTextCharFormat _selectionFormat;
    QHash<QString, qreal> _headerHeights;
};

} // namespace halvo::markdown
