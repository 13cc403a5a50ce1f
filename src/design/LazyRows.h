#pragma once
#include <QAbstractScrollArea>
#include <QHash>

#include <functional>

namespace halvo {

// A scrolling list of rows of one height that holds widgets only for the rows
// in view: a list of 10,000 tasks or a file of 100,000 lines costs what a
// screenful costs. Rows are made by the factory as they scroll into view and
// dropped once they leave it. The content can be wider than the view (long
// lines of a text file); it then scrolls sideways too.
class LazyRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(int row, QWidget *parent)>;

    explicit LazyRows(QWidget *parent = nullptr);

    // Where the view stands after setRows: at the top (another list, such as
    // another folder) or where it was (the same list after a change).
    enum class From { top, kept };

    // Replaces every row; the rows in view are made again by the new factory.
    void setRows(int count, int rowHeight, Factory factory, From from = From::top);
    // The width the rows need; 0 (the default) keeps them as wide as the view.
    void setContentWidth(int width);
    int rowCount() const { return _count; }
    int rowHeight() const { return _rowHeight; }
    // The row's widget while it is in view, else null.
    QWidget *rowWidget(int row) const { return _live.value(row); }
    int liveCount() const { return int(_live.size()); }
    // Brings the row into view.
    void scrollToRow(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void _place();

    int _count = 0;
    int _rowHeight = 1;
    int _contentWidth = 0;
    Factory _factory;
    QHash<int, QWidget *> _live;
};

} // namespace halvo
