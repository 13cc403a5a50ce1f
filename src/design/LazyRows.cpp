#include "design/LazyRows.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>

namespace halvo {

namespace {

// A row may go while its own click is being handled (a folder row opens its
// folder, a tick changes the list), so it is hidden now and deleted once the
// event is done.
void drop(QWidget *row)
{
    row->hide();
    row->setObjectName(QString());
    row->deleteLater();
}

// The key a made row was made for, kept on its widget.
constexpr char keyProperty[] = "halvoLazyRowKey";

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled()
           && widget->isVisible();
}

bool within(const QWidget *row, const QWidget *widget)
{
    return widget == row || row->isAncestorOf(widget);
}

// The next (or previous) widget of `row` after `from` that Tab can reach;
// `from` null starts at the row's first (or last) one.
QWidget *tabStopInRow(QWidget *row, QWidget *from, bool next)
{
    if (!from) {
        if (next) {
            if (takesTab(row))
                return row;
            from = row;
        } else {
            // The last of the row's widgets in the focus chain.
            QWidget *last = row;
            for (QWidget *w = row->nextInFocusChain(); w != row && within(row, w); w = w->nextInFocusChain())
                last = w;
            if (takesTab(last))
                return last;
            from = last;
        }
    }
    QWidget *w = next ? from->nextInFocusChain() : from->previousInFocusChain();
    while (w && w != from && within(row, w)) {
        if (takesTab(w))
            return w;
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    }
    return nullptr;
}

// One row of a grid: its cells side by side, `gap` apart, each as wide as
// one of the grid's columns (the last row may hold fewer); or a line of a
// flow, each cell as wide as its own width, at most the line's.
class CellRow : public QWidget {
public:
    CellRow(int columns, int gap, QWidget *parent) : QWidget(parent), _columns(qMax(1, columns)), _gap(gap) {}
    QList<QWidget *> cells;
    QVector<int> widths; // a flow's
    void place()
    {
        if (!widths.isEmpty()) {
            int x = 0;
            for (qsizetype i = 0; i < cells.size() && i < widths.size(); ++i) {
                const int width = qMin(widths[i], this->width());
                cells[i]->setGeometry(x, 0, width, height());
                x += width + _gap;
            }
            return;
        }
        const int width = qMax(1, (this->width() - (_columns - 1) * _gap) / _columns);
        for (qsizetype i = 0; i < cells.size(); ++i)
            cells[i]->setGeometry(int(i) * (width + _gap), 0, width, height());
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    int _columns;
    int _gap;
};

} // namespace

LazyRows::LazyRows(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    _focusWatch = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget *, QWidget *now) { _focusChanged(now); });
}

LazyRows::~LazyRows()
{
    // The rows go after this part of the list is gone, and focus moves as
    // they go.
    disconnect(_focusWatch);
}

void LazyRows::setRows(int count, int rowHeight, Factory factory, From from)
{
    _rowHeight = qMax(1, rowHeight);
    setRows(count, Height(), std::move(factory), from);
}

void LazyRows::setRows(int count, Height height, Factory factory, From from)
{
    _cells.reset();
    _replace(count, std::move(height), std::move(factory), from);
}

void LazyRows::setCells(int count, int cellHeight, Columns columns, int gap, Factory cellFactory, From from)
{
    _cells = Cells{qMax(0, count), qMax(1, cellHeight), qMax(0, gap), std::move(columns), std::move(cellFactory), 1,
                   CellWidth(), {}, {}, -1};
    _cells->perRow = qMax(1, _cells->columns(rowWidth()));
    _setCellRows(from);
}

void LazyRows::setFlow(int count, int cellHeight, CellWidth width, int gap, Factory cellFactory, From from)
{
    _cells = Cells{qMax(0, count), qMax(1, cellHeight), qMax(0, gap), Columns(), std::move(cellFactory), 1,
                   std::move(width), {}, {}, -1};
    _flowLines();
    _setCellRows(from);
}

void LazyRows::setSideways(bool sideways)
{
    _sideways = sideways;
    _measuredAt = -1;
    _place();
}

