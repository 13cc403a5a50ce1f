/*
 * Draws the narrow layout's row of destinations and reports a click as a position in that row.
 * setDestinations refreshes the buttons it has or builds new ones, and setSelectedIndex colours
 * them. A click alone moves no highlight: the owner receives destinationSelected, changes the page
 * and calls setSelectedIndex in turn.
 */
#include "app/BottomNavigationBar.h"

#include "design/ThemedLabel.h"
#include "desktop/NavBadgeIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

// One destination as a button. The base class supplies the click handling, the icon and label
// children draw themselves, and the button's own painting adds only the pill beneath them.
class BottomNavigationBar::Button : public QAbstractButton {
public:
    Button(const Destination &destination, QWidget *parent)
        : QAbstractButton(parent), icon(new NavBadgeIcon(destination.icon, 24, this)),
          label(new ThemedLabel(destination.label, currentTheme().components.navigationLabel, this))
    {
        setObjectName(QStringLiteral("nav-") + destination.key);
        setAccessibleName(destination.label);
        setCursor(Qt::PointingHandCursor);
        icon->setObjectName(QStringLiteral("nav-badge-") + destination.key);
        icon->setBadge(destination.badge);
        label->setSingleLine(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(4, 8, 4, 6);
        column->setSpacing(4);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(label);
    }

    void setSelected(bool on)
    {
        selected = on;
        icon->setColorRole(on ? ColorRole::onPrimaryContainer : ColorRole::onSurfaceVariant);
        label->setColorRole(on ? ColorRole::primary : ColorRole::onSurfaceVariant);
        // The children take their new colours themselves; the pill belongs to this button's
        // paintEvent, so it needs a repaint of its own.
        update();
    }

    NavBadgeIcon *icon;
    ThemedLabel *label;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!selected)
            return;
        // The selected destination's pill behind its icon.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorRole::primaryContainer));
        // Measured from the laid-out icon, 32 pixels to each side of its centre and 2 above and
        // below. An icon 24 high with its top at 8 gives a pill from 6, 28 high, whose ends have
        // radius 14.
        const QRect pill(icon->geometry().center().x() - 32, icon->geometry().top() - 2, 64, icon->height() + 4);
        painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    }
};

BottomNavigationBar::BottomNavigationBar(QWidget *parent) : QWidget(parent), _layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("bottom-navigation"));
    // The one pixel at the top keeps the buttons off the line that paintEvent draws there.
    _layout->setContentsMargins(0, 1, 0, 0);
    _layout->setSpacing(0);
    setMinimumHeight(currentTheme().components.navigationBarHeight);
}

void BottomNavigationBar::setDestinations(const QList<Destination> &destinations)
{
    // Entries are the same when their keys match in the same order. The sizes are compared first
    // because this form of std::equal reads as many elements from the second list as the first one
    // has.
    const bool sameEntries = destinations.size() == _destinations.size()
                             && std::equal(destinations.begin(), destinations.end(), _destinations.begin(),
                                           [](const auto &a, const auto &b) { return a.key == b.key; });
    _destinations = destinations;
    if (sameEntries) {
        // The same entries: only badges and, after a change of language, labels differ.
        for (qsizetype i = 0; i < destinations.size(); ++i) {
            _buttons[i]->icon->setBadge(destinations[i].badge);
            _buttons[i]->label->setText(destinations[i].label);
            _buttons[i]->setAccessibleName(destinations[i].label);
        }
        return;
    }
    // Deleting a button also takes it out of the layout, so the new ones start from an empty row.
    qDeleteAll(_buttons);
    _buttons.clear();
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        auto *button = new Button(destinations[i], this);
        // The position is captured by value and fits the list this button was built from. For a
        // guest, Account is at position 1, which the shell looks up as branch 3.
        const int index = int(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] { emit destinationSelected(index); });
        _layout->addWidget(button, 1);
        _buttons.append(button);
    }
    // New buttons start unselected, so the remembered selection is applied to them.
    setSelectedIndex(_selected);
}

void BottomNavigationBar::setSelectedIndex(int index)
{
    // Kept even when it matches no button, in which case none is highlighted; the next rebuild
    // applies it again.
    _selected = index;
    for (qsizetype i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setSelected(i == index);
}

void BottomNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorRole::surface));
    painter.fillRect(QRect(0, 0, width(), 1), themeColor(ColorRole::outlineVariant));
}

} // namespace halvo
