/*
 * Builds the empty frame of an overlay and hands back plain pointers into it; the bar and both
 * layouts belong to the page's object tree and go when it is deleted.
 */
#include "design/FullScreenPage.h"

#include "design/ThemedFill.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

FullScreenPage makeFullScreenPage(QWidget *owner, int barRightMargin)
{
    FullScreenPage made{};
    made.page = new ThemedFill(ColorRole::pageBackground, 0, owner);
    made.column = new QVBoxLayout(made.page);
    made.column->setContentsMargins(0, 0, 0, 0);
    made.column->setSpacing(0);
    made.bar = new QWidget(made.page);
    made.bar->setFixedHeight(64);
    made.barRow = new QHBoxLayout(made.bar);
    made.barRow->setContentsMargins(8, 0, barRightMargin, 0);
    return made;
}

} // namespace halvo
