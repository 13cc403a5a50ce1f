/*
 * Fills the empty state with fixed English and German texts, and renames it after the base
 * constructor has set its own name.
 */
#include "design/DesktopEmptyDetail.h"


namespace halvo {

DesktopEmptyDetail::DesktopEmptyDetail(QWidget *parent)
    : EmptyState({"Choose a chat", "Wähle einen Chat"},
                 {"Your team is waiting for you in the list on the left.",
                  "Dein Team wartet links in der Liste auf dich."},
                 AvatarKind::nova, nullptr, parent)
{
    setObjectName(QStringLiteral("desktop-empty-detail"));
}

} // namespace halvo
