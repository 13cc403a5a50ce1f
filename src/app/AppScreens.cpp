#include "app/AppScreens.h"

#include "desktop/AgentMemoryPanel.h"
#include "desktop/AgentSettingsPanel.h"
#include "desktop/KnowledgeScreen.h"
#include "features/account/AccountScreen.h"
#include "features/account/RecoveryScreen.h"
#include "features/account/WelcomeScreen.h"
#include "features/agents/AgentAbilitiesPage.h"
#include "features/agents/AgentProfileScreen.h"
#include "features/agents/CreateAgentScreen.h"
#include "features/agents/CredentialsView.h"
#include "features/agents/GoogleConnection.h"
#include "features/agents/MailboxPage.h"
#include "application/rules/SecretRules.h"
#include "features/approvals/ApprovalsScreen.h"
#include "features/avatars/AvatarEditorScreen.h"
#include "features/avatars/AvatarLibraryScreen.h"
#include "features/calendar/CalendarScreen.h"
#include "features/chat/ChatScreen.h"
#include "features/chats/ChatsScreen.h"
#include "features/profile/ProfileScreen.h"
#include "features/profile/SettingsScreen.h"
#include "features/tasks/TasksScreen.h"
#include "features/usage/ResponseUsageScreen.h"
#include "features/voice/VoiceCallScreen.h"
#include "features/workspace/WorkspaceScreen.h"

namespace halvo {

// One line per route, in the route table's order. A route without a line
// shows the error page with the way back to the chats.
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
    screens.add(routes::workspaceFiles, screen<WorkspaceScreen>());

    // The chats branch
    screens.add(routes::chats, screen<ChatsScreen>());
    screens.add(routes::createAgent, screen<CreateAgentScreen>());
    screens.add(routes::chat, screen<ChatScreen>());
    screens.setChatRail([](const AppContext &app, bool compactRail, const std::optional<QString> &selectedId) {
        return new ChatsScreen(app, compactRail, true, selectedId);
    });
    screens.add(routes::agentProfile, screen<AgentProfileScreen>());

    // The other branches (the overview is redirected to the chats: no line)
    screens.add(routes::tasks, screen<TasksScreen>());
    screens.add(routes::approvals, screen<ApprovalsScreen>());
    screens.add(routes::profile, screen<ProfileScreen>());
    screens.add(routes::settings, screen<SettingsScreen>());
    screens.add(routes::knowledge, screen<KnowledgeScreen>());
    screens.add(routes::calendar, screen<CalendarScreen>());

    // The agent's views in the chat, on the profile and in the settings panel
    screens.addPanel(panels::settings, panel<AgentSettingsPanel>());
    screens.addPanel(panels::abilities, panel<AgentAbilitiesPage>());
    screens.addPanel(panels::memory, panel<AgentMemoryPanel>(AgentMemoryPanel::withTitle));
    // The knowledge page names the agent in its own title.
    screens.addPanel(panels::memoryPage, panel<AgentMemoryPanel>(!AgentMemoryPanel::withTitle));
    screens.addPanel(panels::workspace, panel<WorkspaceScreen>());
    screens.addPanel(panels::credentials, panel<CredentialsView>());
    screens.addPanel(panels::mailbox, panel<MailboxCard>());
    screens.addPanel(panels::mailboxPage, panel<MailboxPageView>());
    screens.addPanel(panels::google, panel<GooglePageView>(googleAccountsOrigin()));
    screens.addOverlay(panels::voiceCall, overlay<VoiceCallScreen>());
    return screens;
}

} // namespace halvo
