/*
 * Builds the narrow profile page once and then adjusts it to the workspace. Workspace changes and
 * language changes both go through _update(), which refreshes the name and look rows for settings,
 * leaves the visibility of the account parts to _showAccount(), and passes the connection to the
 * usage row. The rows' handlers read the workspace when tapped and start their dialogs as detached
 * tasks, so the page holds no copy of the account that could grow stale.
 */
#include "features/profile/ProfileList.h"

#include "application/Detached.h"
#include "application/AccountOperations.h"
#include "application/WorkspaceController.h"
#include "design/CompactRow.h"
#include "design/FormRows.h"
#include "design/Information.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ThemedLabel.h"
#include "design/VersionInfo.h"
#include "features/profile/AccountDialogs.h"
#include "features/profile/ProfileParts.h"
#include "features/profile/UsageRow.h"
#include "design/WhatsNew.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"

#include <QVBoxLayout>

namespace halvo {
namespace {

// An empty token counts as none: the usage card stays hidden and no reading is requested with it.
bool hasToken(const Workspace &workspace) { return workspace.apiToken() && !workspace.apiToken()->isEmpty(); }

} // namespace

ProfileList::ProfileList(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("profile-list"));
    PageOptions options;
    options.top = PageTop::none;
    options.margins = {24, 24, 24, 24};
    options.spacing = 12;
    _page = PageFrame::fill(this, Text("My profile", "Mein Profil"), options);
    QVBoxLayout *column = _page->column();
    column->addWidget(profileTitle({"My profile", "Mein Profil"}, QStringLiteral("profile-title")));

    _header = new ProfileHeader(true);
    // The visible name and caption are child labels, not the button's own text, so the button
    // needs a separate name for screen readers.
    bindText(_header, {"Your name", "Dein Name"}, TextSlot::accessibleName);
    connect(_header, &QAbstractButton::clicked, this,
            [this] { startDetached(editProfileName(this, _app.workspace), "editing the profile name"); });
    column->addWidget(_header);

    _usage = new UsageRow(_app);
    _usageCard = profileCard(_usage, QStringLiteral("profile-usage-card"));
    column->addWidget(_usageCard);

    // The two rows start with empty values; _look.show() fills them in from _update().
    _look = LookRows::make(this);
    CompactRow *whatsNew = makeValueRow(QStringLiteral("profile-whats-new"), QStringLiteral("auto_awesome"),
                                        {"What's new", "Was ist neu"}, std::nullopt,
                                        [this] { startDetached(showWhatsNew(this), "showing the news"); });
    column->addWidget(new FormGroup(std::nullopt, {_look.appearance, _look.language, whatsNew}));

    _account = makeValueRow(QStringLiteral("profile-account"), QStringLiteral("key"), {"Account", "Konto"}, QString(),
                            [this] {
                                // Read at the tap, so the message names the account as it is then.
                                // An account without an e-mail address is named by its profile
                                // name.
                                const Workspace &workspace = *_app.workspace->value();
                                const QString who = workspace.accountEmail().value_or(workspace.profileName());
                                showInformation(this, tx("Your account", "Dein Konto"),
                                                tx("Signed in as %1. Your agents, chats and tasks belong to this account.",
                                                   "Angemeldet als %1. Deine Agenten, Chats und Aufgaben gehören zu "
                                                   "diesem Konto.")
                                                    .arg(who));
                            });
    _changePassword = makeValueRow(QStringLiteral("profile-change-password"), QStringLiteral("lock_reset"),
                                   {"Change password", "Passwort ändern"}, std::nullopt, [this] {
                                       startDetached(changePasswordDialog(this, _app.workspace), "changing the password");
                                   });
    CompactRow *signOut = makeActionRow(QStringLiteral("profile-sign-out"), QStringLiteral("logout"),
                                        {"Sign out", "Abmelden"}, [this] {
                                            ControllerCall call = [](WorkspaceController &w) { return AccountOperations::of(w).signOut(); };
                                            startDetached(runAction(this, _app.workspace, std::move(call)), "signing out");
                                        });
    _deleteAccount = makeDangerRow(QStringLiteral("profile-delete-account"), QStringLiteral("delete_outline"),
                                   {"Delete account", "Konto löschen"}, [this] {
                                       // Deletion needs the address, so a tap without one does
                                       // nothing. _showAccount() also hides the row in that case.
                                       const std::optional<QString> email = _app.workspace->value()->accountEmail();
                                       if (email)
                                           startDetached(deleteAccountDialog(this, _app.workspace, *email),
                                                         "deleting the account");
                                   });
    column->addWidget(new FormGroup(std::nullopt, {_account, _changePassword, signOut, _deleteAccount}));

    _version = new VersionInfo(std::nullopt, true);
    column->addSpacing(8);
    column->addWidget(_version);
    column->addStretch(1);

    // Connected once all widgets are built, since _update() and _showAccount() use the header, the
    // cards and the rows without checking them.
    connect(_app.workspace, &WorkspaceController::changed, this, &ProfileList::_update);
    // Texts such as the caption and "Not signed in" are translated at the moment they are set, so
    // a new language needs a full update to replace them.
    onLanguageChange(this, [this] { _update(WorkspaceChange::all()); });
}

void ProfileList::_update(const WorkspaceChange &change)
{
    if (!_app.workspace || !_app.workspace->value())
        return;
    const Workspace &workspace = *_app.workspace->value();
    // The name and the look rows depend on settings alone, so an account change leaves them
    // untouched.
    if (change.everything || change.settings) {
        _header->nameLabel()->setText(workspace.profileName());
        _look.show(workspace);
    }
    if (change.everything || change.account || change.settings)
        _showAccount();
    // Every message added or removed changes the reading.
    const bool connected = workspace.agentServiceUrl() && hasToken(workspace);
    // Reached on any kind of change, past the two filters above, because the message count is
    // passed along: when a thirteenth message arrives, the row is handed 13. Both optionals can be
    // dereferenced here since connected has tested them.
    if (connected)
        _usage->follow(*workspace.agentServiceUrl(), *workspace.apiToken(), workspace.messages().size());
}

// Expects a loaded workspace, which _update() has checked. A service address shows the account
// row, and an e-mail address on top of it shows the password and deletion rows. With a service but
// neither token nor e-mail, for example, the account row reads "Not signed in" while the usage
// card and those two rows are hidden. The sign-out row is not touched and stays visible.
void ProfileList::_showAccount()
{
    const Workspace &workspace = *_app.workspace->value();
    const bool hasService = workspace.agentServiceUrl().has_value();
    const bool hasEmail = hasService && workspace.accountEmail();
    _header->captionLabel()->setText(hasService ? tx("Your connected account", "Dein verbundenes Konto")
                                                : tx("Your local workspace", "Dein lokaler Arbeitsbereich"));
    // The card needs the address and the token, the same pair _update() requires before it lets
    // the usage row follow the service.
    _usageCard->setVisible(hasService && hasToken(workspace));
    _account->setVisible(hasService);
    _account->setValue(workspace.accountEmail().value_or(tx("Not signed in", "Nicht angemeldet")));
    _changePassword->setVisible(hasEmail);
    _deleteAccount->setVisible(hasEmail);
    _version->setServiceUrl(workspace.agentServiceUrl());
}

} // namespace halvo
