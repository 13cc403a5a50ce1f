#pragma once
#include "app/AppScreens.h"
#include "app/Router.h"
#include "app/Screens.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"

#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace halvo::test {

// What the screens of a fixture read: its controller (once built), service,
// connection and clock, over `base`, with the app's defaults for the rest.
AppContext appContext(ControllerFixture &fixture, AppContext base = {});

// Everything a screen needs, for tests that drive it as a user would: the
// controller over a temporary folder, an in-memory credential store and the
// fake service (from ControllerFixture), and a router with the test's screens
// in an offscreen window. The screens are the app's own unless the test
// registers its own for a route.
//
//     ScreenFixture s;
//     s.open(QStringLiteral("/chats/chat/a1"));
//     s.tap("send");
//     QCOMPARE(s.service.requestsTo("POST", "/v1/...").size(), 1);
//
// Given a language ("en", "de"), the app is in it for the fixture's whole life,
// controller included (hence the first base), and in the earlier one again
// once the fixture is gone.
class ScreenFixture : private LanguageScope, public ControllerFixture {
public:
    explicit ScreenFixture(const char *language = nullptr);
    ~ScreenFixture();

    Screens screens = appScreens();
    // What the screens get besides the fixture's own controller, service,
    // connection and clock (a scripted voice engine, a fake sign-in, ...);
    // taken when the window opens.
    AppContext context;

    // An onboarded account on the fake service with agent "a1" (conversation "c1").
    Workspace account(Workspace::Data data = {}) const;

    // Stores `workspace`, builds the controller, and shows a window `width`
    // pixels wide whose router goes to `location`. The screens are taken as
    // they are at this moment.
    Router &open(const QString &location, const Workspace &workspace, int width = 600);
    Router &open(const QString &location, int width = 600) { return open(location, account(), width); }

    // Publishes an edit of the workspace through the controller's own queue,
    // as the controller's work would (a streamed token, a sync).
    void change(std::function<Workspace(const Workspace &)> edit);
    // Moves the workspace to another token, as another sign-in would, so that
    // answers still on their way for the first one are dropped.
    void changeToken();

    Router &router() const { return *_router; }
    QWidget &window() const { return *_window; }
    QWidget *page() const { return _router->currentPage(); }
    QString location() const { return _router->currentLocation(); }

    // The visible widget of this name in the window (or in its sheets), or null.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        for (T *widget : _window->findChildren<T *>(name))
            if (widget->isVisibleTo(_window.get()))
                return widget;
        return nullptr;
    }
    // Clicks the visible button or widget of this name; false when there is none.
    bool click(const QString &name);
    // Clicks as a user would: after the layout that a new page or a changed
    // text asked for, so the click lands where the widget is drawn.
    bool tap(const QString &name);
    // Types into the visible text field of this name; false when there is none.
    bool type(const QString &name, const QString &text);

    // The text of the window's message bar; empty when none shows. A new bar
    // replaces the one showing, so the list holds one text at the most.
    QStringList messageBarTexts() const;
    QString messageBarText() const;

    // Changes the app language with the pages up, as the settings do: every
    // bound text is applied again in place. The language from before the
    // fixture comes back when it goes.
    void switchLanguage(const char *language);

    // The window's pictures in both themes and languages, with HALVO_SHOTS set
    // (see saveShots).
    void shot(const QString &name);

private:
    std::unique_ptr<QWidget> _window;
    Router *_router = nullptr;
};

} // namespace halvo::test
