#pragma once
#include <QScrollArea>

class QVBoxLayout;

namespace halvo {

// Lays `holder` out as a page's column: one column, centred (or kept to the
// left with Qt::AlignLeft), at most `maximumWidth` wide, with `margins`
// around it. Returns the column's layout.
QVBoxLayout *placeColumn(QWidget *holder, int maximumWidth, QMargins margins, Qt::Alignment alignment);

// A page's scrolling body: the page's column (see placeColumn) in an area
// that scrolls only vertically.
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollColumn(int maximumWidth, QWidget *parent = nullptr, QMargins margins = {24, 8, 24, 24},
                          Qt::Alignment alignment = Qt::AlignHCenter);

    // The column's layout: add the page's parts to it, top to bottom.
    QVBoxLayout *column() const { return _column; }
    QWidget *columnWidget() const;

private:
    QVBoxLayout *_column;
};

} // namespace halvo
