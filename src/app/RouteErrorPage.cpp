#include "app/RouteErrorPage.h"

#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

RouteErrorPage::RouteErrorPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("route-error"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new ThemedLabel(QStringLiteral("Halvo"), currentTheme().components.appBarTitle, this);
    title->setObjectName(QStringLiteral("route-error-title"));
    title->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(title);

    auto *home = new QPushButton(tx("Go to start page", "Zur Startseite"));
    home->setObjectName(QStringLiteral("route-error-home"));
    setButtonVariant(home, ButtonVariant::filled);
    connect(home, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(QStringLiteral("/chats"));
    });
    auto *empty = new EmptyState(tx("This page is not available.", "Diese Seite ist nicht verfügbar."),
                                 tx("Your team is waiting for you in the chat list.",
                                    "Dein Team wartet in der Chatliste auf dich."),
                                 AvatarKind::nova, home, this);
    layout->addWidget(empty, 1);
}

} // namespace halvo
