#pragma once
#include "app/HalvoApp.h"
#include "app/Router.h"
#include "application/Providers.h"
#include "domain/Workspace.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace halvo::test {

// The whole app as a user meets it, for tests that walk a road through the
// real root view: HalvoApp over the fixture's controller pieces and fake
// service, in English with the light look, the what's-new sheet kept quiet.
//
//     RootRoad road;
//     road.service.on("POST", "/v1/tasks", ...);
//     Workspace::Data data;
//     data.agents = {makeAgent("a1", "c1")};
//     QVERIFY(road.start(std::move(data)));
//     QVERIFY(road.click("tasks-add"));
class RootRoad : private LanguageScope, public ControllerFixture {
public:
    RootRoad();
    ~RootRoad();

    // Stores `data` signed in, past welcome, consent and onboarding, shows the
    // app at `size` and waits until it has loaded the workspace.
    bool start(Workspace::Data data, QSize size = {1400, 860});

    HalvoApp &app() const { return *_app; }
    Router &router() const { return *_app->router(); }
    QString location() const { return router().currentLocation(); }
    // Waits until the router is at `location`.
    bool at(const QString &location) const;

    // The visible widget of this name, or null.
    QWidget *find(const QString &name) const;
    // Clicks where the widget is drawn, once it is laid out, visible and
    // enabled; false when that does not happen in time.
    bool click(const QString &name) const;
    // Types into the field of this name once it shows.
    bool type(const QString &name, const QString &text) const;
    // The text of the visible label of this name; empty when none shows.
    QString text(const QString &name) const;
    // The text of the message bar; empty when none shows.
    QString bar() const;

    // The visible row of the chat list for this agent, or null.
    QWidget *chatRow(const QString &agentId) const;
    // Clicks the agent's row once it shows and waits for its chat.
    bool openChat(const QString &agentId) const;

private:
    std::optional<ProviderScope> _scope;
    std::unique_ptr<HalvoApp> _app;
};

} // namespace halvo::test
