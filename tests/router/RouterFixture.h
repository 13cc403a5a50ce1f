#pragma once
#include "app/Router.h"
#include "domain/Agent.h"
#include "domain/Workspace.h"
#include "navigation/Routes.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

namespace halvo::test {

// A page that remembers what the router built it from.
class RecordedPage : public QWidget {
public:
    explicit RecordedPage(const RouteMatch &match) : match(match) { setObjectName(QStringLiteral("page ") + match.location); }
    RouteMatch match;
};

inline const QStringList &allRouteNames()
{
    static const QStringList names{
        routes::welcome,      routes::registration, routes::login,       routes::forgot,       routes::verify,
        routes::setup,        routes::workspaceFiles, routes::responseUsage, routes::avatarLibrary, routes::avatarNew,
        routes::avatarEdit,   routes::chats,        routes::createAgent, routes::chat,         routes::agentProfile,
        routes::tasks,        routes::approvals,    routes::profile,     routes::settings,     routes::overview,
        routes::knowledge,    routes::calendar};
    return names;
}

// An onboarded account user with an assistant agent "a1".
inline Workspace accountWorkspace(Workspace::Data data = {})
{
    data.apiToken = QStringLiteral("tok-1");
    data.accountEmail = QStringLiteral("ada@example.com");
    data.onboardingCompleted = true;
    if (data.agents.isEmpty()) {
        Agent::Data agent;
        agent.id = QStringLiteral("a1");
        agent.agentType = AgentType::assistant;
        data.agents = {Agent(agent)};
    }
    return Workspace(data);
}

inline Workspace guestWorkspace()
{
    Workspace::Data data;
    data.guest = true;
    data.apiToken = QStringLiteral("guest-tok");
    data.onboardingCompleted = true;
    return Workspace(data);
}

// A window holding a router whose workspace and connection state the test
// sets by hand (unless `context` names a controller or a connection state to
// follow); every route builds a RecordedPage unless `withPages` is false.
struct RouterHarness {
    explicit RouterHarness(std::optional<Workspace> start = accountWorkspace(), int width = 600,
                           bool withPages = true, AppContext context = {})
        : workspace(std::move(start)), window(std::make_unique<QWidget>())
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Screens screens;
        if (withPages)
            for (const QString &name : allRouteNames())
                screens.add(name, [](const RouteMatch &match, const AppContext &) { return new RecordedPage(match); });
        const bool ownWorkspace = !context.workspace;
        const bool ownConnection = !context.connection;
        router = new Router(std::move(context), screens, window.get());
        layout->addWidget(router);
        if (ownWorkspace)
            router->setWorkspaceReader([this] { return workspace; });
        if (ownConnection)
            router->setSessionExpiredTest([this] { return expired; });
        window->resize(width, 800);
        window->show();
    }

    RecordedPage *page() const { return dynamic_cast<RecordedPage *>(router->currentPage()); }
    // As the controller publishes a whole new value.
    void setWorkspace(std::optional<Workspace> value)
    {
        workspace = std::move(value);
        router->applyChange(WorkspaceChange::all());
    }

    std::optional<Workspace> workspace;
    bool expired = false;
    std::unique_ptr<QWidget> window;
    Router *router;
};

} // namespace halvo::test
