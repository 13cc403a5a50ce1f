/*
 * Shows one of three stacked layers: a progress ring at index 0, a not-loaded notice at index 1
 * and a scrolling column at index 2. The constructor builds all three but leaves the column empty,
 * and arranges for the load to start when the page is first shown. The load needs two things, the
 * permissions from the service and the agent from the workspace, and only when it has both does it
 * fill the column and switch to it. Until then list() returns null.
 */
#include "features/agents/AgentAbilitiesPage.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/PermissionClient.h"
#include "design/EmptyState.h"
#include "design/FirstLoad.h"
#include "design/ProgressRing.h"
#include "design/ScrollColumn.h"
#include "design/ThemedLabel.h"
#include "features/agents/AbilityList.h"
#include "l10n/Language.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

AgentAbilitiesPage::AgentAbilitiesPage(const PanelArguments &arguments, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _arguments(arguments)
{
    setObjectName(QStringLiteral("abilities-page"));
    _stack = new QStackedLayout(this);

    auto *loading = new QWidget(this);
    auto *center = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(28, ColorRole::primary, loading);
    center->addWidget(ring, 0, Qt::AlignCenter);
    loading->setObjectName(QStringLiteral("abilities-loading"));
    _stack->addWidget(loading);

    auto *failed = new EmptyState({"Not loaded", "Nicht geladen"},
                                  {"The abilities could not be loaded. Check the connection to your Halvo server.",
                                   "Die Fähigkeiten konnten nicht geladen werden. Prüfe die Verbindung zu deinem "
                                   "Halvo-Server."},
                                  AvatarKind::nova, nullptr, this);
    failed->setObjectName(QStringLiteral("abilities-not-loaded"));
    _stack->addWidget(failed);

    _scroll = new ScrollColumn(600, this, {20, 8, 20, 24});
    _scroll->setObjectName(QStringLiteral("abilities-scroll"));
    _stack->addWidget(_scroll);
    _stack->setCurrentIndex(0);
    // The three layers must be in the stack before this, because _load picks them by index: 1 for
    // the notice, 2 for the column.
    loadWhenFirstShown(this, [this] { return _load(); }, "loading the tool permissions");
}

QCoro::Task<void> AgentAbilitiesPage::_load()
{
    // The page can be destroyed while the request is under way, so the guard is taken before the
    // first co_await and tested before a member is touched again.
    QPointer<AgentAbilitiesPage> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    std::optional<PermissionMap> permissions;
    try {
        const std::optional<QJsonObject> answer = co_await PermissionClient(reader).list(_arguments.agentId);
        if (answer)
            permissions = readPermissions(*answer);
    } catch (...) {
        // Shown below as not loaded.
    }
    if (!self)
        co_return;
    // The agent is looked up after the wait, so its name and type are those the workspace holds
    // now. An agent removed in the meantime ends in the notice, even if its permissions arrived.
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const std::optional<Agent> agent = workspace ? workspace->agent(_arguments.agentId) : std::nullopt;
    if (!permissions || !agent) {
        _stack->setCurrentIndex(1);
        co_return;
    }
    auto *intro =
        new ThemedLabel({}, currentTheme().text.bodyMedium.withSize(14).withColor(ColorRole::onSurfaceVariant));
    intro->setObjectName(QStringLiteral("abilities-intro"));
    // The lambda keeps its own copy of the name, since the local agent is gone once this coroutine
    // ends.
    bindText(intro, Text([name = agent->name()] {
                 return tx("This is what %1 may do. These switches apply immediately. Anything that sends something "
                           "out still needs your approval.",
                           "Das darf %1. Diese Schalter gelten sofort. Alles, was etwas nach außen schickt, braucht "
                           "trotzdem deine Freigabe.")
                     .arg(name);
             }));
    _scroll->column()->addWidget(intro);
    _list = new AbilityList(_app, agent->id(), agent->agentType(), AbilityList::Look::page, _arguments.tool);
    _list->setPermissions(*permissions);
    _scroll->column()->addWidget(_list);
    _scroll->column()->addStretch(1);
    _stack->setCurrentIndex(2);
}

} // namespace halvo