int LazyRows::columns() const
{
    if (!_cells)
        return 1;
    if (_cells->width)
        return _cells->starts.size() > 1 ? _cells->starts[1] : _cells->count;
    return _cells->perRow;
}

bool LazyRows::_flowLines()
{
    // Measured once the list is shown, at the width it is shown at.
    if (!_cells || !_cells->width || !isVisible())
        return false;
    Cells &cells = *_cells;
    if (cells.widths.size() != cells.count) {
        cells.widths.resize(cells.count);
        for (int cell = 0; cell < cells.count; ++cell)
            cells.widths[cell] = qMax(1, cells.width(cell));
        cells.flowWidth = -1;
    }
    const int width = rowWidth();
    if (cells.flowWidth == width)
        return false;
    cells.flowWidth = width;
    // Like words: a cell goes on the line while it fits, and a cell wider
    // than a line has one of its own.
    QVector<int> starts;
    int x = 0;
    for (int cell = 0; cell < cells.count; ++cell) {
        const int cellWidth = qMin(cells.widths[cell], width);
        if (cell == 0 || (x > 0 && x + cellWidth > width)) {
            starts << cell;
            x = 0;
        }
        x += cellWidth + cells.gap;
    }
    if (starts == cells.starts)
        return false;
    cells.starts = std::move(starts);
    return true;
}

int LazyRows::_firstCell(int row) const
{
    if (_cells->width)
        return _cells->starts.value(row, _cells->count);
    return row * _cells->perRow;
}

int LazyRows::_cellRow(int cell) const
{
    if (_cells->width)
        return int(std::upper_bound(_cells->starts.cbegin(), _cells->starts.cend(), cell) - _cells->starts.cbegin())
               - 1;
    return cell / _cells->perRow;
}

void LazyRows::_setCellRows(From from)
{
    // With keys, the made cells wait to be placed again in the new rows; a
    // cell holding the keyboard focus hands it to the list first.
    if (QWidget *focus = QApplication::focusWidget(); focus && viewport()->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    if (_key) {
        for (QWidget *row : std::as_const(_live)) {
            auto *cells = static_cast<CellRow *>(row);
            for (QWidget *cell : std::as_const(cells->cells)) {
                const QString key = cell->property(keyProperty).toString();
                if (_reusable.contains(key)) {
                    drop(cell);
                    continue;
                }
                cell->hide();
                cell->setParent(viewport());
                _reusable.insert(key, cell);
            }
            cells->cells.clear();
        }
    }
    const int perRow = _cells->perRow;
    _rowHeight = _cells->height;
    const int rows = _cells->width ? int(_cells->starts.size()) : (_cells->count + perRow - 1) / perRow;
    _replace(rows, Height(),
             [this](int row, QWidget *parent) { return _makeCellRow(row, parent); }, from);
}

QWidget *LazyRows::_makeCellRow(int row, QWidget *parent)
{
    auto *made = new CellRow(_cells->perRow, _cells->gap, parent);
    const int first = _firstCell(row);
    const int end = qMin(_cells->count, _cells->width ? _firstCell(row + 1) : first + _cells->perRow);
    for (int cell = first; cell < end; ++cell) {
        QWidget *widget = nullptr;
        QString key;
        if (_key) {
            key = _key(cell);
            widget = _reusable.take(key);
            if (widget)
                widget->setParent(made);
        }
        if (!widget)
            widget = _cells->factory(cell, made);
        if (!widget)
            continue;
        if (_key)
            widget->setProperty(keyProperty, key);
        made->cells << widget;
        if (_cells->width)
            made->widths << _cells->widths.value(cell, 1);
        widget->show();
    }
    return made;
}

QWidget *LazyRows::cellWidget(int cell) const
{
    if (!_cells)
        return rowWidget(cell);
    if (cell < 0 || cell >= _cells->count)
        return nullptr;
    const int index = _cellRow(cell);
    const auto *row = static_cast<const CellRow *>(_live.value(index));
    return row ? row->cells.value(cell - _firstCell(index)) : nullptr;
}

void LazyRows::_replace(int count, Height height, Factory factory, From from)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && !viewport()->isAncestorOf(focus))
        focus = nullptr;
    // A row that goes hands the focus to the list first: hiding the focused
    // widget would move the focus on through rows being replaced.
    if (focus && (!_key || _cells)) {
        setFocus(Qt::OtherFocusReason);
        focus = nullptr;
    }
    // With keys the made rows wait to be placed again; without, they go.
    QString focusKey;
    bool focusInRow = false;
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        if (_key && !_cells) {
            const QString key = it.value()->property(keyProperty).toString();
            if (focus && within(it.value(), focus)) {
                focusKey = key;
                focusInRow = true;
            }
            // Two rows of one key: only one can be placed again.
            if (_reusable.contains(key))
                drop(it.value());
            else
                _reusable.insert(key, it.value());
        } else {
            drop(it.value());
        }
    }
    _live.clear();
    _focusRow = -1;
    _count = qMax(0, count);
    _height = std::move(height);
    _measuredAt = -1;
    _factory = std::move(factory);
    // The row holding the keyboard focus stays made where it went; if it
    // went away, the list keeps the focus.
    int focusRow = -1;
    if (focusInRow)
        for (int row = 0; row < _count && focusRow < 0; ++row)
            if (_key(row) == focusKey)
                focusRow = row;
    if (focusRow >= 0) {
        QWidget *widget = _reusable.take(focusKey);
        widget->setProperty(keyProperty, focusKey);
        _live.insert(focusRow, widget);
        _focusRow = focusRow;
    } else if (focus) {
        setFocus(Qt::OtherFocusReason);
    }
    if (from == From::top) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
    _place();
    // What is not listed again, or not in view, goes.
    for (QWidget *widget : std::as_const(_reusable))
        drop(widget);
    _reusable.clear();
}

