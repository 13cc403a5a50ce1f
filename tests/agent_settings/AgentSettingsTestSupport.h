/*
 * Builds the agent, the workspace and the permission answer that settings tests start from, and
 * opens the settings panel on top of them. A test puts settingsAgent into a workspace with
 * accountWith and hands that to openSettingsPanel, which relies on the agent's id being "a1".
 */
#pragma once
#include "desktop/AgentSettingsPanel.h"
#include "support/ScreenFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

namespace halvo::test {

inline Agent settingsAgent(AgentType type = AgentType::assistant)
{
    Agent::Data data;
    data.id = QStringLiteral("a1");
    data.name = QStringLiteral("Ada");
    data.role = QStringLiteral("Mail");
    data.instructions = QStringLiteral("Be kind.");
    data.conversationId = QStringLiteral("c1");
    data.agentType = type;
    return Agent(std::move(data));
}

// The fixture's account with this one agent.
inline Workspace accountWith(const ScreenFixture &s, const Agent &agent)
{
    Workspace::Data data;
    data.agents = {agent};
    return s.account(data);
}

inline Agent renamed(const Agent &agent, const QString &name)
{
    Agent::Changes changes;
    changes.name = name;
    return agent.copyWith(changes);
}

// The pairs keep their order and may repeat an id. {{"mail.send", false}} becomes {"permissions":
// [{"toolId": "mail.send", "allowed": false}]}.
inline QJsonObject permissionList(const QList<QPair<QString, bool>> &tools)
{
    QJsonArray list;
    for (const auto &[id, allowed] : tools)
        list.append(QJsonObject{{"toolId", id}, {"allowed", allowed}});
    return QJsonObject{{"permissions", list}};
}

// The settings panel of agent "a1" on a desktop-wide window, where the chat's
// side panel would show it.
inline AgentSettingsPanel *openSettingsPanel(ScreenFixture &s, const Workspace &workspace,
                                             std::optional<QString> tab = std::nullopt, const QString &tool = {})
{
    s.open(QStringLiteral("/chats/agent/a1"), workspace, 1200);
    AppContext context = appContext(s, s.context);
    // Set on the local copy of the context before the panel is built from it.
    context.panels = std::make_shared<PanelViews>(s.screens.panels());
    auto *panel = new AgentSettingsPanel(PanelArguments{QStringLiteral("a1"), std::move(tab), tool, {}}, context,
                                         s.page());
    // Sits flush with the page's right edge at full height: on a page 1200 wide it starts at x =
    // 680.
    panel->setGeometry(s.page()->width() - 520, 0, 520, s.page()->height());
    panel->show();
    panel->raise();
    return panel;
}

} // namespace halvo::test
