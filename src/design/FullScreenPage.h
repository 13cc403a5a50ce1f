#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace halvo {

// The page of an overlay that covers the whole window: a page-coloured ground
// with a 64-pixel bar at its top. The caller fills the bar's row and adds what
// goes below the bar to the column.
struct FullScreenPage {
    QWidget *page;
    QVBoxLayout *column;
    QWidget *bar;
    QHBoxLayout *barRow;
};

FullScreenPage makeFullScreenPage(QWidget *owner, int barRightMargin);

} // namespace halvo
