#include "domain/ResponseUsage.h"

#include "data/JsonWriter.h"
#include "domain/JsonRead.h"

namespace halvo {

namespace {
template <typename T> void nullable(JsonWriter &writer, QStringView key, const std::optional<T> &value)
{
    if (value)
        writer.field(key, *value);
    else
        writer.nullField(key);
}
} // namespace

void ResponseUsage::writeJson(JsonWriter &writer) const
{
    writer.beginObject().field(u"runId", runId).field(u"agentId", agentId).field(u"toolCalls", toolCalls).field(u"settled", settled);
    nullable(writer, u"model", model);
    nullable(writer, u"inputTokens", inputTokens);
    nullable(writer, u"outputTokens", outputTokens);
    nullable(writer, u"inferenceMicros", inferenceMicros);
    nullable(writer, u"toolCents", toolCents);
    nullable(writer, u"chargedCents", chargedCents);
    nullable(writer, u"pricing", pricing);
    writer.endObject();
}

ResponseUsage ResponseUsage::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    ResponseUsage usage;
    usage.runId = f.string(u"runId");
    usage.agentId = f.string(u"agentId");
    usage.toolCalls = f.optionalInteger(u"toolCalls").value_or(0);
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
