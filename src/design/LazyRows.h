#pragma once
#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <QVector>

#include <functional>
#include <optional>

namespace halvo {

// A scrolling list that holds widgets only for the rows in view: a list of
// 10,000 tasks or a file of 100,000 lines costs what a screenful costs. Rows
// are made by the factory as they scroll into view and dropped once they
// leave it. The content can be wider than the view (long lines of a text
// file); it then scrolls sideways too.
//
// Rows are of one height, or each of its own: then a height function tells
// a row's height for a width without the row being made (estimate it from
// font metrics and the text as shown, cut to what a row shows). A made row
// whose widget has a height for its width (a layout with wrapped labels)
// corrects the estimate, kept until the width changes. Heights are asked for
// once the list is shown, at the width it is shown at: rows set while the
// page is still being built are not measured for a width they never have. A
// row that changes
// height (expanded, collapsed) calls remeasure(). Cards stand apart
// by a spacing and off the edges by margins; each row paints its own
// background. Tab moves between rows, making the next row and scrolling it
// into view, and a row holding the keyboard focus stays made while it is
// scrolled away, so focus is never lost to scrolling.
//
// With keys, replacing the rows keeps the widget of every made row whose key
// is listed again, moved to its new place (a chat moved to the top by a new
// message keeps its row); the owner keeps such a widget up to date itself.
//
// A grid is rows of cells: as many cells of one height to a row as fit the
// row's width, a row of them made as it comes into view. Keys are then the
// cells', and a kept cell may move to another row. A flow is rows of cells
// of their own widths (chips), filled left to right like words in a line and
// wrapped where the width runs out; the widths are asked for once the list
// is shown, without making the cells.
//
// Sideways, the rows stand side by side and the list scrolls across (a strip
// of chips): a row's height function then tells its width for the strip's
// inner height, and a made row corrects it by the width it asks for. A row
// that does not grow upright keeps its own height, centred in the strip.
class LazyRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(int row, QWidget *parent)>;
    // The row's height, in pixels, at this row width.
    using Height = std::function<int(int row, int width)>;
    // What tells a row from the others, whatever its place.
    using Key = std::function<QString(int row)>;
    // How many cells a row of this width holds.
    using Columns = std::function<int(int width)>;
    // A cell's width, in pixels.
    using CellWidth = std::function<int(int cell)>;

    explicit LazyRows(QWidget *parent = nullptr);
    ~LazyRows() override;

    // Where the view stands after setRows: at the top (another list, such as
    // another folder) or where it was (the same list after a change).
    enum class From { top, kept };

    // Replaces every row; the rows in view are made again by the new factory.
    void setRows(int count, int rowHeight, Factory factory, From from = From::top);
    // The same with rows of their own heights; every height is asked for once
    // here and again when the width changes.
    void setRows(int count, Height height, Factory factory, From from = From::top);
    // Replaces every row by rows of `count` cells, `cellHeight` high, `gap`
    // pixels apart across a row (the spacing apart between rows). The
    // factory makes one cell; the rows are laid out again when the width
    // holds another number of cells.
    void setCells(int count, int cellHeight, Columns columns, int gap, Factory cellFactory, From from = From::top);
    // Replaces every row by lines of `count` cells, `cellHeight` high, each
    // as wide as `width` tells (at most a line's width), `gap` pixels apart
    // across a line (the spacing apart between lines).
    void setFlow(int count, int cellHeight, CellWidth width, int gap, Factory cellFactory, From from = From::top);
    // Rows side by side, scrolling across (set before the rows).
    void setSideways(bool sideways);
    bool isSideways() const { return _sideways; }
    // Cells to a row now; 1 for a list of rows (the first line's in a flow).
    int columns() const;
    int cellCount() const { return _cells ? _cells->count : _count; }
    // The cell's widget while it is made, else null.
    QWidget *cellWidget(int cell) const;
    // Keys for the rows, asked for as rows are made and when they are
    // replaced; without (the default) setRows makes every row again.
    void setKeys(Key key);
    // The width the rows need; 0 (the default) keeps them as wide as the view.
    void setContentWidth(int width);
    // The gap between two rows and the space around all of them.
    void setSpacing(int spacing);
    void setMargins(const QMargins &margins);
    // Asks the row's height again (it was expanded or collapsed); its widget,
    // if made, stays and is resized, and the rows below move.
    void remeasure(int row);
    // Makes the row's widget again (what it shows changed).
    void remake(int row);

    int rowCount() const { return _count; }
    // The height of rows of one height (the first row's otherwise).
    int rowHeight() const { return _rowHeight; }
    int rowHeight(int row) const;
    // The row's top in the content, from its very top.
    int rowTop(int row) const;
    // The width every row is laid out at.
    int rowWidth() const;
    // The row's widget while it is made, else null.
    QWidget *rowWidget(int row) const { return _live.value(row); }
    // The row whose widget holds `widget` (or is it), else -1.
    int rowOf(const QWidget *widget) const;
    int liveCount() const { return int(_live.size()); }
    // Brings the row into view.
    void scrollToRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void _measure();
    qint64 _top(int row) const;
    int _rowAt(qint64 y) const;
    qint64 _total() const;
    void _place();
    void _placeRows();
    void _focusChanged(QWidget *now);
    QWidget *_make(int row);
    void _replace(int count, Height height, Factory factory, From from);
    void _setCellRows(From from);
    QWidget *_makeCellRow(int row, QWidget *parent);
    int _firstCell(int row) const;
    int _cellRow(int cell) const;
    bool _flowLines();
    QScrollBar *_mainBar() const;
    int _viewLength() const;
    int _startMargin() const;
    int _endMargin() const;
    int _madeExtent(QWidget *widget, int crossSize) const;

    int _count = 0;
    int _rowHeight = 1;
    int _contentWidth = 0;
    int _spacing = 0;
    QMargins _margins;
    Height _height;      // empty: every row is _rowHeight high
    int _measuredAt = -1; // the row width the heights were asked for
    QVector<int> _heights;
    QVector<qint64> _tops; // the top of each row, from the first row's top
    Factory _factory;
    Key _key;
    // Made rows (or cells) of the rows replaced, by key, waiting to be placed again.
    QHash<QString, QWidget *> _reusable;
    struct Cells {
        int count = 0;
        int height = 1;
        int gap = 0;
        Columns columns;
        Factory factory;
        int perRow = 1;
        // A flow: the cells' widths and where each line starts, for the line
        // width the lines were made at.
        CellWidth width;
        QVector<int> widths;
        QVector<int> starts;
        int flowWidth = -1;
    };
    std::optional<Cells> _cells; // set: the rows are rows of cells
    QHash<int, QWidget *> _live;
    int _focusRow = -1; // the row holding the keyboard focus, kept made
    bool _placing = false;
    bool _resizedWhilePlacing = false; // placed again for the new view
    bool _remeasureLive = false; // the made rows' heights are estimates again
    bool _sideways = false;
    QMetaObject::Connection _focusWatch;
};

} // namespace halvo
