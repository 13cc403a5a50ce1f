/*
 * Builds the single-column page a guest sees and keeps it in step with the workspace. The
 * constructor creates the widgets once; after that, workspace changes and language changes both
 * end in _update(), which writes the allowance, the look rows and the version line. Reading the
 * usage is a separate path: the first showing and the panel's refresh request start a detached
 * operation, and new figures reach the panel through _update() rather than from the request
 * itself. Leaving guest mode asks first and then signs out through the controller.
 */
#include "features/profile/GuestProfile.h"

#include "application/Detached.h"
#include "application/GuestOperations.h"
#include "application/AccountOperations.h"
#include "application/WorkspaceController.h"
#include "design/CompactRow.h"
#include "design/DialogOverlay.h"
#include "design/FirstLoad.h"
#include "design/FormRows.h"
#include "design/HalvoStyle.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ThemedLabel.h"
#include "design/VersionInfo.h"
#include "features/profile/ProfileParts.h"
#include "features/profile/TokenUsagePanel.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

// The keys have to be the ones a reported usage carries, because _update() hands either object to
// the same setUsage() call. Both used counts are 0, so a guest without a reading starts with
// nothing spent of 200000 and 50000.
QJsonObject GuestProfile::defaultAllowance()
{
    return QJsonObject{{QStringLiteral("limit"), 200000},
                       {QStringLiteral("used"), 0},
                       {QStringLiteral("dailyLimit"), 50000},
                       {QStringLiteral("dailyUsed"), 0}};
}

GuestProfile::GuestProfile(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("guest-profile"));
    PageOptions options;
    options.top = PageTop::none;
    options.maximumWidth = 640;
    options.margins = {24, 24, 24, 24};
    options.spacing = 12;
    PageFrame *page = PageFrame::fill(this, Text("My profile", "Mein Profil"), options);
    QVBoxLayout *column = page->column();
    const TypeScale &text = currentTheme().text;
    column->addWidget(profileTitle({"My profile", "Mein Profil"}, QStringLiteral("profile-title")));

    // Built as not tappable, so the header takes no focus and has no edit mark.
    auto *header = new ProfileHeader(false);
    bindText(header->nameLabel(), {"Guest", "Gast"});
    bindText(header->captionLabel(),
             {"Guest chats are only stored on this device. Create a free account to take them with you.",
              "Gast-Chats werden nur auf diesem Gerät gespeichert. Mit einem kostenlosen Konto nimmst du sie mit."});
    column->addWidget(header);

    auto *invite = new QWidget;
    auto *inviteColumn = new QVBoxLayout(invite);
    inviteColumn->setContentsMargins(0, 0, 0, 0);
    inviteColumn->setSpacing(10);
    auto *inviteTitle = new ThemedLabel(QString(), text.titleMedium, invite);
    bindText(inviteTitle, {"Continue with a free account", "Mit kostenlosem Konto weitermachen"});
    inviteColumn->addWidget(inviteTitle);
    auto *inviteText = new ThemedLabel(QString(), text.bodyMedium.withColor(ColorRole::onSurfaceVariant), invite);
    bindText(inviteText, {"With an account you get a new allowance every month, plus tasks, reminders and knowledge. "
                          "Your guest chats come with you.",
                          "Mit einem Konto bekommst du jeden Monat neues Kontingent, dazu Aufgaben, Erinnerungen und "
                          "Wissen. Deine Gast-Chats nimmst du mit."});
    inviteColumn->addWidget(inviteText);
    auto *create = new QPushButton(invite);
    create->setObjectName(QStringLiteral("guest-create-account"));
    bindText(create, {"Create free account", "Kostenloses Konto erstellen"});
    setButtonVariant(create, ButtonVariant::filled);
    // The navigator is looked up at the click, not while the page is being built, and the click
    // does nothing when none is found.
    connect(create, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::registration());
    });
    inviteColumn->addWidget(create);
    auto *login = new QPushButton(invite);
    login->setObjectName(QStringLiteral("guest-login"));
    bindText(login, {"I already have an account", "Ich habe bereits ein Konto"});
    setButtonVariant(login, ButtonVariant::text);
    connect(login, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::login());
    });
    inviteColumn->addWidget(login);
    column->addWidget(profileCard(invite, QStringLiteral("guest-invite")));

    _usage = new TokenUsagePanel(Text("Guest", "Gast"), true, *_app.clock);
    connect(_usage, &TokenUsagePanel::refreshRequested, this, &GuestProfile::_refreshUsage);
    column->addWidget(profileCard(_usage, QStringLiteral("guest-usage-card")));

    _look = LookRows::make(this);
    // The row's handler cannot wait for the dialog, so the coroutine is started detached and has
    // to check for itself that the page still exists.
    CompactRow *leave = makeActionRow(QStringLiteral("guest-leave"), QStringLiteral("logout"),
                                      {"Leave guest mode", "Gast-Modus beenden"},
                                      [this] { startDetached(_leave(), "leaving guest mode"); });
    column->addWidget(new FormGroup(std::nullopt, {_look.appearance, _look.language, leave}));

    _version = new VersionInfo(std::nullopt, true);
    column->addSpacing(8);
    column->addWidget(_version);
    column->addStretch(1);

    // Connected after the widgets exist, because _update() writes through _usage, _look and
    // _version without checking them.
    connect(_app.workspace, &WorkspaceController::changed, this, &GuestProfile::_update);
    // The row values are plain strings put in by _update(), so a language change has to run it
    // again, with a change that passes its filter.
    onLanguageChange(this, [this] { _update(WorkspaceChange::all()); });
    whenFirstShown(this, [this] { _refreshUsage(); });
}

