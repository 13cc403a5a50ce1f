/*
 * Shows one agent's profile and carries out the edits, the reset and the deletion offered there.
 * The constructor builds the rows once; _sync then fills them from the agent record, shows or
 * hides them, and turns to the not-found page when the id leads to no agent. Workspace changes
 * reach _sync through _onChange. An edit goes out as a changed copy of the record through
 * AgentOperations and comes back to the rows through _sync. A coroutine that needs the page after
 * an await holds a QPointer to it, because the page can be deleted while a dialog or a request is
 * pending.
 */
#include "features/agents/AgentProfileScreen.h"

#include "application/Detached.h"
#include "application/AgentOperations.h"
#include "application/WorkspaceController.h"
#include "application/rules/KnowledgeData.h"
#include "design/AgentAvatar.h"
#include "design/AgentNotFound.h"
#include "design/CompactRow.h"
#include "design/DialogOverlay.h"
#include "design/FormRows.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/Information.h"
#include "design/PageFrame.h"
#include "design/PanelPage.h"
#include "design/RunAction.h"
#include "design/TextEditorSheet.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"
#include "navigation/PanelViews.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int avatarSize = 112;

// A section's title over its group: small, semi-bold, muted.
ThemedLabel *sectionLabel(Text text, const QString &key)
{
    // Created without text, since bindText below supplies it from the two-language Text.
    auto *label = new ThemedLabel({}, currentTheme().text.bodyMedium.withWeight(600).withColor(
                                          ColorRole::onSurfaceVariant));
    label->setObjectName(key);
    // The 24 above sets the title off from the group before it; the 6 below keeps it close to the
    // group it names.
    label->setContentsMargins(4, 24, 0, 6);
    bindText(label, std::move(text));
    return label;
}

} // namespace

