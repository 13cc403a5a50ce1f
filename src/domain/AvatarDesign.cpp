/*
 * Gives the text name of each avatar enumerator by using its number as an index into a table.
 */
#include "domain/AvatarDesign.h"

namespace halvo {

QString enumName(AvatarKind value)
{
    // The order must match the enumeration: AvatarKind::nova is 2 and picks "nova". The index is
    // not range-checked, so the value must be a declared enumerator.
    static const char *const names[] = {"emma", "atlas", "nova", "sage"};
    return QString::fromLatin1(names[int(value)]);
}

QString enumName(EyeShape value)
{
    static const char *const names[] = {"smile", "round", "focused"};
    return QString::fromLatin1(names[int(value)]);
}

QString enumName(MouthShape value)
{
    static const char *const names[] = {"smile", "surprised", "calm"};
    return QString::fromLatin1(names[int(value)]);
}

QString enumName(EyeTone value)
{
    static const char *const names[] = {"ivory", "ice", "mint", "rose", "gold"};
    return QString::fromLatin1(names[int(value)]);
}

} // namespace halvo
