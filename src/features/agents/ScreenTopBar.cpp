/*
 * Lays out a bar of fixed height with an optional back button, a title and any actions added
 * later. The back button just emits a signal; leaving the page is up to the receiver.
 */
#include "features/agents/ScreenTopBar.h"

#include "design/Icons.h"
#include "design/ThemedLabel.h"
#include "design/GlyphButton.h"

#include <QHBoxLayout>

namespace halvo {

ScreenTopBar::ScreenTopBar(Text title, bool back, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(back ? 8 : 16, 0, 8, 0);
    _row->setSpacing(4);
    if (back) {
        _back = new GlyphButton(QString::fromLatin1(icons::arrowBack), ColorRole::onSurface, this);
        _back->setObjectName(QStringLiteral("back"));
        bindText(_back, {"Back", "Zurück"}, TextSlot::accessibleName);
        bindText(_back, {"Back", "Zurück"}, TextSlot::toolTip);
        connect(_back, &GlyphButton::clicked, this, &ScreenTopBar::backRequested);
        _row->addWidget(_back);
    }
    _title = new ThemedLabel({}, currentTheme().components.appBarTitle, this);
    _title->setObjectName(QStringLiteral("screen-title"));
    _title->setSingleLine(true);
    bindText(_title, std::move(title));
    // The stretch gives the title the spare width, which pushes the actions to the end.
    _row->addWidget(_title, 1);
}

void ScreenTopBar::addAction(QWidget *action)
{
    // The bar owns the action from here on and deletes it along with itself.
    action->setParent(this);
    _row->addWidget(action);
}

} // namespace halvo
