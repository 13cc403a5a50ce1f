#include "design/SidewaysStrip.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QString>

namespace halvo {

SidewaysStrip sidewaysStrip(QWidget *parent, const QString &objectName, const QMargins &margins, int spacing)
{
    SidewaysStrip strip;
    strip.area = new QScrollArea(parent);
    strip.area->setObjectName(objectName);
    strip.area->setFrameShape(QFrame::NoFrame);
    strip.area->setWidgetResizable(true);
    strip.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(strip.area);
    // The area sizes its content down to the content's minimum, and a chip's
    // style lets it shrink below its label: the row's width is its natural one.
    content->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    strip.row = new QHBoxLayout(content);
    strip.row->setContentsMargins(margins);
    strip.row->setSpacing(spacing);
    strip.area->setWidget(content);
    // setWidget() makes the content fill its ground; the page's shows through instead.
    content->setAutoFillBackground(false);
    strip.area->viewport()->setAutoFillBackground(false);
    return strip;
}

} // namespace halvo
