/*
 * Lays out the welcome page as one centred column and wires its three buttons. The guest button
 * hands over to startGuestFrom directly, while the other two go through one coroutine that first
 * stores that the welcome was seen and then navigates. That coroutine can outlive the page, so it
 * checks that the page still exists before it touches it again.
 */
#include "features/account/WelcomeScreen.h"

#include "application/WorkspaceController.h"
#include "application/SettingsOperations.h"
#include "design/AgentAvatar.h"
#include "design/HalvoBrand.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "features/account/AccountActions.h"
#include "navigation/Locations.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

// Builds the whole page once. The widgets are created with this page as parent and Qt deletes them
// with it, so no pointers to them are kept; only the workspace controller is held, as a QPointer
// that turns null if the controller goes first.
WelcomeScreen::WelcomeScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : QWidget(parent), _controller(app.workspace)
{
    setObjectName(QStringLiteral("welcome-screen"));
    PageOptions options;
    options.top = PageTop::none;
    options.maximumWidth = 460;
    options.margins = {24, 16, 24, 32};
    PageFrame *page = PageFrame::fill(this, Text(QString()), options);
    page->scroll()->setObjectName(QStringLiteral("account-scroll"));
    QVBoxLayout *column = page->column();
    const TypeScale &text = currentTheme().text;

    column->addSpacing(24);
    column->addWidget(new HalvoBrand(this), 0, Qt::AlignHCenter);
    column->addSpacing(28);
    column->addWidget(new AgentAvatar(AvatarKind::atlas, 156, std::nullopt, false, std::nullopt, false, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(28);

    auto *heading = new ThemedLabel(QString(), text.headlineMedium, this);
    // Labels start empty and get their wording through bindText, which takes the English and the
    // German text together. A new text on this page needs both.
    bindText(heading, {"Your team starts\nwith you.", "Dein Team beginnt\nmit dir."});
    heading->setObjectName(QStringLiteral("welcome-heading"));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(heading);
    column->addSpacing(12);
    auto *intro = new ThemedLabel(QString(), text.bodyLarge.withColor(ColorRole::onSurfaceVariant), this);
    bindText(intro, {"Create your account. Then we set up your first agent together – with a task, a name and a face.",
                     "Erstelle dein Konto. Danach richten wir gemeinsam deinen ersten Agenten ein – mit einer Aufgabe, "
                     "einem Namen und einem Gesicht."});
    intro->setObjectName(QStringLiteral("welcome-intro"));
    intro->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(intro);
    column->addSpacing(32);

    auto *start = new QPushButton(this);
    // The button labels are kept as values here and bound in the loop below, which gives each
    // button its visible text and its accessible name from the same source.
    const Text startLabel("Start now", "Jetzt starten");
    start->setObjectName(QStringLiteral("guest-start"));
    setButtonVariant(start, ButtonVariant::filled);
    column->addWidget(start);
    column->addSpacing(8);
    auto *startNote = new ThemedLabel(QString(), text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    startNote->setObjectName(QStringLiteral("welcome-guest-note"));
    bindText(startNote, {"Chat without an account. Your chats stay on this device.",
                         "Ohne Konto chatten. Deine Chats bleiben auf diesem Gerät."});
    startNote->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(startNote);
    column->addSpacing(20);

    auto *create = new QPushButton(this);
    const Text createLabel("Create account", "Konto erstellen");
    setButtonVariant(create, ButtonVariant::outlined);
    create->setObjectName(QStringLiteral("welcome-register"));
    column->addWidget(create);
    column->addSpacing(8);
    auto *signIn = new QPushButton(this);
    const Text signInLabel("I already have an account", "Ich habe bereits ein Konto");
    signIn->setObjectName(QStringLiteral("welcome-login"));
    setButtonVariant(signIn, ButtonVariant::text);
    column->addWidget(signIn, 0, Qt::AlignHCenter);
    // The stretch takes up spare height at the bottom, so the content stays together at the top of
    // the column.
    column->addStretch(1);

    // Only the first entry spells out std::pair: the element type of the list is deduced from it,
    // and the braced entries then convert to it. Removing or reordering the first entry must leave
    // one spelled-out pair in the list.
    for (const auto &[button, label] : {std::pair{start, startLabel}, {create, createLabel}, {signIn, signInLabel}}) {
        button->setCursor(Qt::PointingHandCursor);
        bindText(button, label);
        bindText(button, label, TextSlot::accessibleName);
    }
    connect(start, &QPushButton::clicked, this, [this] { startGuestFrom(this, _controller); });
    // The returned task is dropped on purpose of the call's form: a QCoro task starts running at
    // once and carries on without its handle.
    connect(create, &QPushButton::clicked, this, [this] { _openAccountPage(locations::registration()); });
    connect(signIn, &QPushButton::clicked, this, [this] { _openAccountPage(locations::login()); });
}

// The path is taken by value because the coroutine uses it after the await, when the caller's
// temporary string is already gone.
QCoro::Task<void> WelcomeScreen::_openAccountPage(QString path)
{
    QPointer<WelcomeScreen> self(this);
    // Built before the await (see ControllerArea.h on g++ 12).
    ControllerCall remember = [](WorkspaceController &workspace) { return SettingsOperations::of(workspace).rememberWelcome(); };
    // Navigation waits for this result. If remembering fails, the user stays on the welcome page;
    // if the page was closed meanwhile, self is null and the navigator is not looked up through a
    // dead widget.
    const bool remembered = co_await runAction(this, _controller, std::move(remember));
    if (remembered && self)
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(path);
}

} // namespace halvo
