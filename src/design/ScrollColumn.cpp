/*
 * Builds a page column of limited width and, for scrolling pages, wraps it in a scroll area. The
 * column sits in an outer row that holds the margins and absorbs spare width, while callers add
 * their content to the inner vertical layout.
 */
#include "design/ScrollColumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

QVBoxLayout *placeColumn(QWidget *holder, int maximumWidth, QMargins margins, Qt::Alignment alignment)
{
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    auto *columnWidget = new QWidget(holder);
    columnWidget->setMaximumWidth(maximumWidth);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The column takes the width first; past its maximum the two sides share
    // the rest, or the right side takes it all.
    if (alignment != Qt::AlignLeft)
        row->addStretch(0);
    // Only the column has a stretch factor, so the spacers get width once it reaches its maximum:
    // with 1000 pixels inside the margins and a maximum of 800, centring leaves 100 on each side.
    row->addWidget(columnWidget, 1);
    row->addStretch(0);
    return column;
}

ScrollColumn::ScrollColumn(int maximumWidth, QWidget *parent, QMargins margins, Qt::Alignment alignment)
    : QScrollArea(parent)
{
    // Makes the body follow the viewport's width, which the column needs to grow and shrink with
    // the page.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    _column = placeColumn(body, maximumWidth, margins, alignment);
    setWidget(body);
    viewport()->setAutoFillBackground(false);
}

QWidget *ScrollColumn::columnWidget() const
{
    return _column->parentWidget();
}

} // namespace halvo
