/*
 * Lays out rows of differing heights in a scroll area while widgets exist just for those near the
 * screen. Changes to rows, heights or offset end in relayout(), which measures the rows near the
 * offset, drops far widgets, places the rest and copies the offset to the scroll bar. _offset is
 * the leading value; a scroll by the user comes back through scrollContentsBy(). Nothing is laid
 * out before setRows() gave a source and resizeEvent() found a real width.
 */
#include "features/chat/messages/MessageColumn.h"

#include "application/rules/ChatScrolling.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace halvo {

MessageColumn::MessageColumn(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

MessageColumn::~MessageColumn() = default;

void MessageColumn::setRows(ColumnRows *rows)
{
    _rows = rows;
    std::vector<int> none(rows ? size_t(rows->rowCount()) : 0, -1);
    resetRows(none);
}

void MessageColumn::setInsets(const QMargins &insets)
{
    if (insets == _insets)
        return;
    _insets = insets;
    // The first top is the top inset, so the tops are summed again from the start; relayout()
    // notices a changed width by itself.
    _topsValidFrom = 0;
    relayout();
}

int MessageColumn::contentWidth() const { return qMax(1, viewport()->width() - _insets.left() - _insets.right()); }

// Moves old rows to their new index with widget and height. If the row at the top starts at 480
// with the offset at 500, it sits at -20; when its new top is 700, the offset becomes 720. At
// offset 0 there is no anchor, so rows added at the front come into view.
void MessageColumn::resetRows(const std::vector<int> &previous)
{
    // Keep the first row on screen where it is, wherever it moved in the list.
    int anchorOld = -1;
    int anchorScreen = 0;
    if (!_items.empty() && _offset > 0) {
        anchorOld = rowAt(_offset);
        if (anchorOld >= 0)
            anchorScreen = _tops[size_t(anchorOld)] - _offset;
    }
    std::vector<Row> old = std::move(_items);
    _items.assign(previous.size(), Row{});
    // An old row can be continued once; a second claim on it gets a fresh row, as two rows cannot
    // share a widget.
    std::vector<bool> taken(old.size(), false);
    int anchorNew = -1;
    const int width = contentWidth();
    for (size_t i = 0; i < previous.size(); ++i) {
        const int from = previous[i];
        if (from >= 0 && size_t(from) < old.size() && !taken[size_t(from)]) {
            _items[i] = std::move(old[size_t(from)]);
            taken[size_t(from)] = true;
            if (from == anchorOld)
                anchorNew = int(i);
        } else {
            _items[i].height = _rows->estimateRow(int(i), width);
        }
    }
    for (size_t i = 0; i < old.size(); ++i)
        if (!taken[i] && old[i].widget) {
            old[i].widget->hide();
            old[i].widget->deleteLater();
        }
    _topsValidFrom = 0;
    if (anchorNew >= 0) {
        ensureTops();
        _offset = _tops[size_t(anchorNew)] - anchorScreen;
    }
    relayout();
}

void MessageColumn::rowChanged(int row)
{
    if (row < 0 || size_t(row) >= _items.size())
        return;
    Row &item = _items[size_t(row)];
    if (item.widget) {
        setHeight(row, measure(row));
        item.measured = true;
    } else {
        item.measured = false;
    }
    relayout();
}

void MessageColumn::invalidateHeights()
{
    for (Row &item : _items)
        item.measured = false;
    relayout();
}

QWidget *MessageColumn::rowWidget(int row) const
{
    if (row < 0 || size_t(row) >= _items.size())
        return nullptr;
    return _items[size_t(row)].widget;
}

int MessageColumn::liveRowCount() const
{
    return int(std::count_if(_items.begin(), _items.end(), [](const Row &row) { return !row.widget.isNull(); }));
}

// Accepts the row count too, which gives the content's end before the bottom inset.
int MessageColumn::rowTop(int row)
{
    ensureTops();
    return _tops[size_t(std::clamp(row, 0, int(_items.size())))];
}

int MessageColumn::rowHeight(int row) const { return _items[size_t(row)].height; }
bool MessageColumn::rowMeasured(int row) const { return _items[size_t(row)].measured; }

int MessageColumn::contentHeight()
{
    ensureTops();
    return _tops.back() + _insets.bottom();
}

int MessageColumn::maxOffset() { return qMax(0, contentHeight() - viewport()->height()); }

void MessageColumn::ensureTops() { ensureTopsTo(int(_items.size())); }

// _topsValidFrom is the first entry that may be stale; those before it are right. With a top inset
// of 10, heights 40 and 60 and gaps of 8 the tops are 10, 58 and 126, one more than there are
// rows.
void MessageColumn::ensureTopsTo(int upTo)
{
    const size_t count = _items.size();
    if (_tops.size() != count + 1) {
        _tops.resize(count + 1);
        _topsValidFrom = 0;
    }
    upTo = std::clamp(upTo, 0, int(count));
    if (_topsValidFrom > upTo)
        return;
    if (_topsValidFrom == 0) {
        _tops[0] = _insets.top();
        _topsValidFrom = 1;
    }
    for (int i = _topsValidFrom; i <= upTo; ++i)
        _tops[size_t(i)] = _tops[size_t(i - 1)] + _items[size_t(i - 1)].height + _rows->gapAfter(i - 1);
    _topsValidFrom = qMax(_topsValidFrom, upTo + 1);
}

// Takes the row before the first top beyond y, so a gap belongs to the row above. With tops 10, 58
// and 126, y 55 gives row 0, and y 5, above the first row, is clamped to 0 as well.
int MessageColumn::rowAt(int y)
{
    if (_items.empty())
        return -1;
    ensureTops();
    auto after = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    return std::clamp(int(after - _tops.begin()) - 1, 0, int(_items.size()) - 1);
}

void MessageColumn::setHeight(int row, int height)
{
    Row &item = _items[size_t(row)];
    if (item.height == height)
        return;
    // A row wholly above the top carries the offset with it.
    ensureTopsTo(row);
    // Uses the old height, so it must come before the assignment. A row at 100 with height 50 and
    // gap 10 ends at 160; with the offset at 200, growing to 80 moves the offset to 230.
    if (_offset > 0 && _tops[size_t(row)] + item.height + _rows->gapAfter(row) <= _offset)
        _offset += height - item.height;
    item.height = height;
    _topsValidFrom = qMin(_topsValidFrom, row + 1);
}

int MessageColumn::measure(int row)
{
    Row &item = _items[size_t(row)];
    if (!item.widget) {
        item.widget = _rows->createRow(row, viewport());
        item.widget->hide();
    }
    QWidget *widget = item.widget;
    // Style sheets and fonts apply on polishing, and they change sizes.
    widget->ensurePolished();
    const int width = contentWidth();
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return qMax(0, height);
}

void MessageColumn::measureRows(int first, int last)
{
    if (!sized())
        return;
    first = qMax(0, first);
    last = qMin(last, int(_items.size()) - 1);
    for (int row = first; row <= last; ++row) {
        Row &item = _items[size_t(row)];
        if (item.measured)
            continue;
        const int height = measure(row);
        setHeight(row, height);
        _items[size_t(row)].measured = true;
    }
    relayout();
}

void MessageColumn::setOffset(int offset)
{
    _offset = offset;
    relayout();
}

bool MessageColumn::sized() const { return _sized; }

void MessageColumn::takeWidth()
{
    const int width = contentWidth();
    if (width == _width)
        return;
    _width = width;
    for (Row &item : _items)
        item.measured = false;
}

void MessageColumn::relayout()
{
    // Measuring or placing a row can send resize or scroll events back here; the flag stops a
    // layout inside a layout.
    if (_inLayout || !_rows || !sized())
        return;
    _inLayout = true;
    takeWidth();
    const int width = _width;
    const int viewHeight = viewport()->height();
    const int margin = qMax(200, viewHeight / 2);
    int first = -1;
    int last = -2;
    // Real heights differ from estimates and shift which rows fall in range, so the range is taken
    // again until a pass changes no height, six times at most. With no rows, first and last keep
    // -1 and -2 and nothing is placed.
    for (int pass = 0; pass < 6 && !_items.empty(); ++pass) {
        _offset = std::clamp(_offset, 0, maxOffset());
        first = rowAt(_offset - margin);
        last = rowAt(_offset + viewHeight + margin);
        bool changed = false;
        for (int row = first; row <= last; ++row) {
            Row &item = _items[size_t(row)];
            if (item.measured && item.widget)
                continue;
            const int height = measure(row);
            changed = changed || height != item.height;
            setHeight(row, height);
            _items[size_t(row)].measured = true;
        }
        if (!changed)
            break;
    }
    // Measuring may have shortened the content. maxOffset() also brings _tops up to date, which
    // the placing below reads directly.
    _offset = std::clamp(_offset, 0, maxOffset());
    for (size_t row = 0; row < _items.size(); ++row) {
        Row &item = _items[row];
        if (!item.widget || (int(row) >= first && int(row) <= last))
            continue;
        item.widget->hide();
        item.widget->deleteLater();
        item.widget = nullptr;
    }
    for (int row = first; row <= last && row >= 0; ++row) {
        QWidget *widget = _items[size_t(row)].widget;
        const QRect place(_insets.left(), _tops[size_t(row)] - _offset, width, _items[size_t(row)].height);
        if (widget->geometry() != place)
            widget->setGeometry(place);
        if (widget->isHidden())
            widget->show();
    }
    syncScrollBar();
    _inLayout = false;
    // Sent after _inLayout is cleared, so that a slot may scroll or change rows.
    emit moved();
}

void MessageColumn::syncScrollBar()
{
    // Range and value changes call scrollContentsBy() at once; the flag tells them from the
    // user's. The range goes first, since the bar cuts a value beyond its maximum.
    _syncing = true;
    QScrollBar *bar = verticalScrollBar();
    const int top = maxOffset();
    if (bar->maximum() != top)
        bar->setRange(0, top);
    bar->setPageStep(viewport()->height());
    if (bar->value() != _offset)
        bar->setValue(_offset);
    _syncing = false;
}

void MessageColumn::scrollContentsBy(int, int)
{
    if (_syncing || _inLayout)
        return;
    // A scroll by the user wins over a running animation; stop() before its end sends no finished
    // signal, so land() does not pull the view back.
    if (_animation)
        _animation->stop();
    setOffset(verticalScrollBar()->value());
}

void MessageColumn::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The column has its width once the list placed it and the size reached
    // the viewport (a hidden column hears of it only when shown); before that
    // its width is Qt's default for a new widget, and no row is measured at it.
    if (!_sized && testAttribute(Qt::WA_Resized)) {
        _sized = true;
        if (std::exchange(_endWanted, false))
            jumpToEnd(false);
        else
            relayout();
        return;
    }
    relayout();
}

