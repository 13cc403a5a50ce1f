/*
 * Turns agents into JSON and back, and derives changed agents from existing ones. Both written
 * forms come from encode() and differ only in an unset avatar design or preset id: encodedJson()
 * leaves it out and keeps the result in the record, while changeRequestJson() writes null and
 * encodes anew on each call. fromJson() insists on the core fields and gives defaults to others,
 * so an object without those still loads.
 */
#include "domain/Agent.h"

#include "domain/JsonWriter.h"
#include "domain/AvatarPreset.h"
#include "domain/JsonRead.h"
#include "l10n/Language.h"

namespace halvo {

QString Agent::defaultModelName()
{
    return tx("Server default", "Serverstandard");
}

Agent Agent::copyWith(const Changes &c) const
{
    // Works on a copy of the fields and wraps it in a new record, so this agent and its cached
    // encoding stay as they are.
    Data d = data();
    applyChange(d.agentType, c.agentType);
    applyChange(d.avatarDesign, c.avatarDesign);
    applyChange(d.avatarPresetId, c.avatarPresetId);
    applyChange(d.dreamMemory, c.dreamMemory);
    applyChange(d.instructions, c.instructions);
    applyChange(d.memory, c.memory);
    applyChange(d.memoryEnabled, c.memoryEnabled);
    applyChange(d.name, c.name);
    applyChange(d.role, c.role);
    applyChange(d.status, c.status);
    applyChange(d.unread, c.unread);
    // The clearing flags come after the given values so that they win: resetAvatar together with a
    // new avatarDesign still ends with neither design nor preset id.
    if (c.clearAvatarPresetId)
        d.avatarPresetId.reset();
    if (c.resetAvatar) {
        d.avatarDesign.reset();
        d.avatarPresetId.reset();
    }
    return Agent(std::move(d));
}

void Agent::writeJson(JsonWriter &writer) const
{
    // Reuses the cached encoding, so writing the same record again doesn't encode it again.
    writer.raw(encodedJson());
}

const QByteArray &Agent::encodedJson() const
{
    return _record.encoded([](const Data &d) { return encode(d, UnsetAvatar::leftOut); });
}

QByteArray Agent::changeRequestJson() const
{
    return encode(data(), UnsetAvatar::asNull);
}

QByteArray Agent::encode(const Data &d, UnsetAvatar unset)
{
    const bool asNull = unset == UnsetAvatar::asNull;
    JsonWriter w;
    // These keys must match the ones fromJson() reads; a field added on one side only is lost
    // between saving and loading.
    w.beginObject()
        .field(u"id", d.id)
        .field(u"name", d.name)
        .field(u"role", d.role)
        .field(u"instructions", d.instructions)
        .field(u"avatar", enumName(d.avatar))
        .field(u"status", enumName(d.status))
        .field(u"unread", d.unread)
        .field(u"memory", d.memory)
        .field(u"dreamMemory", d.dreamMemory)
        .field(u"routine", d.routine);
    if (d.avatarDesign) {
        w.key(u"avatarDesign");
        writeAvatarDesignJson(w, *d.avatarDesign);
    } else if (asNull) {
        w.nullField(u"avatarDesign");
    }
    if (asNull)
        w.fieldOrNull(u"avatarPresetId", d.avatarPresetId);
    else
        w.fieldIfSet(u"avatarPresetId", d.avatarPresetId);
    w.fieldIfSet(u"conversationId", d.conversationId)
        .field(u"modelTier", d.modelTier)
        .field(u"modelId", d.modelId)
        .field(u"modelName", d.modelName)
        .field(u"agentType", enumName(d.agentType))
        .key(u"runtimeOptions")
        .value(QJsonValue(d.runtimeOptions))
        .field(u"timezone", d.timezone)
        .field(u"memoryEnabled", d.memoryEnabled)
        .field(u"monthlyBudgetCents", d.monthlyBudgetCents)
        .field(u"promptVersion", d.promptVersion)
        .endObject();
    return w.take();
}

Agent Agent::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    Data d;
    d.id = f.string(u"id");
    d.name = f.string(u"name");
    d.role = f.string(u"role");
    d.instructions = f.string(u"instructions");
    d.avatar = f.enumeration<AvatarKind>(u"avatar");
    d.status = f.enumeration<AgentStatus>(u"status");
    d.unread = f.smallInteger(u"unread");
    d.memory = f.string(u"memory");
    d.dreamMemory = f.string(u"dreamMemory", QString());
    d.routine = f.string(u"routine");
    if (!json::isAbsent(f.value(u"avatarDesign")))
        d.avatarDesign = avatarDesignFromJson(f.object(u"avatarDesign"), f.pathOf(u"avatarDesign"));
    d.avatarPresetId = f.optionalString(u"avatarPresetId");
    d.conversationId = f.optionalString(u"conversationId");

    // An unknown tier falls back instead of failing: "XL" is kept, while "xl" or the number 3
    // becomes "M".
    static const QStringList tiers{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")};
    const QJsonValue tier = f.value(u"modelTier");
    d.modelTier = tier.isString() && tiers.contains(tier.toString()) ? tier.toString() : QStringLiteral("M");
    d.modelId = f.string(u"modelId", QString());
    // The default is stored as plain text in the language current at loading, so a later language
    // switch doesn't change it in this agent.
    d.modelName = f.string(u"modelName", defaultModelName());
    const QJsonValue type = f.value(u"agentType");
    // An unknown name becomes assistant; avatar and status above have no such fallback.
    d.agentType = enumFromName<AgentType>(type.toString()).value_or(AgentType::assistant);

    const QJsonValue options = f.value(u"runtimeOptions");
    if (options.isObject()) {
        const QJsonObject given = options.toObject();
        // Keeps numbers only: {"a": 2, "b": "x", "c": true} becomes {"a": 2}. If the value isn't
        // an object, the options stay empty.
        for (auto it = given.begin(); it != given.end(); ++it)
            if (it.value().isDouble())
                d.runtimeOptions.insert(it.key(), it.value());
    }
    // The defaults from here on repeat those in Agent::Data. Change both together, or an agent
    // loaded without these keys will differ from a newly made one.
    d.timezone = f.string(u"timezone", QStringLiteral("Europe/Berlin"));
    d.memoryEnabled = f.boolean(u"memoryEnabled", true);
    d.monthlyBudgetCents = f.smallInteger(u"monthlyBudgetCents", 500);
    d.promptVersion = f.smallInteger(u"promptVersion", 1);
    return Agent(std::move(d));
}

} // namespace halvo