// The rows are built even when the id matches no agent, because the agent may appear or vanish
// while the page is open. _sync uses the row pointers without null checks, so each of them has to
// be set before it first runs.
AgentProfileScreen::AgentProfileScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _id(match.parameter(QStringLiteral("id"))), _app(app)
{
    setObjectName(QStringLiteral("agent-profile-screen"));
    _pages = new QStackedLayout(this);

    PageOptions missing;
    missing.back = BackControl::narrowOnly;
    _notFound = makeAgentNotFoundPage({"Open an agent from your list.", "Öffne einen Agenten aus deiner Liste."},
                                      missing);
    _notFound->setObjectName(QStringLiteral("agent-profile-not-found"));

    PageOptions options;
    options.back = BackControl::narrowOnly;
    options.maximumWidth = 520;
    options.keys = QStringLiteral("agent-profile");
    _page = new PageFrame({"Agent profile", "Agentenprofil"}, options);
    auto *openChat = GlyphButton::make(_page, QStringLiteral("chat_bubble_outline"), QStringLiteral("profile-open-chat"),
                                       {"Open chat", "Chat öffnen"}, 22, 40, GlyphButton::Feel::standard);
    connect(openChat, &QAbstractButton::clicked, this, [this] {
        // Without a navigator above this widget the click does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::chat(_id));
    });
    _page->topBar()->addAction(openChat);

    QVBoxLayout *column = _page->column();
    const TypeScale &type = currentTheme().text;
    // A holder that stays put in the column: _sync can delete the avatar and put in another
    // without having to find its position again.
    _avatarPlace = new QWidget;
    auto *avatarRow = new QHBoxLayout(_avatarPlace);
    avatarRow->setContentsMargins(0, 16, 0, 8);
    avatarRow->setAlignment(Qt::AlignHCenter);
    column->addWidget(_avatarPlace);
    _name = new ThemedLabel({}, type.headlineMedium);
    _name->setObjectName(QStringLiteral("profile-name"));
    _name->setAlignment(Qt::AlignHCenter);
    column->addWidget(_name);
    _status = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant));
    _status->setObjectName(QStringLiteral("profile-status"));
    _status->setAlignment(Qt::AlignHCenter);
    column->addWidget(_status);
    auto *face = new QPushButton;
    face->setObjectName(QStringLiteral("profile-adjust-face"));
    setButtonVariant(face, ButtonVariant::text);
    bindText(face, {"Adjust face", "Gesicht anpassen"});
    connect(face, &QPushButton::clicked, this, [this] {
        // The push is a task that a click handler can't wait for, so it runs on its own.
        if (Navigator *navigator = Navigator::of(this))
            startDetached(navigator->push(locations::avatarLibrary(_id)), "opening the avatar studio");
    });
    column->addWidget(face, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // The value rows start without a value; _sync sets those that show one.
    _nameRow = makeValueRow(QStringLiteral("profile-change-name"), QStringLiteral("badge"),
                            {"Change name", "Name ändern"}, std::nullopt, [this] {
                                // Looked up at the click, so the sheet opens with the present name
                                // and not with the one from when the row was built.
                                const std::optional<Agent> agent = _agent();
                                if (!agent)
                                    return;
                                // The save may run long after this handler has returned, when the
                                // page is already deleted; a captured plain pointer would then
                                // dangle.
                                QPointer<AgentProfileScreen> self(this);
                                TextSaveAction save = [self](QString name) -> QCoro::Task<void> {
                                    // Throwing matters here: a plain return would look to the
                                    // sheet like a finished save, and the typed name would be lost
                                    // without a word.
                                    if (!self)
                                        throw ActionCancelled();
                                    co_await self->saveName(std::move(name));
                                };
                                startDetached(editText(this, agent->name(), 80, std::move(save),
                                                       tx("Change name", "Name ändern"), {std::nullopt, 1, std::nullopt}),
                                              "changing an agent's name");
                            });
    _roleRow = makeValueRow(QStringLiteral("profile-instructions"), QStringLiteral("psychology"),
                            {"Role & instructions", "Rolle & Anweisungen"}, std::nullopt, [this] {
                                const std::optional<Agent> agent = _agent();
                                if (!agent)
                                    return;
                                QPointer<AgentProfileScreen> self(this);
                                TextSaveAction save = [self](QString text) -> QCoro::Task<void> {
                                    if (!self)
                                        throw ActionCancelled();
                                    co_await self->saveInstructions(std::move(text));
                                };
                                startDetached(editText(this, agent->instructions(), 4000, std::move(save),
                                                       tx("Role & instructions", "Rolle & Anweisungen"),
                                                       {agent->id(), 8, QStringLiteral("instructions")}),
                                              "changing an agent's instructions");
                            });
    _knowledgeRow = makeValueRow(QStringLiteral("profile-knowledge"), QStringLiteral("menu_book"),
                                 {"Knowledge", "Wissen"}, std::nullopt, [this] {
                                     // The page's title names the agent, so the view goes without its
                                     // own; it reads the name anew when the agent changes, and once
                                     // the agent is gone the page is plain "Knowledge" again.
                                     Text title([workspace = _app.workspace, id = _id] {
                                         // Captures the workspace and the id instead of the
                                         // screen, so the title can still be worked out when this
                                         // screen no longer exists.
                                         const std::optional<Workspace> value =
                                             workspace ? workspace->value() : std::nullopt;
                                         if (const std::optional<Agent> now = value ? value->agent(id) : std::nullopt)
                                             return knowledgeTitle(now->name());
                                         return tx("Knowledge", "Wissen");
                                     });
                                     _openPanelPage(panels::memoryPage, title, QStringLiteral("profile-knowledge"));
                                 });
    _activateRow = makeActionRow(QStringLiteral("profile-activate"), QStringLiteral("bolt"),
                                 {"Activate abilities", "Fähigkeiten aktivieren"}, [this] {
                                     // Activating is an ordinary change of the agent's type. Once
                                     // the record is no longer of the chat type, _sync hides this
                                     // row and brings up the tools section.
                                     Agent::Changes changes;
                                     changes.agentType = AgentType::assistant;
                                     startDetached(_update(changes), "activating an agent's abilities");
                                 });
    column->addWidget(new FormGroup(std::nullopt, {_nameRow, _roleRow, _knowledgeRow, _activateRow}));

    // Kept in a local variable because _sync never addresses this row by itself; it comes and goes
    // with the whole tools group.
    auto *abilities = makeValueRow(QStringLiteral("profile-abilities"), QStringLiteral("verified_user"),
                                   {"Abilities", "Fähigkeiten"}, std::nullopt, [this] {
                                       // Tested at the click, because this row stays visible
                                       // without a connection, unlike the Google and mailbox rows,
                                       // which _sync hides. The user gets an explanation in place
                                       // of a page that could not load.
                                       if (_connected()) {
                                           _openPanelPage(panels::abilities, {"Abilities", "Fähigkeiten"},
                                                          QStringLiteral("profile-abilities"));
                                           return;
                                       }
                                       showInformation(
                                           this, tx("Abilities", "Fähigkeiten"),
                                           tx("The tool permissions could not be loaded without an active server "
                                              "connection. Sign in again and check the connection to your Halvo "
                                              "server.",
                                              "Die Werkzeugrechte konnten ohne aktive Serververbindung nicht geladen "
                                              "werden. Melde dich erneut an und prüfe die Verbindung zu deinem "
                                              "Halvo-Server."));
                                   });
    _googleRow = makeValueRow(QStringLiteral("profile-google"), QStringLiteral("calendar_month"), Text("Google", "Google"),
                              std::nullopt, [this] {
                                  _openPanelPage(panels::google, {"Google", "Google"},
                                                 QStringLiteral("profile-google"));
                              });
    _mailboxRow = makeValueRow(QStringLiteral("profile-mailbox"), QStringLiteral("mail_outline"),
                               {"Email mailbox", "E-Mail-Postfach"}, std::nullopt, [this] {
                                   _openPanelPage(panels::mailboxPage, {"Email mailbox", "E-Mail-Postfach"},
                                                  QStringLiteral("profile-mailbox"));
                               });
    auto *workspace = makeValueRow(QStringLiteral("profile-workspace"), QStringLiteral("folder_open"),
                                   {"Workspace", "Arbeitsbereich"}, std::nullopt, [this] {
                                       if (Navigator *navigator = Navigator::of(this))
                                           startDetached(navigator->push(locations::workspaceFiles(_id)),
                                                         "opening an agent's workspace");
                                   });
    _toolsLabel = sectionLabel({"Tools", "Werkzeuge"}, QStringLiteral("profile-tools-label"));
    column->addWidget(_toolsLabel);
    _tools = new FormGroup(std::nullopt, {abilities, _googleRow, _mailboxRow, workspace});
    column->addWidget(_tools);
    column->addSpacing(24);

    _pauseRow = new SwitchRow(QStringLiteral("profile-pause"), QStringLiteral("pause"), {"Pause", "Pausieren"}, false);
    connect(_pauseRow, &SwitchRow::toggled, this, [this](bool on) {
        // On writes paused and off writes active. What the switch shows afterwards is taken from
        // the record again by the _sync at the end of _update.
        Agent::Changes changes;
        changes.status = on ? AgentStatus::paused : AgentStatus::active;
        startDetached(_update(changes), "pausing an agent");
    });
    // Reset and delete are offered whatever the agent's type, state or connection, so neither row
    // needs a member for _sync.
    auto *reset = makeActionRow(QStringLiteral("profile-reset"), QStringLiteral("restart_alt"),
                                {"Reset agent", "Agent zurücksetzen"},
                                [this] { startDetached(_reset(), "resetting an agent"); });
    auto *remove = makeDangerRow(QStringLiteral("profile-delete"), QStringLiteral("delete_outline"),
                                 {"Delete agent", "Agent löschen"},
                                 [this] { startDetached(_delete(), "deleting an agent"); });
    column->addWidget(new FormGroup(std::nullopt, {_pauseRow, reset, remove}));
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    column->addStretch(1);

    _pages->addWidget(_page);
    _pages->addWidget(_notFound);
    // Both pages have to be in the stack by now, since QStackedLayout can only make a widget
    // current that it already contains.
    _sync();
    // _sync writes some texts directly in the current language, such as "Paused" or "Switched
    // off". They are not bound to the language, so they have to be written again when it changes.
    onLanguageChange(this, [this] { _sync(); });
    // With no workspace _agent finds nothing, so the not-found page stays and there is nothing to
    // follow.
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &AgentProfileScreen::_onChange);
}

