#pragma once
#include "domain/Enums.h"
#include "l10n/Text.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// How freely the agent may use a tool, told by a small badge on its row.
enum class AbilityBadge { free, read, approve, sandbox, network };

struct Ability {
    QString toolId; // the catalogue's id (see serviceToolId)
    Text label;
    Text description;
    AbilityBadge badge;
};

struct AbilitySection {
    Text title;
    QList<Ability> abilities;
};

// The tools the app knows how to explain, by topic and in the order shown.
// The service decides which of them an agent is offered.
const QList<AbilitySection> &abilityCatalogue();

Text badgeLabel(AbilityBadge badge);

// What the service allows the agent, by the service's tool ids.
using PermissionMap = QHash<QString, bool>;

// The permissions of a service answer ({"permissions": [{"toolId", "allowed"}]}):
// items that are no objects or have no text id are skipped, and only an
// "allowed" of exactly true allows. None when "permissions" is no list.
std::optional<PermissionMap> readPermissions(const QJsonObject &answer);

// The computer tool's id on the service depends on the agent's type.
inline constexpr char computerToolId[] = "workspace.bash";
QString serviceToolId(const QString &toolId, AgentType type);

// The service offers the catalogue's tool to this agent.
bool isOffered(const PermissionMap &permissions, const QString &toolId, AgentType type);
// The tool is switched on: for the computer tool, the type's id first, else
// the catalogue's own.
bool isAllowed(const PermissionMap &permissions, const QString &toolId, AgentType type);

} // namespace halvo
