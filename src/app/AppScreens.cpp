#include "app/AppScreens.h"

#include "features/agents/CreateAgentScreen.h"
#include "features/avatars/AvatarEditorScreen.h"
#include "features/avatars/AvatarLibraryScreen.h"

namespace halvo {

// One line per route, in the route table's order. A route that has no line
// yet shows the error page with the way back to the chats.
Screens appScreens()
{
    Screens screens;
    // Outside the shell:    welcome, registration, login, forgot, verify, setup,
    //                       workspaceFiles, responseUsage, avatarLibrary, avatarNew, avatarEdit
    // The chats branch:     chats, createAgent, chat, agentProfile (and the chat rail)
    // The other branches:   tasks, approvals, profile, settings, overview, knowledge, calendar
    screens.add(routes::setup, screen<CreateAgentScreen>());
    screens.add(routes::avatarLibrary, screen<AvatarLibraryScreen>());
    screens.add(routes::avatarNew, screen<AvatarEditorScreen>());
    screens.add(routes::avatarEdit, screen<AvatarEditorScreen>());
    screens.add(routes::createAgent, screen<CreateAgentScreen>());
    return screens;
}

} // namespace halvo
