/*
 * Draws a row of equally wide buttons in a rounded frame, one of them highlighted as chosen. A
 * click only reports its index through the callback; the highlight moves when setSelected() is
 * called, so the callback's owner decides whether a choice takes effect. The buttons read the
 * selection from the parent while painting and store none themselves. Their minimum widths are
 * evened out again on each show and layout request.
 */
#include "design/Segments.h"

#include "design/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace halvo {

namespace {
constexpr int framePadding = 3;
} // namespace

class Segments::Button : public QAbstractButton {
public:
    Button(const QString &label, Segments *owner) : QAbstractButton(owner), _owner(owner)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(48, 42);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static QFont labelFont() { return currentTheme().text.bodyMedium.withSize(13).withWeight(600).font(); }

    // The extra 16 pixels are the 8 on each side that painting keeps free of text. A label 60.2
    // wide asks for 77 after rounding up, and a short one for at least 48.
    QSize sizeHint() const override
    {
        const qreal w = QFontMetricsF(labelFont()).horizontalAdvance(text()) + 16;
        return {qMax(48, int(std::ceil(w))), 42};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = themeColors();
        // The button looks up its own position on each paint, so a selection outside the list's
        // range highlights nothing.
        const bool chosen = _owner->buttons().indexOf(this) == _owner->selected();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const qreal r = box.height() / 2;
        painter.setPen(Qt::NoPen);
        if (chosen) {
            painter.setBrush(c.primary);
            painter.drawRoundedRect(box, r, r);
        }
        // The state layer lies over the fill and under the text. Pressed takes precedence over
        // hovered, and a disabled button shows neither.
        if (isEnabled() && (isDown() || underMouse())) {
            QColor layer = chosen ? c.onPrimary : c.onSurface;
            layer.setAlphaF(isDown() ? 0.12 : 0.08);
            painter.setBrush(layer);
            painter.drawRoundedRect(box, r, r);
        }
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            // On a chosen button the ring takes the contrasting colour, since primary would vanish
            // against its own fill.
            painter.setPen(QPen(chosen ? c.onPrimary : c.primary, 2));
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), r - 2, r - 2);
        }
        QColor ink = chosen ? c.onPrimary : c.onSurface;
        if (!isEnabled())
            ink.setAlphaF(0.38);
        painter.setPen(ink);
        const QFont font = labelFont();
        painter.setFont(font);
        // The minimum width is capped, so a long label may not fit; it is then shortened with an
        // ellipsis, while the accessible name keeps the full label it was built with.
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width() - 16);
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter, shown);
    }

private:
    Segments *_owner;
};

Segments::Segments(const QStringList &labels, int selected, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), _selected(selected)
{
    setObjectName(QStringLiteral("segments"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(framePadding, framePadding, framePadding, framePadding);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new Button(labels[i], this);
        button->setObjectName(QStringLiteral("segment-%1").arg(i));
        // Equal widths whatever the labels' lengths.
        row->addWidget(button, 1);
        _buttons.append(button);
        connect(button, &QAbstractButton::clicked, this, [onChanged, i] {
            if (onChanged)
                onChanged(i);
        });
    }
    _fitLabels();
}

void Segments::_fitLabels()
{
    // The stretch factors share out only what is left beyond the hints, so
    // every button asks for the widest one's width.
    int widest = 48;
    for (auto *button : _buttons)
        widest = qMax(widest, button->sizeHint().width());
    // Hints of 60 and 90 give both buttons a minimum of 90, while a hint of 200 is held to 160 so
    // that one long label cannot force the whole row wide.
    for (auto *button : _buttons)
        button->setMinimumWidth(qMin(widest, 160));
}

bool Segments::event(QEvent *event)
{
    // A button whose label changed (a new language) asks for a new layout;
    // the widths follow before it is shown.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        _fitLabels();
    return QWidget::event(event);
}

// Does not call the callback, so it can be used from inside it. Every button is repainted because
// both the old and the new choice change their look.
void Segments::setSelected(int index)
{
    if (index == _selected)
        return;
    _selected = index;
    for (auto *button : _buttons)
        button->update();
}

void Segments::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = qMin<qreal>(28, box.height() / 2);
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.setBrush(c.surfaceContainerLow);
    painter.drawRoundedRect(box, r, r);
}

} // namespace halvo
