#include "design/ScrollColumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

ScrollColumn::ScrollColumn(int maximumWidth, QWidget *parent, QMargins margins, Qt::Alignment alignment)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    _columnWidget = new QWidget(body);
    _columnWidget->setMaximumWidth(maximumWidth);
    _columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _column = new QVBoxLayout(_columnWidget);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The column takes the width first; past its maximum the two sides share
    // the rest, or the right side takes it all.
    if (alignment != Qt::AlignLeft)
        row->addStretch(0);
    row->addWidget(_columnWidget, 1);
    row->addStretch(0);
    setWidget(body);
    viewport()->setAutoFillBackground(false);
}

} // namespace halvo
