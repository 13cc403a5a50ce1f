#pragma once
#include <QScrollArea>

class QVBoxLayout;

namespace halvo {

// A page's scrolling body: one column, centred (or kept to the left with
// Qt::AlignLeft), at most `maximumWidth` wide, with the page's margins around
// it. Scrolls only vertically.
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollColumn(int maximumWidth, QWidget *parent = nullptr, QMargins margins = {24, 8, 24, 24},
                          Qt::Alignment alignment = Qt::AlignHCenter);

    // The column's layout: add the page's parts to it, top to bottom.
    QVBoxLayout *column() const { return _column; }
    QWidget *columnWidget() const { return _columnWidget; }

private:
    QWidget *_columnWidget;
    QVBoxLayout *_column;
};

} // namespace halvo
