/*
 * Stacks a fixed-height title bar above a body that offers a button back to the chats, and paints
 * one background behind both. The body comes from a static function, so other pages can show it
 * without the bar. It knows no router: its button searches for a Navigator upwards from itself.
 */
#include "app/RouteErrorPage.h"

#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

RouteErrorPage::RouteErrorPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("route-error"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The app bar: the page's own colour (it paints none), the title centred.
    auto *title = new ThemedLabel(QStringLiteral("Halvo"), currentTheme().components.appBarTitle, this);
    title->setObjectName(QStringLiteral("route-error-title"));
    title->setSingleLine(true);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(16, 0, 16, 0);
    title->setFixedHeight(appBarHeight);
    layout->addWidget(title);

    // The stretch of 1 gives the body all the height that the 56 pixel bar leaves.
    layout->addWidget(makeContent(this), 1);
}

QWidget *RouteErrorPage::makeContent(QWidget *parent)
{
    auto *home = new QPushButton;
    home->setObjectName(QStringLiteral("route-error-home"));
    bindText(home, {"Go to start page", "Zur Startseite"});
    setButtonVariant(home, ButtonVariant::filled);
    // The navigator is looked up at the click, because the body may be built before it is placed
    // under a router. Without one the click does nothing.
    QObject::connect(home, &QPushButton::clicked, home, [home] {
        if (Navigator *navigator = Navigator::of(home))
            navigator->go(QStringLiteral("/chats"));
    });
    auto *empty = new EmptyState({"This page is not available.", "Diese Seite ist nicht verfügbar."},
                                 {"Your team is waiting for you in the chat list.",
                                  "Dein Team wartet in der Chatliste auf dich."},
                                 AvatarKind::nova, home, parent);
    return empty;
}

void RouteErrorPage::paintEvent(QPaintEvent *)
{
    // One colour from top to bottom, app bar included.
    QPainter(this).fillRect(rect(), themeColor(ColorRole::pageBackground));
}

} // namespace halvo