void LazyRows::setKeys(Key key)
{
    _key = std::move(key);
}

QWidget *LazyRows::_make(int row)
{
    if (!_key || _cells)
        return _factory(row, viewport());
    const QString key = _key(row);
    QWidget *widget = _reusable.take(key);
    if (!widget)
        widget = _factory(row, viewport());
    if (widget)
        widget->setProperty(keyProperty, key);
    return widget;
}

void LazyRows::setContentWidth(int width)
{
    _contentWidth = qMax(0, width);
    _place();
}

void LazyRows::setSpacing(int spacing)
{
    _spacing = qMax(0, spacing);
    _measuredAt = -1;
    _place();
}

void LazyRows::setMargins(const QMargins &margins)
{
    _margins = margins;
    _measuredAt = -1;
    _place();
}

void LazyRows::remeasure(int row)
{
    if (row < 0 || row >= _count || !_height)
        return;
    if (_measuredAt < 0) {
        _place();
        return;
    }
    QWidget *widget = _live.value(row);
    const int made = widget ? _madeExtent(widget, _measuredAt) : -1;
    const int height = qMax(1, made >= 0 ? made : _height(row, _measuredAt));
    const int change = height - _heights[row];
    if (change == 0)
        return;
    _heights[row] = height;
    for (int i = row + 1; i < _count; ++i)
        _tops[i] += change;
    _place();
}

void LazyRows::remake(int row)
{
    QWidget *widget = _live.take(row);
    if (!widget)
        return;
    const bool hadFocus = QApplication::focusWidget() && within(widget, QApplication::focusWidget());
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    drop(widget);
    if (row == _focusRow)
        _focusRow = -1;
    _place();
    if (hadFocus)
        if (QWidget *made = _live.value(row))
            if (QWidget *stop = tabStopInRow(made, nullptr, true))
                stop->setFocus(Qt::OtherFocusReason);
}

int LazyRows::rowHeight(int row) const
{
    if (!_height)
        return _rowHeight;
    if (row < 0 || row >= _heights.size())
        return 0;
    return _heights[row];
}

