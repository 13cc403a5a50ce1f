#include "app/AppScreens.h"

#include "features/chat/ChatScreen.h"

namespace halvo {

// One line per route, in the route table's order. A route that has no line
// yet shows the error page with the way back to the chats.
Screens appScreens()
{
    Screens screens;
    screens.add(routes::chat, screen<ChatScreen>());
    // Outside the shell:    welcome, registration, login, forgot, verify, setup,
    //                       workspaceFiles, responseUsage, avatarLibrary, avatarNew, avatarEdit
    // The chats branch:     chats, createAgent, chat, agentProfile (and the chat rail)
    // The other branches:   tasks, approvals, profile, settings, overview, knowledge, calendar
    return screens;
}

} // namespace halvo
