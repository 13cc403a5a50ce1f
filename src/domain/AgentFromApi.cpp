/*
 * Lays the service's keys over a set of defaults, so that Agent::fromJson can read a reply that
 * leaves some of them out.
 */
#include "domain/AgentFromApi.h"

namespace halvo {

Agent agentFromApiJson(const QJsonObject &object, int unread)
{
    QJsonObject merged{{QStringLiteral("role"), QString()},
                       {QStringLiteral("memory"), QString()},
                       {QStringLiteral("routine"), QString()},
                       {QStringLiteral("status"), QStringLiteral("active")}};
    // A key sent as null also replaces its default.
    for (auto it = object.begin(); it != object.end(); ++it)
        merged.insert(it.key(), it.value());
    merged.insert(QStringLiteral("unread"), unread);
    return Agent::fromJson(merged);
}

} // namespace halvo