void GuestProfile::_refreshUsage()
{
    if (_app.workspace)
        startDetached(GuestOperations::of(*_app.workspace).refreshGuestUsage(), "reading the guest usage");
}

void GuestProfile::_update(const WorkspaceChange &change)
{
    // Changes that touch neither settings nor account are skipped. The workspace checks guard the
    // dereference that follows, as a signal can arrive before a workspace is loaded.
    if (!(change.everything || change.settings || change.account) || !_app.workspace || !_app.workspace->value())
        return;
    const Workspace &workspace = *_app.workspace->value();
    // Without a reading the panel gets the default allowance, 0 used of 200000, instead of an
    // empty map.
    _usage->setUsage(workspace.guestUsage().value_or(defaultAllowance()), false, false);
    _look.show(workspace);
    _version->setServiceUrl(workspace.agentServiceUrl());
}

QCoro::Task<void> GuestProfile::_leave()
{
    // The page can be destroyed while the dialog is open. This pointer then becomes null, and the
    // check after the co_await has to come before any use of _app, which is a member of the page.
    QPointer<GuestProfile> self(this);
    Confirmation ask;
    ask.title = tx("Leave guest mode?", "Gast-Modus beenden?");
    ask.text = tx("Your guest chats on this device will be deleted. With an account you can take them with you instead.",
                  "Deine Gast-Chats auf diesem Gerät werden gelöscht. Mit einem Konto kannst du sie stattdessen "
                  "mitnehmen.");
    ask.action = tx("Leave guest mode", "Gast-Modus beenden");
    ask.filled = true;
    ask.dialogKey = QStringLiteral("leave-guest-dialog");
    ask.actionKey = QStringLiteral("leave-guest-confirm");
    const bool leave = co_await confirmAction(this, std::move(ask));
    if (!leave || !self)
        co_return;
    // The controller comes in as an argument, so the call captures nothing of the page.
    ControllerCall call = [](WorkspaceController &workspace) { return AccountOperations::of(workspace).signOut(); };
    co_await runAction(self, _app.workspace, std::move(call));
}

} // namespace halvo
