/*
 * Maps the usage of one reply to a JSON object and back under the same eleven keys. Reading goes
 * through one field reader that carries the object's path for its error messages. Figures that are
 * missing stay unset instead of turning into zero, except for the tool calls.
 */
#include "domain/ResponseUsage.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

namespace halvo {

void ResponseUsage::writeJson(JsonWriter &writer) const
{
    writer.beginObject()
        .field(u"runId", runId)
        .field(u"agentId", agentId)
        .field(u"toolCalls", toolCalls)
        .field(u"settled", settled)
        .fieldOrNull(u"model", model)
        .fieldOrNull(u"inputTokens", inputTokens)
        .fieldOrNull(u"outputTokens", outputTokens)
        .fieldOrNull(u"inferenceMicros", inferenceMicros)
        .fieldOrNull(u"toolCents", toolCents)
        .fieldOrNull(u"chargedCents", chargedCents)
        .fieldOrNull(u"pricing", pricing)
        .endObject();
}

ResponseUsage ResponseUsage::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    ResponseUsage usage;
    usage.runId = f.string(u"runId");
    usage.agentId = f.string(u"agentId");
    // This count has no unset state: a missing one reads as 0.
    usage.toolCalls = f.optionalInteger(u"toolCalls").value_or(0);
    // Compared with JSON true, so 1 or "true" gives false here instead of an error.
    usage.settled = f.value(u"settled") == QJsonValue(true);
    usage.model = f.optionalString(u"model");
    usage.inputTokens = f.optionalInteger(u"inputTokens");
    usage.outputTokens = f.optionalInteger(u"outputTokens");
    usage.inferenceMicros = f.optionalInteger(u"inferenceMicros");
    usage.toolCents = f.optionalInteger(u"toolCents");
    usage.chargedCents = f.optionalInteger(u"chargedCents");
    usage.pricing = f.optionalString(u"pricing");
    return usage;
}

} // namespace halvo
