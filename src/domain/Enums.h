#pragma once
#include "domain/AvatarDesign.h"
#include "domain/EnumNames.h"

#include <QString>

namespace halvo {

enum class AgentStatus { active, paused };
enum class AgentType { chat, assistant, coding, research };
enum class TaskStatus { planned, inProgress, done };
enum class ApprovalStatus { pending, approved, rejected };
enum class Appearance { system, light, dark };
// Where the user can make a tool group usable.
enum class ToolFixPlace { abilities, google, mail };
// The state of the link to the service.
enum class ServiceConnection { connected, offline, sessionExpired, signedOut };

HALVO_ENUM_NAMES(AgentStatus, "active", "paused")
HALVO_ENUM_NAMES(AgentType, "chat", "assistant", "coding", "research")
HALVO_ENUM_NAMES(TaskStatus, "planned", "inProgress", "done")
HALVO_ENUM_NAMES(ApprovalStatus, "pending", "approved", "rejected")
HALVO_ENUM_NAMES(Appearance, "system", "light", "dark")
HALVO_ENUM_NAMES(ToolFixPlace, "abilities", "google", "mail")
HALVO_ENUM_NAMES(ServiceConnection, "connected", "offline", "sessionExpired", "signedOut")

// "Chat agent" / "Chat-Agent" and so on, in the current language.
QString label(AgentType type);

} // namespace halvo
