/*
 * Builds the list afresh on each call, so the labels follow the language in use at that moment.
 */
#include "application/rules/ChatTextSizes.h"

#include "l10n/Language.h"

namespace halvo {

QList<ChatTextSizeOption> chatTextSizeOptions()
{
    return {
        {0.875, tx("Small", "Klein")},
        {0.9375, tx("Medium", "Mittel")},
        {1.0, tx("Default", "Standard")},
        {1.125, tx("Large", "Groß")},
    };
}

} // namespace halvo
