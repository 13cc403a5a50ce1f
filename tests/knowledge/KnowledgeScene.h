#pragma once
#include "application/Detached.h"
#include "design/ThemedLabel.h"
#include "design/PanelPage.h"
#include "features/agents/AgentKnowledge.h"
#include "navigation/PanelViews.h"
#include "support/ScreenFixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

namespace halvo::test {

using Reply = FakeAgentService::Reply;

inline const QString memoriesRoute = QStringLiteral("/v1/agents/a1/memories");
inline const QString journalRoute = QStringLiteral("/v1/agents/a1/journal");
inline const QString nightsRoute = QStringLiteral("/v1/agents/a1/sleep");

// The text of the visible label of this name, or none.
inline QString labelText(const ScreenFixture &s, const QString &key)
{
    auto *label = s.find<ThemedLabel>(key);
    return label ? label->text() : QString();
}

// The agent's changed record back from the service, as it was sent.
inline Reply echoChangedAgent(const FakeAgentService::Request &request)
{
    return Reply::json(200, request.body);
}

// One agent's knowledge as the agent profile shows it: the registered view on
// a page of its own, for a signed-in account whose
// agent "a1" is called Ada, over the chat list.
struct KnowledgeScene {
    ScreenFixture s;

    explicit KnowledgeScene(const char *language = "en") : s(language)
    {
        s.service.on("GET", "/v1/shared-memories", Reply::json(200, QByteArray(R"({"memories": []})")));
        s.service.on("GET", memoriesRoute, Reply::json(200, QByteArray(R"({"memories": []})")));
        s.service.on("GET", journalRoute, Reply::json(200, QByteArray(R"({"entries": []})")));
        s.service.on("GET", nightsRoute, Reply::json(200, QByteArray(R"({"nights": []})")));
        s.service.on("PATCH", "/v1/agents/[^/]+", echoChangedAgent);
    }

    static Agent ada(const QString &note = {}, const QString &learned = {}, const QString &id = QStringLiteral("a1"))
    {
        Agent::Data data = makeAgent(id, QStringLiteral("c1")).data();
        data.name = QStringLiteral("Ada");
        data.memory = note;
        data.dreamMemory = learned;
        return Agent(std::move(data));
    }
    Workspace account(const Agent &agent = ada()) const
    {
        Workspace::Data data;
        data.agents = {agent};
        return s.account(std::move(data));
    }

    // Opens the knowledge view of `agentId` and waits for its first load to end.
    AgentKnowledge *open(const Workspace &workspace, const QString &agentId = QStringLiteral("a1"), int width = 1280)
    {
        s.open(QStringLiteral("/chats"), workspace, width);
        AppContext app = s.context;
        app.panels = std::make_shared<PanelViews>(s.screens.panels());
        PanelArguments arguments;
        arguments.agentId = agentId;
        startDetached(showPanelPage(s.page(), appContext(s, app), QString::fromLatin1(panels::memory),
                                    Text("Knowledge", "Wissen"), arguments, QStringLiteral("agent-memory")),
                      "showing an agent's knowledge");
        if (!QTest::qWaitFor([&] { return s.find(QStringLiteral("agent-knowledge")) != nullptr; }))
            return nullptr;
        auto *view = s.find<AgentKnowledge>(QStringLiteral("agent-knowledge"));
        if (!QTest::qWaitFor([view] { return !view->isLoading(); }))
            return nullptr;
        // Rows added to a shown view show on the next turn of the event loop.
        QCoreApplication::processEvents();
        return view;
    }

    // The keys of the entry rows on screen, in order.
    QStringList entryRows() const
    {
        QStringList keys;
        for (QWidget *row : s.window().findChildren<QWidget *>(QRegularExpression(QStringLiteral("^memory-entry-[^-]+$"))))
            if (row->isVisibleTo(&s.window()))
                keys << row->objectName();
        return keys;
    }
};

} // namespace halvo::test
