/*
 * Holds what account pages share: starting guest mode and the links to the legal pages. The guest
 * start runs as a coroutine that leaves the page only on success, and the link row builds each
 * address when its button is clicked.
 */
#include "features/account/AccountActions.h"

#include "application/WorkspaceController.h"
#include "application/GuestOperations.h"
#include "data/signin/SocialSignIn.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/RunAction.h"
#include "design/TextBinding.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace halvo {

QCoro::Task<void> startGuestFrom(QWidget *page, QPointer<WorkspaceController> workspace)
{
    // The page may be deleted while the call is awaited; this pointer then turns null and the
    // navigation is skipped.
    QPointer<QWidget> self(page);
    // Built before the await (see ControllerArea.h on g++ 12).
    ControllerCall start = [](WorkspaceController &controller) { return GuestOperations::of(controller).startGuest(); };
    const bool started = co_await runAction(page, std::move(workspace), std::move(start));
    if (started && self)
        if (Navigator *navigator = Navigator::of(self))
            navigator->go(locations::chats());
}

// Keeps the scheme, host and port of the service address but replaces its path and query: a path
// of "/api" becomes "/agb" for the terms. The null string removes a fragment altogether.
QUrl legalPageUrl(const QString &serviceAddress, LegalPage page)
{
    QUrl url(serviceAddress);
    url.setPath(page == LegalPage::terms ? QStringLiteral("/agb") : QStringLiteral("/datenschutz"));
    url.setQuery(QStringLiteral("lang=") + appLanguage());
    url.setFragment(QString());
    return url;
}

QWidget *legalLinks(const QString &serviceAddress, Qt::Alignment alignment, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The stretch at the end is always added, so this one in front centres the links; without it
    // they stay at the leading edge.
    if (alignment & Qt::AlignHCenter)
        layout->addStretch(1);
    const auto link = [&](Text label, LegalPage page, const QString &key) {
        auto *button = new QPushButton(row);
        button->setObjectName(key);
        bindText(button, label);
        bindText(button, label, TextSlot::accessibleName);
        setButtonVariant(button, ButtonVariant::text);
        // The handler outlives this function, so it copies the address and page instead of
        // referring to them. A later change of service address needs a new row.
        button->setCursor(Qt::PointingHandCursor);
        // The page's language is the one of the moment of the click.
        QObject::connect(button, &QPushButton::clicked, button, [serviceAddress, page] {
            PlatformSocialSignIn::openInBrowser(legalPageUrl(serviceAddress, page));
        });
        layout->addWidget(button);
    };
    link({"Terms", "AGB"}, LegalPage::terms, QStringLiteral("legal-terms"));
    link({"Privacy", "Datenschutz"}, LegalPage::privacy, QStringLiteral("legal-privacy"));
    layout->addStretch(1);
    return row;
}

} // namespace halvo
