#include "app/AppScreens.h"

#include "features/account/AccountScreen.h"
#include "features/account/RecoveryScreen.h"
#include "features/account/WelcomeScreen.h"
#include "features/chat/ChatScreen.h"
#include "features/chats/ChatsScreen.h"
#include "features/usage/ResponseUsageScreen.h"

namespace halvo {

// One line per route, in the route table's order. A route that has no line
// yet shows the error page with the way back to the chats.
Screens appScreens()
{
    Screens screens;
    // Outside the shell
    screens.add(routes::welcome, screen<WelcomeScreen>());
    screens.add(routes::registration, screen<AccountScreen>());
    screens.add(routes::login, screen<AccountScreen>());
    screens.add(routes::forgot, screen<RecoveryScreen>());
    screens.add(routes::verify, screen<RecoveryScreen>());
    screens.add(routes::responseUsage, screen<ResponseUsageScreen>());
    // Still to come: setup, workspaceFiles, responseUsage, avatarLibrary, avatarNew, avatarEdit

    // The chats branch
    screens.add(routes::chats, screen<ChatsScreen>());
    screens.add(routes::chat, screen<ChatScreen>());
    screens.setChatRail([](const AppContext &app, bool compactRail, const std::optional<QString> &selectedId) {
        return new ChatsScreen(app, compactRail, true, selectedId);
    });
    // Still to come: createAgent, agentProfile

    // The other branches, still to come: tasks, approvals, profile, settings, overview, knowledge, calendar
    return screens;
}

} // namespace halvo
