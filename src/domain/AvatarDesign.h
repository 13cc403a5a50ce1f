/*
 * Describes a robot face as four enumerated choices and a flag, with a way to derive a changed
 * copy. The name lists at the end tie each enumerator to its text by position, for enumName and
 * enumFromName.
 */
#pragma once
#include "domain/EnumNames.h"

#include <QString>
#include <optional>

namespace halvo {

// The order counts here: a value added in the middle needs its name at the same place in the list
// below, or later names shift.
enum class AvatarKind { emma, atlas, nova, sage };
enum class EyeShape { smile, round, focused };
enum class MouthShape { smile, surprised, calm };
enum class EyeTone { ivory, ice, mint, rose, gold };

// A robot face. Compared by value over all five fields.
struct AvatarDesign {
    AvatarKind base = AvatarKind::emma;
    EyeShape eyes = EyeShape::smile;
    MouthShape mouth = MouthShape::smile;
    EyeTone eyeTone = EyeTone::ivory;
    bool cheeks = true;

    // A field left unset keeps the current value.
    struct Changes {
        std::optional<AvatarKind> base;
        std::optional<EyeShape> eyes;
        std::optional<MouthShape> mouth;
        std::optional<EyeTone> eyeTone;
        std::optional<bool> cheeks;
    };
    AvatarDesign copyWith(const Changes &changes) const
    {
        // The values are matched by position, so they must follow the field order. With just
        // cheeks set to false, the other four are copied from this design.
        return {changes.base.value_or(base), changes.eyes.value_or(eyes), changes.mouth.value_or(mouth),
                changes.eyeTone.value_or(eyeTone), changes.cheeks.value_or(cheeks)};
    }

    // The kind's default look: eyes smile, mouth smile, ivory eyes, cheeks on.
    static AvatarDesign defaultFor(AvatarKind kind) { return {kind, EyeShape::smile, MouthShape::smile, EyeTone::ivory, true}; }

    friend bool operator==(const AvatarDesign &, const AvatarDesign &) = default;
};

HALVO_ENUM_NAMES(AvatarKind, "emma", "atlas", "nova", "sage")
HALVO_ENUM_NAMES(EyeShape, "smile", "round", "focused")
HALVO_ENUM_NAMES(MouthShape, "smile", "surprised", "calm")
HALVO_ENUM_NAMES(EyeTone, "ivory", "ice", "mint", "rose", "gold")

} // namespace halvo
