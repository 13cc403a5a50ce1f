/*
 * Builds columns of rows with dividers, either as an outlined card or as a plain column. Both
 * groups hand their children to a DividedRows, which places them in the layout and then watches
 * them for being shown or hidden. The card is painted in two layers: its fill lies beneath the
 * rows, and a separate overlay above them draws the corners and the outline.
 */
#include "design/SurfaceGroup.h"

#include "design/CardPainter.h"
#include "design/IconView.h"
#include "design/RoundedFill.h"
#include "design/Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace halvo {

DividedRows::DividedRows(QWidget *owner, QBoxLayout *layout, int indent)
    : QObject(owner), _owner(owner), _layout(layout), _indent(indent)
{
}

void DividedRows::add(QWidget *row)
{
    // The first row gets no divider, which keeps the divider list one shorter than the row list;
    // _update() indexes by that.
    if (!_rows.isEmpty()) {
        auto *divider = new Divider(_indent, _owner);
        _dividers.append(divider);
        _layout->addWidget(divider);
    }
    row->setParent(_owner);
    _layout->addWidget(row);
    _rows.append(row);
    row->installEventFilter(this);
    _update();
}

bool DividedRows::eventFilter(QObject *watched, QEvent *event)
{
    // Sent when a row is shown or hidden itself, whether or not the page is on screen.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        _update();
    // The base filter returns false, so the row still handles the event itself.
    return QObject::eventFilter(watched, event);
}

// A divider shows when its row is shown and some row before it is too. With rows shown, hidden,
// shown, the divider above the second is hidden and the one above the third shows, so a single
// line remains. The dividers are not watched themselves, so changing them does not lead back here.
void DividedRows::_update()
{
    bool shownAbove = false;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        // isHidden() tells whether the row itself was hidden; isVisible() would also be false
        // while the page is off screen. A deleted row leaves a null pointer and counts as hidden.
        const bool shown = _rows[i] && !_rows[i]->isHidden();
        if (i > 0 && _dividers[i - 1])
            _dividers[i - 1]->setVisible(shown && shownAbove);
        shownAbove = shownAbove || shown;
    }
}

namespace {

void stack(QWidget *owner, QVBoxLayout *layout, const QList<QWidget *> &children, int indent)
{
    // Owned by `owner`, so the event filter lives as long as the group.
    auto *rows = new DividedRows(owner, layout, indent);
    for (QWidget *child : children)
        rows->add(child);
}

} // namespace

// Drawn above the children, so the rounded corners and the outline stay
// visible over a row's hover or pressed fill: the corners outside the card
// are painted in the colour behind the card, which clips the content to it.
class SurfaceGroup::Outline : public QWidget {
public:
    // It covers the whole card, so without this attribute it would take the clicks meant for the
    // rows.
    explicit Outline(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(card, radius, radius);
        // The corners need the colour of the card's own parent; a card without a parent uses the
        // page colour.
        QWidget *behind = parentWidget()->parentWidget();
        const QColor background = behind ? behind->palette().color(behind->backgroundRole())
                                         : themeColor(ColorRole::pageBackground);
        painter.fillPath(outside.subtracted(inside), background);
        CardLook look;
        look.outline = themeColor(ColorRole::outlineVariant);
        look.radius = radius;
        paintCard(painter, QRectF(rect()), look);
    }

public:
    static constexpr qreal radius = 16;
};

SurfaceGroup::SurfaceGroup(const QList<QWidget *> &children, QWidget *parent) : QWidget(parent), _items(children)
{
    setObjectName(QStringLiteral("surface-group"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack(this, layout, children, dividerIndent);
    // Created after the rows and raised, so it lies on top of them.
    _outline = new Outline(this);
    _outline->raise();
}

void SurfaceGroup::paintEvent(QPaintEvent *)
{
    paintRoundedFill(this, themeColor(ColorRole::surface), Outline::radius);
}

void SurfaceGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The outline is not in the layout, so it has to follow the card's size by hand.
    _outline->setGeometry(rect());
    _outline->raise();
}

CompactGroup::CompactGroup(const QList<QWidget *> &children, QWidget *parent) : QWidget(parent), _items(children)
{
    setObjectName(QStringLiteral("compact-group"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stack(this, layout, children, dividerIndent);
}

} // namespace halvo