// Looks the agent up afresh on each call, so callers see the present record and need not keep one
// that could go stale. The result is empty when there is no controller, when it holds no
// workspace, or when the workspace has no agent with this id; callers treat the three alike.
std::optional<Agent> AgentProfileScreen::_agent() const
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    return workspace ? workspace->agent(_id) : std::nullopt;
}

// True when the workspace holds both a service address and a token, neither of them empty. It
// sends no request, so it tells that the page can try the service, not that the service answers.
// An address with an empty token counts as not connected.
bool AgentProfileScreen::_connected() const
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    return workspace && workspace->agentServiceUrl() && !workspace->agentServiceUrl()->isEmpty() &&
           workspace->apiToken() && !workspace->apiToken()->isEmpty();
}

void AgentProfileScreen::_onChange(const WorkspaceChange &change)
{
    // The account matters because the address and the token decide which rows are offered, the
    // tasks because the page shows whether the agent is working. A change that touches just
    // another agent passes by.
    if (change.everything || change.account || change.tasks || change.touchesAgent(_id))
        _sync();
}

// Derives what the page shows from the workspace and keeps no edits of its own, so it can run at
// any time and as often as needed. It must run on the page that is still alive, which is why
// _update checks first.
void AgentProfileScreen::_sync()
{
    const std::optional<Agent> agent = _agent();
    _pages->setCurrentWidget(agent ? static_cast<QWidget *>(_page) : _notFound);
    if (!agent)
        return;
    // Used without a check: an agent was found above, and that takes both a controller and a
    // workspace in it.
    const std::optional<Workspace> workspace = _app.workspace->value();
    const bool working = workspace->isAgentWorking(_id);
    const bool paused = agent->status() == AgentStatus::paused;
    // True on the first run, when there is no avatar yet, and whenever the kind differs from the
    // one last built. Deleting a widget also takes it out of its layout, so the new avatar stands
    // alone in the holder.
    if (!_avatar || _avatarKind != agent->avatar()) {
        // A new kind is a new face; the design and the blinking follow in place.
        delete _avatar;
        // The clock is dereferenced, so the context must carry one as soon as an agent can be
        // shown.
        _avatar = new AgentAvatar(agent->avatar(), avatarSize, std::nullopt, true, agent->avatarDesign(), working,
                                  _avatarPlace, *_app.clock);
        _avatar->setObjectName(QStringLiteral("profile-avatar"));
        _avatarPlace->layout()->addWidget(_avatar);
        // Remembered for the comparison in the next run; without it each change in the workspace
        // would build the avatar again and restart its movement.
        _avatarKind = agent->avatar();
    } else {
        _avatar->setDesign(agent->avatarDesign());
        _avatar->setAnimate(working);
    }
    _name->setText(agent->name());
    // Paused wins over working: an agent that is both reads "Paused", although its avatar keeps
    // moving, since that follows the working state alone.
    const QString status = paused ? tx("Paused", "Pausiert") : working ? tx("Working", "Arbeitet") : QString();
    _status->setText(status);
    // A hidden label takes no room in the column, whereas an empty visible one would leave a gap
    // under the name.
    _status->setVisible(!status.isEmpty());

    _nameRow->setValue(agent->name());
    // The row shows the short role, while its sheet edits the instructions. An empty role becomes
    // no value at all.
    _roleRow->setValue(agent->role().isEmpty() ? std::nullopt : std::optional<QString>(agent->role()));
    // Memory being on is the plain case and gets no value; just the off state is spelled out.
    _knowledgeRow->setValue(agent->memoryEnabled() ? std::nullopt
                                                   : std::optional<QString>(tx("Switched off", "Ausgeschaltet")));
    // A chat agent gets the activate row and no tools; the other types get the tools and no
    // activate row.
    const bool chat = agent->agentType() == AgentType::chat;
    _activateRow->setVisible(chat);
    _toolsLabel->setVisible(!chat);
    _tools->setVisible(!chat);
    const bool connected = _connected();
    // Set even while the whole group is hidden, so the rows are already right when the group
    // appears after activation.
    _googleRow->setVisible(connected);
    _mailboxRow->setVisible(connected);
    // A chat agent normally has no pause switch, but one that is paused keeps it, or it could not
    // be resumed here. After resuming, chat is true and paused is false, so the switch goes.
    _pauseRow->setVisible(!chat || paused);
    _pauseRow->setOn(paused);
}

