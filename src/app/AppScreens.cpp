#include "app/AppScreens.h"

#include "desktop/AgentMemoryPanel.h"
#include "desktop/KnowledgeScreen.h"
#include "features/account/AccountScreen.h"
#include "features/account/RecoveryScreen.h"
#include "features/account/WelcomeScreen.h"
#include "features/agents/CreateAgentScreen.h"
#include "features/avatars/AvatarEditorScreen.h"
#include "features/avatars/AvatarLibraryScreen.h"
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
    screens.add(routes::setup, screen<CreateAgentScreen>());
    screens.add(routes::responseUsage, screen<ResponseUsageScreen>());
    screens.add(routes::avatarLibrary, screen<AvatarLibraryScreen>());
    screens.add(routes::avatarNew, screen<AvatarEditorScreen>());
    screens.add(routes::avatarEdit, screen<AvatarEditorScreen>());
    // Still to come: workspaceFiles

    // The chats branch
    screens.add(routes::chats, screen<ChatsScreen>());
    screens.add(routes::createAgent, screen<CreateAgentScreen>());
    screens.add(routes::chat, screen<ChatScreen>());
    screens.setChatRail([](const AppContext &app, bool compactRail, const std::optional<QString> &selectedId) {
        return new ChatsScreen(app, compactRail, true, selectedId);
    });
    // Still to come: agentProfile

    // The other branches, still to come: tasks, approvals, profile, settings, overview, calendar
    screens.add(routes::knowledge, screen<KnowledgeScreen>());

    // The agent's views in the chat, still to come: panels::settings, workspace, tasks
    screens.addPanel(panels::memory, &AgentMemoryPanel::build);
    return screens;
}

} // namespace halvo