bool MessageColumn::animating() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

// target is called at once and again on later steps, so it must not be empty, and what it captures
// has to live until the scroll ends.
void MessageColumn::scrollTo(std::function<int()> target, bool animate)
{
    if (_animation)
        _animation->stop();
    _target = std::move(target);
    const auto land = [this] {
        // Rows measured on arrival may move the target with them; follow it.
        for (int tries = 0; tries < 4; ++tries) {
            const int goal = std::clamp(_target(), 0, maxOffset());
            if (goal == _offset)
                break;
            setOffset(goal);
        }
    };
    const int distance = _target() - _offset;
    if (!animate || std::abs(distance) < 1) {
        land();
        return;
    }
    // A long way goes most of it at once: the last screen is animated.
    const int viewHeight = qMax(1, viewport()->height());
    // From offset 200 to target 5000 in a view of 600 it jumps to 4400 and animates the last 600.
    // This layout may move the target, so it is read again later.
    if (std::abs(distance) > viewHeight)
        setOffset(_target() - (distance > 0 ? viewHeight : -viewHeight));
    if (!_animation) {
        _animation = new QVariantAnimation(this);
        _animation->setDuration(chatscroll::animationMillis);
        _animation->setEasingCurve(QEasingCurve::OutCubic);
        _animation->setStartValue(0.0);
        _animation->setEndValue(1.0);
    }
    // The animation object is reused; connections of an earlier scroll would otherwise still run.
    _animation->disconnect(this);
    const int start = _offset;
    connect(_animation, &QVariantAnimation::valueChanged, this, [this, start](const QVariant &value) {
        // From start 100 to target 500, half way is 300; if the target has moved to 600 by then,
        // it is 350.
        setOffset(start + int(std::lround((_target() - start) * value.toDouble())));
    });
    connect(_animation, &QVariantAnimation::finished, this, land);
    _animation->start();
}

void MessageColumn::jumpToEnd(bool animate)
{
    if (!sized()) {
        _endWanted = true;
        return;
    }
    if (_items.empty()) {
        scrollTo([] { return 0; }, false);
        return;
    }
    // Measure the last screen exactly, so that the end lands where it is.
    takeWidth();
    // Measures upward from the last row until the view and relayout()'s margin are covered, 900
    // pixels for a view of 600. takeWidth() came first, else relayout() would see a new width and
    // mark these heights stale.
    const int viewHeight = viewport()->height() + qMax(200, viewport()->height() / 2);
    int covered = 0;
    int first = int(_items.size()) - 1;
    for (; first > 0 && covered < viewHeight; --first) {
        if (!_items[size_t(first)].measured) {
            setHeight(first, measure(first));
            _items[size_t(first)].measured = true;
        }
        covered += _items[size_t(first)].height + _rows->gapAfter(first);
    }
    // Straight to the end: a layout at the old place first would drop the
    // views just made for the last rows, only to make them again.
    if (!animate)
        _offset = maxOffset();
    relayout();
    scrollTo([this] { return maxOffset(); }, animate);
}

} // namespace halvo
