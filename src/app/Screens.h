#pragma once
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"
#include "navigation/Routes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace halvo {

// Builds the page of one route. The page is handed to the router, which owns
// it from then on and deletes it when it leaves the page stack.
using PageBuilder = std::function<QWidget *(const RouteMatch &match, const AppContext &app)>;

// Builds the chat list for the desktop chat rail: the compact column of
// avatars, or the full list (embedded, with the open chat marked).
using ChatRailBuilder =
    std::function<QWidget *(const AppContext &app, bool compactRail, const std::optional<QString> &selectedId)>;

// The screens of one router: a page builder per route name (see routes:: in
// Routes.h) and the chat rail's list. A route without a builder shows the
// error page. The app's own set comes from appScreens(); tests make theirs.
class Screens {
public:
    Screens &add(const QString &routeName, PageBuilder builder);
    Screens &setChatRail(ChatRailBuilder builder);
    // The agent's view of this name (see panels:: in PanelViews.h) for the chat.
    Screens &addPanel(const QString &panelName, PanelViewBuilder builder);
    // The same for an agent view laid over the window (see PanelViews::open).
    Screens &addOverlay(const QString &panelName, OverlayViewBuilder builder);

    PageBuilder page(const QString &routeName) const { return _pages.value(routeName); }
    // The route names that have a page builder, sorted.
    QStringList routeNames() const;
    const ChatRailBuilder &chatRail() const { return _chatRail; }
    const PanelViews &panels() const { return _panels; }

private:
    QHash<QString, PageBuilder> _pages;
    ChatRailBuilder _chatRail;
    PanelViews _panels;
};

} // namespace halvo

namespace halvo {

// The builder of a screen class whose constructor takes its route and the app
// context, so that the registration reads like the route table:
//     screens.add(routes::chat, screen<ChatPage>());
template <typename Page> PageBuilder screen()
{
    return [](const RouteMatch &match, const AppContext &app) -> QWidget * { return new Page(match, app); };
}

// The builder of an agent's view whose constructor takes the view's
// arguments, the app context and then the `options` given here:
//     screens.addPanel(panels::google, panel<GooglePageView>(googleAccountsOrigin()));
template <typename View, typename... Options> PanelViewBuilder panel(Options... options)
{
    return [options...](const PanelArguments &arguments, const AppContext &app) -> QWidget * {
        return new View(arguments, app, options...);
    };
}

// The builder of an agent's view laid over the window of the page that opens
// it, whose constructor takes that page, the agent's id and the app context,
// and whose open() shows it:
//     screens.addOverlay(panels::voiceCall, overlay<VoiceCallScreen>());
template <typename View> OverlayViewBuilder overlay()
{
    return [](QWidget *context, const PanelArguments &arguments, const AppContext &app) -> QWidget * {
        auto *view = new View(context, arguments.agentId, app);
        view->open();
        return view;
    };
}

} // namespace halvo
