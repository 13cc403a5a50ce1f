/*
 * Builds the common frame of account pages: a fixed bar on top and a scrolling column of limited
 * width below. The bar only reports a press on its back control, so whoever listens to the signal
 * decides where to go.
 */
#include "features/account/AccountPageFrame.h"

#include "design/GlyphButton.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo {

AccountTopBar::AccountTopBar(const Text &title, QWidget *parent)
    : QWidget(parent),
      _back(new GlyphButton(QString::fromLatin1(icons::arrowBack), ColorRole::onSurface, this)),
      _title(new ThemedLabel(QString(), currentTheme().components.appBarTitle, this))
{
    _back->setObjectName(QStringLiteral("account-back"));
    bindText(_back, {"Back", "Zurück"}, TextSlot::toolTip);
    bindText(_back, {"Back", "Zurück"}, TextSlot::accessibleName);
    // The label is created empty and gets its text from this binding.
    bindText(_title, title);
    _title->setObjectName(QStringLiteral("account-title"));
    _title->setSingleLine(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(_back);
    row->addWidget(_title, 1, Qt::AlignVCenter);
    connect(_back, &GlyphButton::clicked, this, &AccountTopBar::backRequested);
}

// The page must not have a layout yet, since a widget takes only one. A given top bar becomes the
// page's child through the layout.
QVBoxLayout *accountPageColumn(QWidget *page, int maxWidth, AccountTopBar *topBar)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (topBar)
        outer->addWidget(topBar);

    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("account-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Content that cannot shrink to the viewport's width is cut off, not scrolled sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto *canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 16, 24, 32);
    auto *content = new QWidget(canvas);
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The content's large factor gives it nearly all the width until it reaches `maxWidth`; the
    // two stretches then share the rest. With a limit of 560 and a viewport of 1000, the margins
    // leave 952, so 196 remain on each side.
    centring->addStretch(1);
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Set last because the scroll area needs the canvas to have its layout already.
    scroll->setWidget(canvas);
    return column;
}

} // namespace halvo