int LazyRows::rowTop(int row) const
{
    return int(qMin<qint64>(INT_MAX, _top(row)));
}

int LazyRows::rowWidth() const
{
    if (_sideways)
        return qMax(1, viewport()->height() - _margins.top() - _margins.bottom());
    return qMax(1, qMax(viewport()->width(), _contentWidth) - _margins.left() - _margins.right());
}

QScrollBar *LazyRows::_mainBar() const
{
    return _sideways ? horizontalScrollBar() : verticalScrollBar();
}

int LazyRows::_viewLength() const
{
    return _sideways ? viewport()->width() : viewport()->height();
}

int LazyRows::_startMargin() const
{
    return _sideways ? _margins.left() : _margins.top();
}

int LazyRows::_endMargin() const
{
    return _sideways ? _margins.right() : _margins.bottom();
}

int LazyRows::_madeExtent(QWidget *widget, int crossSize) const
{
    if (_sideways) {
        // Its style may set its font and padding: the width it asks for once styled.
        widget->ensurePolished();
        return widget->sizeHint().width();
    }
    return widget->hasHeightForWidth() ? widget->heightForWidth(crossSize) : -1;
}

int LazyRows::rowOf(const QWidget *widget) const
{
    while (widget && widget->parentWidget() != viewport())
        widget = widget->parentWidget();
    if (!widget)
        return -1;
    for (auto it = _live.cbegin(); it != _live.cend(); ++it)
        if (it.value() == widget)
            return it.key();
    return -1;
}

void LazyRows::scrollToRow(int row)
{
    if (row < 0 || row >= _count)
        return;
    _place();
    const qint64 top = _top(row);
    const int height = rowHeight(row);
    QScrollBar *bar = _mainBar();
    const int view = _viewLength();
    if (top < bar->value() || height > view)
        bar->setValue(int(qMin<qint64>(INT_MAX, top)));
    else if (top + height > bar->value() + view)
        bar->setValue(int(qMin<qint64>(INT_MAX, top + height - view)));
    _place();
}

void LazyRows::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (_placing)
        _resizedWhilePlacing = true;
    _place();
}

void LazyRows::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    _place();
}

void LazyRows::scrollContentsBy(int, int)
{
    _place();
}

