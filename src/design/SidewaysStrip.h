#pragma once
#include <QMargins>

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace halvo {

// A row of chips that scrolls sideways once it is wider than its place (by a
// sideways wheel or swipe, or to the chip that takes the focus), with no
// scroll bar over the chips. The row never squeezes its chips: each keeps its
// label whole, in whatever language, and the row runs past the edge instead.
// The page's ground shows through. Add the chips (and a stretch after them)
// to `row`.
struct SidewaysStrip {
    QScrollArea *area = nullptr;
    QHBoxLayout *row = nullptr;
};
SidewaysStrip sidewaysStrip(QWidget *parent, const QString &objectName, const QMargins &margins, int spacing);

} // namespace halvo