// Shared by the rows that open a panel as a page of its own. If the agent has vanished since the
// row was drawn, nothing opens.
void AgentProfileScreen::_openPanelPage(const char *panel, const Text &title, const QString &keys)
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    if (!workspace || !workspace->agent(_id))
        return;
    PanelArguments arguments{_id, std::nullopt, {}, {}};
    // Hands over copies of the agents except this one: with A, B and C in the workspace and B on
    // this page, the panel receives A and C in workspace order.
    for (const Agent &other : workspace->agents())
        if (other.id() != _id)
            arguments.otherAgents << other;
    startDetached(showPanelPage(this, _app, QString::fromLatin1(panel), title, std::move(arguments), keys),
                  "showing an agent's view");
}

// Throws when the agent or the controller is gone, so the waiting sheet learns that nothing was
// saved. The record goes out whole, with the name as the one field replaced.
QCoro::Task<void> AgentProfileScreen::saveName(QString name)
{
    const std::optional<Agent> agent = _agent();
    if (!agent || !_app.workspace)
        throw std::runtime_error("The agent is gone.");
    Agent::Changes changes;
    changes.name = std::move(name);
    co_await AgentOperations::of(*_app.workspace).updateAgent(agent->copyWith(changes));
}

QCoro::Task<void> AgentProfileScreen::saveInstructions(QString instructions)
{
    // Read now, not when the sheet opened: a rename, a pause or a new face
    // from meanwhile goes along unchanged.
    const std::optional<Agent> agent = _agent();
    if (!agent || !_app.workspace)
        throw std::runtime_error("The agent is gone.");
    Agent::Changes changes;
    changes.instructions = std::move(instructions);
    co_await AgentOperations::of(*_app.workspace).updateAgent(agent->copyWith(changes));
}

