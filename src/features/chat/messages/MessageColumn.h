#pragma once
#include <QAbstractScrollArea>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace halvo {

// Where the rows of a MessageColumn come from.
class ColumnRows {
public:
    virtual ~ColumnRows() = default;
    virtual int rowCount() const = 0;
    // The widget of a row, made when the row comes near the screen.
    virtual QWidget *createRow(int row, QWidget *parent) = 0;
    // A guess of the row's height at this width, until it has been measured.
    virtual int estimateRow(int row, int width) const = 0;
    virtual int gapAfter(int row) const = 0;
};

// A scrolling column that holds widgets only for the rows on screen and a
// margin around them; every other row is a height, measured once when it was
// near the screen (and kept until its content or the width changes) or
// estimated. A row whose height changes moves only the rows after it; when it
// lies wholly above the top, the offset moves with it, so what is on screen
// stays where it is.
class MessageColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageColumn(QWidget *parent = nullptr);
    ~MessageColumn() override;

    void setRows(ColumnRows *rows);
    void setInsets(const QMargins &insets);
    QMargins insets() const { return _insets; }

    // The rows were replaced: new row i continues old row `previous[i]` (its
    // widget and measured height stay), or is new when that is -1.
    void resetRows(const std::vector<int> &previous);
    // The row's widget shows new content: measure it again, now if it is live.
    void rowChanged(int row);
    // Every height is stale (a new text size, say); they serve as estimates.
    void invalidateHeights();

    QWidget *rowWidget(int row) const;
    int liveRowCount() const;
    int rowTop(int row);
    // The row whose span holds content y.
    int rowAt(int y);
    int rowHeight(int row) const;
    bool rowMeasured(int row) const;
    int contentWidth() const;
    int contentHeight();

    int offset() const { return _offset; }
    int maxOffset();
    // Measures the rows in [first, last] (widgets made for it are dropped
    // again when off screen), keeping what is on screen in place.
    void measureRows(int first, int last);

    // Goes to an offset given by `target`, read again on every step, so that
    // a target whose rows get measured on the way is still met exactly.
    void scrollTo(std::function<int()> target, bool animate);
    // Before the column has its width, it goes to the end once it has.
    void jumpToEnd(bool animate);
    bool animating() const;
    // Whether the column has its real width yet; rows are measured only then.
    bool sized() const;

signals:
    // The offset or the content's height changed.
    void moved();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void setHeight(int row, int height);
    int measure(int row);
    void ensureTops();
    void ensureTopsTo(int upTo);
    void setOffset(int offset);
    void relayout();
    // Heights measured at another width are estimates from now on.
    void takeWidth();
    void syncScrollBar();

    ColumnRows *_rows = nullptr;
    QMargins _insets;
    struct Row {
        int height = 0;
        bool measured = false;
        QPointer<QWidget> widget;
    };
    std::vector<Row> _items;
    std::vector<int> _tops; // row tops, and the content's end last
    int _topsValidFrom = 0;
    int _offset = 0;
    int _width = -1;
    bool _inLayout = false;
    bool _sized = false;
    // The end was asked for before the column had its width.
    bool _endWanted = false;
    bool _syncing = false;
    QVariantAnimation *_animation = nullptr;
    std::function<int()> _target;
};

} // namespace halvo
