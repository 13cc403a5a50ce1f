#include "domain/Agent.h"

#include "data/JsonWriter.h"
#include "domain/AvatarPreset.h"
#include "domain/JsonRead.h"
#include "l10n/Language.h"

namespace halvo {

Agent::Agent(Data data) : _d(std::make_shared<const Shared>(std::move(data))) {}

QString Agent::defaultModelName()
{
    return tx("Server default", "Serverstandard");
}

Agent Agent::copyWith(const Changes &c) const
{
    Data d = data();
    if (c.agentType)
        d.agentType = *c.agentType;
    if (c.avatarDesign)
        d.avatarDesign = *c.avatarDesign;
    if (c.avatarPresetId)
        d.avatarPresetId = *c.avatarPresetId;
    if (c.dreamMemory)
        d.dreamMemory = *c.dreamMemory;
    if (c.instructions)
        d.instructions = *c.instructions;
    if (c.memory)
        d.memory = *c.memory;
    if (c.memoryEnabled)
        d.memoryEnabled = *c.memoryEnabled;
    if (c.name)
        d.name = *c.name;
    if (c.role)
        d.role = *c.role;
    if (c.status)
        d.status = *c.status;
    if (c.unread)
        d.unread = *c.unread;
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
    writer.raw(encodedJson());
}

const QByteArray &Agent::encodedJson() const
{
    if (_d->encoded)
        return *_d->encoded;
    const Data &d = data();
    JsonWriter w;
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
    }
    if (d.avatarPresetId)
        w.field(u"avatarPresetId", *d.avatarPresetId);
    if (d.conversationId)
        w.field(u"conversationId", *d.conversationId);
    w.field(u"modelTier", d.modelTier)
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
    _d->encoded = w.take();
    return *_d->encoded;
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

    static const QStringList tiers{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")};
    const QJsonValue tier = f.value(u"modelTier");
    d.modelTier = tier.isString() && tiers.contains(tier.toString()) ? tier.toString() : QStringLiteral("M");
    d.modelId = f.string(u"modelId", QString());
    d.modelName = f.string(u"modelName", defaultModelName());
    const QJsonValue type = f.value(u"agentType");
    d.agentType = enumFromName<AgentType>(type.toString()).value_or(AgentType::assistant);

    const QJsonValue options = f.value(u"runtimeOptions");
    if (options.isObject()) {
        const QJsonObject given = options.toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            if (it.value().isDouble())
                d.runtimeOptions.insert(it.key(), it.value());
    }
    d.timezone = f.string(u"timezone", QStringLiteral("Europe/Berlin"));
    d.memoryEnabled = f.boolean(u"memoryEnabled", true);
    d.monthlyBudgetCents = f.smallInteger(u"monthlyBudgetCents", 500);
    d.promptVersion = f.smallInteger(u"promptVersion", 1);
    return Agent(std::move(d));
}

} // namespace halvo