// Runs a single change, such as a pause or an activation, through runAction. Unlike the two saves,
// it ends quietly when the agent is gone, as no sheet waits for an answer.
QCoro::Task<void> AgentProfileScreen::_update(Agent::Changes changes)
{
    QPointer<AgentProfileScreen> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    // The changed copy is made now and owned by the call, so the request doesn't depend on the
    // page staying alive.
    ControllerCall call = [changed = agent->copyWith(changes)](WorkspaceController &workspace) {
        return AgentOperations::of(workspace).updateAgent(changed);
    };
    co_await runAction(this, _app.workspace, std::move(call));
    // A failure leaves the switch as the workspace has it.
    if (self)
        _sync();
}

// Asks first, then acts. Nothing of the page is touched after the request, so no check follows it.
QCoro::Task<void> AgentProfileScreen::_reset()
{
    QPointer<AgentProfileScreen> self(this);
    const bool yes = co_await confirmAction(
        this, tx("Reset agent?", "Agent zurücksetzen?"),
        tx("Running answers are cancelled. Chat history and memory are kept.",
           "Laufende Antworten werden abgebrochen. Chatverlauf und Gedächtnis bleiben erhalten."),
        tx("Reset", "Zurücksetzen"));
    // The order counts: isVisible is a call on this object and may only be made once self has
    // shown that it still exists. A page that is no longer visible when the answer comes drops the
    // reset, even after a yes.
    if (!yes || !self || !isVisible())
        co_return;
    // The id is copied into the call, which can then run without reading from the page.
    ControllerCall call = [id = _id](WorkspaceController &workspace) { return AgentOperations::of(workspace).resetAgent(id); };
    co_await runAction(this, _app.workspace, std::move(call));
}

// Follows the same steps as _reset, but leaves the page on success, since its agent no longer
// exists.
QCoro::Task<void> AgentProfileScreen::_delete()
{
    QPointer<AgentProfileScreen> self(this);
    const bool yes = co_await confirmAction(this, tx("Delete agent?", "Agent löschen?"),
                                            tx("The agent and its chat will be removed.",
                                               "Der Agent und sein Chat werden entfernt."),
                                            tx("Delete", "Löschen"), true);
    if (!yes || !self || !isVisible())
        co_return;
    ControllerCall call = [id = _id](WorkspaceController &workspace) { return AgentOperations::of(workspace).deleteAgent(id); };
    const bool done = co_await runAction(this, _app.workspace, std::move(call));
    // Goes to the chat list only if the deletion succeeded and the user is still on this page;
    // otherwise it would pull them away from wherever they have gone meanwhile. After a failure
    // the profile stays open.
    if (done && self && isVisible())
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::chats());
}

} // namespace halvo