bool LazyRows::viewportEvent(QEvent *event)
{
    // The rows are widgets of their own; the viewport has nothing to paint.
    if (event->type() == QEvent::Paint)
        return true;
    // Sideways, a made row that asks for another width (its style or font
    // changed) is measured again, and the rows after it move.
    if (event->type() == QEvent::LayoutRequest && _sideways && _height) {
        _remeasureLive = true;
        _place();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool LazyRows::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    int row = rowOf(focus);
    QWidget *stop = nullptr;
    if (row >= 0) {
        stop = tabStopInRow(_live.value(row), focus, next);
    } else if (focus == this && next && _count > 0) {
        // Into the list: its first row in view.
        row = _rowAt(_mainBar()->value()) - 1;
    }
    if (!stop && (row >= 0 || focus == this)) {
        // On to the next row that has something to focus; a row with nothing
        // to focus means its neighbours have nothing either.
        const int target = row + (next ? 1 : -1);
        if (target >= 0 && target < _count) {
            scrollToRow(target);
            if (QWidget *made = _live.value(target))
                stop = tabStopInRow(made, nullptr, next);
        }
    }
    if (stop) {
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        scrollToRow(rowOf(stop));
        return true;
    }
    if (row >= 0 && !next) {
        // Back out of the list's first row: the list itself.
        setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (row >= 0 || focus == this) {
        // Out of the list: the first widget after (or before) the list that
        // is not one of its rows; rows made later stand elsewhere in the chain.
        QWidget *w = this;
        for (int guard = 0; guard < 10000; ++guard) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == this)
                break;
            if (w != this && !isAncestorOf(w) && takesTab(w) && w->window() == window()) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void LazyRows::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Tab into the list goes on to its first row in view, Backtab to its last.
    const bool forward = event->reason() == Qt::TabFocusReason;
    if ((!forward && event->reason() != Qt::BacktabFocusReason) || _count == 0)
        return;
    const int offset = _mainBar()->value();
    const int row = forward ? _rowAt(offset) : _rowAt(qint64(offset) + _viewLength() - 1);
    scrollToRow(row);
    if (QWidget *made = _live.value(row))
        if (QWidget *stop = tabStopInRow(made, nullptr, forward))
            stop->setFocus(event->reason());
}

void LazyRows::_measure()
{
    const int width = rowWidth();
    if (!_height || _measuredAt == width)
        return;
    if (!isVisible()) {
        // A list not on screen yet has no width of its own: thousands of
        // rows would be measured for nothing. They are once it shows.
        _measuredAt = -1;
        _heights.clear();
        _tops.clear();
        return;
    }
    _measuredAt = width;
    _remeasureLive = true;
    _heights.resize(_count);
    _tops.resize(_count);
    qint64 top = 0;
    for (int row = 0; row < _count; ++row) {
        _heights[row] = qMax(1, _height(row, width));
        _tops[row] = top;
        top += _heights[row] + _spacing;
    }
}

qint64 LazyRows::_top(int row) const
{
    if (!_height)
        return _startMargin() + qint64(row) * (_rowHeight + _spacing);
    if (row < 0 || row >= _tops.size())
        return _startMargin();
    return _startMargin() + _tops[row];
}

int LazyRows::_rowAt(qint64 y) const
{
    if (_count == 0)
        return 0;
    const qint64 inside = y - _startMargin();
    int row = 0;
    if (!_height) {
        row = int(std::clamp<qint64>(0, inside / (_rowHeight + _spacing), _count - 1));
    } else if (_tops.size() == _count) {
        row = int(std::upper_bound(_tops.cbegin(), _tops.cend(), inside) - _tops.cbegin()) - 1;
    }
    return qBound(0, row, _count - 1);
}

qint64 LazyRows::_total() const
{
    if (_count == 0)
        return _startMargin() + _endMargin();
    const qint64 rows = _height ? (_tops.size() == _count ? _tops.last() + _heights.last() : 0)
                                : qint64(_count) * _rowHeight + qint64(_count - 1) * _spacing;
    return _startMargin() + rows + _endMargin();
}

void LazyRows::_place()
{
    // Dropping or showing a row can move the focus, which places again.
    if (_placing)
        return;
    // A grid whose width now holds another number of cells to a row is
    // laid out in rows again (twice at most: a scroll bar that comes with
    // the new rows may take a column away again).
    // A flow is wrapped again for another width.
    for (int again = 0; again < 2 && _cells; ++again) {
        if (_cells->width) {
            if (!_flowLines())
                break;
        } else {
            const int perRow = qMax(1, _cells->columns(rowWidth()));
            if (perRow == _cells->perRow)
                break;
            _cells->perRow = perRow;
        }
        _setCellRows(From::kept);
    }
    _placing = true;
    const auto done = qScopeGuard([this] { _placing = false; });
    // The list may be resized while its rows are placed: a list kept as tall
    // as its rows grows as soon as the range does, and a scroll bar comes or
    // goes. The rows are then placed again for the new view.
    for (int round = 0; round < 4; ++round) {
        _resizedWhilePlacing = false;
        _placeRows();
        if (!_resizedWhilePlacing)
            break;
    }
}

void LazyRows::_placeRows()
{
    _measure();
    if (_height && _tops.size() != _count) {
        // Not measured (not shown): no row is made until it is.
        for (QWidget *widget : std::as_const(_live))
            drop(widget);
        _live.clear();
        return;
    }
    // Sideways, the rows run along the horizontal bar and the vertical one
    // has nothing to scroll.
    const int viewHeight = _viewLength();
    const int viewWidth = _sideways ? viewport()->height() : viewport()->width();
    QScrollBar *vertical = _mainBar();
    vertical->setPageStep(viewHeight);
    vertical->setSingleStep(_height ? 20 : _rowHeight);
    const int width = _sideways ? viewWidth : qMax(viewWidth, _contentWidth);
    QScrollBar *horizontal = _sideways ? verticalScrollBar() : horizontalScrollBar();
    horizontal->setRange(0, qMax(0, width - viewWidth));
    horizontal->setPageStep(viewWidth);
    horizontal->setSingleStep(20);

    const int left = (_sideways ? _margins.top() : _margins.left()) - horizontal->value();
    const int rowWidth = this->rowWidth();
    // A made row that knows its height for a width corrects the estimate;
    // the rows then move, so placing runs again (rarely more than twice).
    const bool startedAtEnd = vertical->value() > 0 && vertical->value() >= vertical->maximum();
    for (int pass = 0; pass < 8; ++pass) {
        // A view at the end stays at the end while the rows in it correct
        // their heights.
        const bool atEnd = pass > 0 ? vertical->value() >= vertical->maximum() : startedAtEnd;
        vertical->setRange(0, int(std::clamp<qint64>(0, _total() - viewHeight, INT_MAX)));
        if (atEnd)
            vertical->setValue(vertical->maximum());
        const int offset = vertical->value();
        const int first = _count == 0 ? 0 : _rowAt(offset);
        const int last = _count == 0 ? -1 : _rowAt(qint64(offset) + viewHeight);
        for (auto it = _live.begin(); it != _live.end();) {
            if ((it.key() < first || it.key() > last) && it.key() != _focusRow) {
                drop(it.value());
                it = _live.erase(it);
            } else {
                ++it;
            }
        }
        if (!_factory)
            return;
        auto put = [&](int row, QWidget *widget) {
            const int y = int(std::clamp<qint64>(-1000000, _top(row) - offset, 1000000));
            if (!_sideways) {
                widget->setGeometry(left, y, rowWidth, rowHeight(row));
                return;
            }
            // A row that does not grow upright keeps its height, centred.
            int height = rowWidth;
            widget->ensurePolished();
            if (!(widget->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag))
                height = qMin(rowWidth, widget->sizeHint().height());
            widget->setGeometry(y, left + (rowWidth - height) / 2, rowHeight(row), height);
        };
        bool moved = false;
        for (int row = first; row <= last; ++row) {
            QWidget *widget = _live.value(row);
            if (!widget || _remeasureLive) {
                if (!widget) {
                    widget = _make(row);
                    if (!widget)
                        continue;
                    _live.insert(row, widget);
                }
                if (const int made = _height ? _madeExtent(widget, rowWidth) : -1; made >= 0) {
                    const int change = qMax(1, made) - _heights[row];
                    if (change != 0) {
                        _heights[row] = qMax(1, _heights[row] + change);
                        for (int i = row + 1; i < _count; ++i)
                            _tops[i] += change;
                        // A row above the view grows: what is seen stays put.
                        if (_top(row) < offset) {
                            vertical->setRange(0, int(std::clamp<qint64>(0, _total() - viewHeight, INT_MAX)));
                            vertical->setValue(offset + change);
                        }
                        moved = true;
                    }
                }
            }
            put(row, widget);
            widget->show();
        }
        if (_focusRow >= 0 && (_focusRow < first || _focusRow > last))
            if (QWidget *widget = _live.value(_focusRow))
                put(_focusRow, widget);
        _remeasureLive = false;
        if (!moved)
            break;
    }
}

void LazyRows::_focusChanged(QWidget *now)
{
    const int row = now && viewport()->isAncestorOf(now) ? rowOf(now) : -1;
    const int before = _focusRow;
    _focusRow = row;
    if (_placing)
        return;
    if (row < 0) {
        // The row kept for the focus goes once it is out of view.
        if (before >= 0 && _live.contains(before))
            _place();
        return;
    }
    // Focus that lands on a row out of view (by a shortcut, or from outside
    // the list) brings it in; a click lands only on what is in view.
    const QRect shown(now->mapTo(viewport(), QPoint(0, 0)), now->size());
    if (!viewport()->rect().intersects(shown))
        scrollToRow(row);
}

} // namespace halvo
