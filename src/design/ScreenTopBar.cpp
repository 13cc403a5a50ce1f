/*
 * Lays out a page's title bar in one row and decides when its back control shows. The constructor
 * builds the row, and one placement routine then sets the control's visibility, the left margin
 * and the gap together. That routine runs again when the page hides or releases the control, when
 * a width-dependent bar is shown, and when its window resizes. Clicking the control only emits a
 * signal; navigating is left to the listener.
 */
#include "design/ScreenTopBar.h"

#include "design/GlyphButton.h"
#include "design/Icons.h"
#include "design/Navigation.h"
#include "design/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

ScreenTopBar::ScreenTopBar(Text title, BackControl back, const QString &keys, QWidget *parent)
    : QWidget(parent), _backControl(back)
{
    setFixedHeight(height);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 0, 8, 0);
    _row->setSpacing(4);
    if (back != BackControl::none) {
        _back = new GlyphButton(QString::fromLatin1(icons::arrowBack), ColorRole::onSurface, this);
        _back->setObjectName(keys.isEmpty() ? QStringLiteral("back") : keys + QStringLiteral("-back"));
        bindText(_back, {"Back", "Zurück"}, TextSlot::accessibleName);
        bindText(_back, {"Back", "Zurück"}, TextSlot::toolTip);
        connect(_back, &GlyphButton::clicked, this, &ScreenTopBar::backRequested);
        _row->addWidget(_back);
        // The layout owns the spacer; the pointer is kept so that its width can change later. It
        // exists exactly when the back control does.
        _gap = new QSpacerItem(4, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        _row->addSpacerItem(_gap);
    }
    _title = new ThemedLabel({}, currentTheme().components.appBarTitle, this);
    _title->setObjectName(keys.isEmpty() ? QStringLiteral("screen-title") : keys + QStringLiteral("-title"));
    _title->setSingleLine(true);
    bindText(_title, std::move(title));
    _row->addWidget(_title, 1);
    _placeBack();
}

void ScreenTopBar::setTitle(Text title)
{
    bindText(_title, std::move(title));
}

// The title's index is read before the title leaves the row, so the new column lands in the same
// place, ahead of any actions, and takes over the stretch of 1.
void ScreenTopBar::setSubtitle(QWidget *subtitle)
{
    subtitle->setParent(this);
    const int at = _row->indexOf(_title);
    _row->removeWidget(_title);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(_title);
    heading->addWidget(subtitle);
    _row->insertLayout(at, heading, 1);
}

void ScreenTopBar::addAction(QWidget *action)
{
    action->setParent(this);
    _row->addWidget(action);
}

void ScreenTopBar::setBackHidden(bool hidden)
{
    _backHidden = hidden;
    _placeBack();
}

// A bar built without a back control keeps its 16 pixel margin. Releasing the control does not
// force it visible, as a narrow-only one stays hidden at desktop width.
void ScreenTopBar::_placeBack()
{
    if (!_back)
        return;
    const bool shown = !_backHidden && (_backControl == BackControl::always || !isDesktopWidth(this));
    _back->setVisible(shown);
    // The title starts where the back control would otherwise stand.
    _row->setContentsMargins(shown ? 8 : 16, 0, 8, 0);
    // A layout does not notice a spacer's new size by itself, hence the invalidate() that follows.
    _gap->changeSize(shown ? 4 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _row->invalidate();
}

void ScreenTopBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_backControl != BackControl::narrowOnly)
        return;
    // The back control follows the window's width across the desktop boundary.
    if (window() != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    _placeBack();
}

bool ScreenTopBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        _placeBack();
    return QWidget::eventFilter(watched, event);
}

} // namespace halvo
