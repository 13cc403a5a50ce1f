/*
 * Writes a task as a JSON object and reads it back from the same five keys. Reading throws on a
 * missing or mistyped value, except for agentId.
 */
#include "domain/AgentTask.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

namespace halvo {

void AgentTask::writeJson(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"id", id)
        .field(u"agentId", agentId)
        .field(u"title", title)
        .field(u"due", due)
        .field(u"status", enumName(status))
        .endObject();
}

AgentTask AgentTask::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    AgentTask task;
    task.id = f.string(u"id");
    // Not read through f.string, which would throw: a missing, null or non-text agentId becomes an
    // empty string.
    const QJsonValue agentId = f.value(u"agentId");
    task.agentId = agentId.isString() ? agentId.toString() : QString();
    task.title = f.string(u"title");
    task.due = f.string(u"due");
    task.status = f.enumeration<TaskStatus>(u"status");
    return task;
}

} // namespace halvo
