/*
 * Reads and writes avatar designs and the named presets that hold them, and supplies the built-in
 * presets. A preset nests its design under the key "design" and leaves that part to the two design
 * functions, which also work on their own.
 */
#include "domain/AvatarPreset.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"

namespace halvo {

void writeAvatarDesignJson(JsonWriter &writer, const AvatarDesign &design)
{
    writer.beginObject()
        .field(u"base", enumName(design.base))
        .field(u"eyes", enumName(design.eyes))
        .field(u"mouth", enumName(design.mouth))
        .field(u"eyeTone", enumName(design.eyeTone))
        .field(u"cheeks", design.cheeks)
        .endObject();
}

AvatarDesign avatarDesignFromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    // A braced list is evaluated left to right, so with several bad values the exception names the
    // first in this order.
    return {f.enumeration<AvatarKind>(u"base"), f.enumeration<EyeShape>(u"eyes"), f.enumeration<MouthShape>(u"mouth"),
            f.enumeration<EyeTone>(u"eyeTone"), f.boolean(u"cheeks")};
}

void AvatarPreset::writeJson(JsonWriter &writer) const
{
    // The key is left open here; the object begun by writeAvatarDesignJson becomes its value, so
    // nothing may be written in between.
    writer.beginObject().field(u"id", id).field(u"name", name).key(u"design");
    writeAvatarDesignJson(writer, design);
    writer.endObject();
}

AvatarPreset AvatarPreset::fromJson(const QJsonObject &object, const QString &path)
{
    const json::Fields f(object, path);
    AvatarPreset preset;
    preset.id = f.string(u"id");
    preset.name = f.string(u"name");
    // Passing the longer path makes a bad value inside show up as "avatarPreset.design.eyes"
    // rather than just "eyes".
    preset.design = avatarDesignFromJson(f.object(u"design"), f.pathOf(u"design"));
    return preset;
}

const QList<AvatarPreset> &builtInAvatarPresets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<AvatarPreset> presets{
        {QStringLiteral("builtin:emma"), QStringLiteral("Emma"), AvatarDesign::defaultFor(AvatarKind::emma)},
        {QStringLiteral("builtin:atlas"), QStringLiteral("Atlas"), AvatarDesign::defaultFor(AvatarKind::atlas)},
        {QStringLiteral("builtin:nova"), QStringLiteral("Nova"), AvatarDesign::defaultFor(AvatarKind::nova)},
        {QStringLiteral("builtin:sage"), QStringLiteral("Sage"), AvatarDesign::defaultFor(AvatarKind::sage)},
    };
    return presets;
}

} // namespace halvo
