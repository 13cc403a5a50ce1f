/*
 * Turns an approval into JSON and back. The id, agentId and status must be valid, while the other
 * keys may be missing or null and then take a default; a value of the wrong type still throws.
 */
#include "domain/Approval.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

namespace halvo {

void Approval::writeJson(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"id", id)
        .field(u"agentId", agentId)
        .field(u"recipient", recipient)
        .field(u"subject", subject)
        .field(u"body", body)
        .field(u"tool", tool)
        .key(u"payload")
        .value(QJsonValue(payload))
        .field(u"executionStatus", executionStatus)
        .field(u"status", enumName(status))
        .endObject();
}

Approval Approval::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    Approval approval;
    approval.id = f.string(u"id");
    approval.agentId = f.string(u"agentId");
    approval.subject = f.string(u"subject", QString());
    approval.body = f.string(u"body", QString());
    approval.tool = f.string(u"tool", QString());
    // A calendar entry has no recipient, whatever an older file says.
    const QString recipient = f.string(u"recipient", QString());
    // Needs the tool read above, since isCalendar() compares it. The recipient is type-checked
    // even when it is then dropped.
    approval.recipient = approval.isCalendar() ? QString() : recipient;
    // An absent payload stays an empty object, which the writer puts out as {}.
    if (!json::isAbsent(f.value(u"payload")))
        approval.payload = f.object(u"payload");
    approval.executionStatus = f.string(u"executionStatus", QStringLiteral("not_started"));
    approval.status = f.enumeration<ApprovalStatus>(u"status");
    return approval;
}

} // namespace halvo
