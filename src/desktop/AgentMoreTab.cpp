/*
 * The tab with an agent's time zone and its pause, reset and delete actions. Texts that name the
 * agent are bound through AgentTexts as functions of the agent. A click starts a coroutine that
 * looks the agent up anew by its id, wraps the matching AgentOperations call and passes it to
 * runAction. Reset and delete ask for confirmation first, and after that wait they check that the
 * tab still exists before using it.
 */
#include "desktop/AgentMoreTab.h"

#include "application/Detached.h"
#include "application/AgentOperations.h"
#include "application/WorkspaceController.h"
#include "design/DialogOverlay.h"
#include "design/FlowLayout.h"
#include "design/HalvoStyle.h"
#include "design/RunAction.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Leaves out the text and the variant: the caller binds a label with the agent's name and chooses
// the look, softDanger for deleting and outlined for the other two.
QPushButton *dangerButton(const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    button->setMinimumHeight(46);
    return button;
}

} // namespace

AgentMoreTab::AgentMoreTab(const AppContext &app, QString agentId, AgentTexts &texts, QWidget *parent)
    : QWidget(parent), _app(app), _agentId(std::move(agentId))
{
    setObjectName(QStringLiteral("settings-more"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *zone = new SettingsCard(QStringLiteral("settings-zone-card"), QStringLiteral("public"), false, this);
    bindText(zone->title(), {"Time zone", "Zeitzone"});
    auto *follows = mutedText(zone);
    // The function captures nothing and reads the agent it is handed, so it does not depend on
    // this tab or on an agent kept from earlier.
    texts.bind(follows, [](const Agent &agent) {
        return tx("Routines and events of %1 follow this time zone.",
                  "Routinen und Termine von %1 richten sich nach dieser Zeitzone.")
            .arg(agent.name());
    });
    zone->content()->addWidget(follows);
    auto *timezone = mutedText(zone);
    timezone->setObjectName(QStringLiteral("settings-timezone"));
    texts.bind(timezone,
               [](const Agent &agent) { return tx("Time zone: %1", "Zeitzone: %1").arg(agent.timezone()); });
    zone->content()->addWidget(timezone);
    column->addWidget(zone);

    auto *danger = new SettingsCard(QStringLiteral("settings-danger-card"), QStringLiteral("warning_amber"), true, this);
    bindText(danger->title(), {"Danger zone", "Gefahrenbereich"});
    auto *explain = mutedText(danger);
    texts.bind(explain, [](const Agent &agent) {
        return tx("Pausing stops %1. Resetting cancels stuck answers and frees the chat again. Deleting permanently "
                  "removes chat, knowledge and files.",
                  "Pausieren hält %1 an. Zurücksetzen bricht hängende Antworten ab und gibt den Chat wieder frei. "
                  "Löschen entfernt Chat, Wissen und Dateien endgültig.")
            .arg(agent.name());
    });
    danger->content()->addWidget(explain);
    auto *buttons = new QWidget(danger);
    auto *flow = new FlowLayout(buttons, 12, 12);
    auto *pause = dangerButton(QStringLiteral("settings-pause"), buttons);
    setButtonVariant(pause, ButtonVariant::outlined);
    // German in both languages, like the chat's own pause control.
    texts.bind(pause, [](const Agent &agent) {
        // Tests the same condition as togglePause, so the label names what the click will do: a
        // paused agent offers "fortsetzen", one in another status "pausieren".
        return agent.name() +
               (agent.status() == AgentStatus::paused ? QStringLiteral(" fortsetzen") : QStringLiteral(" pausieren"));
    });
    // A slot cannot await, so the coroutine is started detached, with a phrase that describes the
    // work.
    connect(pause, &QPushButton::clicked, this, [this] { startDetached(togglePause(), "pausing an agent"); });
    flow->addWidget(pause);
    auto *reset = dangerButton(QStringLiteral("settings-reset"), buttons);
    setButtonVariant(reset, ButtonVariant::outlined);
    texts.bind(reset, [](const Agent &agent) { return tx("Reset %1", "%1 zurücksetzen").arg(agent.name()); });
    // The explicit this-> is needed: the local button named reset hides the method of the same
    // name, as remove does further down.
    connect(reset, &QPushButton::clicked, this, [this] { startDetached(this->reset(), "resetting an agent"); });
    flow->addWidget(reset);
    auto *remove = dangerButton(QStringLiteral("settings-delete"), buttons);
    setButtonVariant(remove, ButtonVariant::softDanger);
    texts.bind(remove, [](const Agent &agent) { return tx("Delete %1", "%1 löschen").arg(agent.name()); });
    connect(remove, &QPushButton::clicked, this, [this] { startDetached(this->remove(), "deleting an agent"); });
    flow->addWidget(remove);
    danger->content()->addWidget(buttons);
    column->addWidget(danger);
}

// Looked up at the time of the call, so an action works from the workspace's present state. Empty
// without a controller, a workspace or an agent of this id; the actions then end without asking or
// changing anything.
std::optional<Agent> AgentMoreTab::_agent() const
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    return workspace ? workspace->agent(_agentId) : std::nullopt;
}

QCoro::Task<void> AgentMoreTab::togglePause()
{
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    Agent::Changes changes;
    // A toggle with two outcomes: paused becomes active, and a status other than paused becomes
    // paused. There is no question first, since a second click takes it back.
    changes.status = agent->status() == AgentStatus::paused ? AgentStatus::active : AgentStatus::paused;
    // The changed agent is a copy made here and owned by the call, so it does not depend on this
    // coroutine's locals.
    ControllerCall call = [changed = agent->copyWith(changes)](WorkspaceController &workspace) {
        return AgentOperations::of(workspace).updateAgent(changed);
    };
    co_await runAction(actionContext(this), _app.workspace, std::move(call));
}

QCoro::Task<void> AgentMoreTab::reset()
{
    // The tab can be destroyed while the question is open; the guarded pointer then turns null,
    // whereas `this` would dangle.
    QPointer<AgentMoreTab> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    // Taken before the question, so the success message names the agent as the question did, even
    // if it was renamed meanwhile.
    const QString name = agent->name();
    // A plain alert: the question is its text, without a title.
    const bool yes = co_await confirmAction(
        this, QString(),
        tx("Running answers of %1 are cancelled. Chat history and memory are kept. Reset?",
           "Laufende Antworten von %1 werden abgebrochen. Chatverlauf und Gedächtnis bleiben erhalten. "
           "Zurücksetzen?")
            .arg(name),
        tx("Reset", "Zurücksetzen"));
    // Must come before _agentId or `this` is used again, because the member function resumes here
    // even if its object has gone.
    if (!yes || !self)
        co_return;
    // Carries the id instead of the agent read earlier, so nothing outdated from before the
    // question is sent along.
    ControllerCall call = [id = _agentId](WorkspaceController &workspace) { return AgentOperations::of(workspace).resetAgent(id); };
    ActionReport report;
    report.success = tx("%1 was reset. You can write again.", "%1 wurde zurückgesetzt. Du kannst wieder schreiben.")
                         .arg(name);
    co_await runAction(actionContext(this), _app.workspace, std::move(call), std::move(report));
}

QCoro::Task<void> AgentMoreTab::remove()
{
    QPointer<AgentMoreTab> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent)
        co_return;
    const bool yes = co_await confirmAction(
        this, QString(),
        tx("Permanently delete %1 with chat, knowledge and files?",
           "%1 mit Chat, Wissen und Dateien endgültig löschen?")
            .arg(agent->name()),
        tx("Delete", "Löschen"));
    // Closing the question without agreeing and losing the tab end the same way: nothing is
    // deleted.
    if (!yes || !self)
        co_return;
    ControllerCall call = [id = _agentId](WorkspaceController &workspace) { return AgentOperations::of(workspace).deleteAgent(id); };
    const bool done = co_await runAction(actionContext(this), _app.workspace, std::move(call));
    // The second await needs its own check of the tab. The chat list opens after a successful
    // deletion, since this page's agent is then gone; after a failure the user stays here. Without
    // a navigator around the tab, the step is skipped.
    if (done && self)
        if (Navigator *navigator = Navigator::of(this))
            navigator->go(locations::chats());
}

} // namespace halvo
