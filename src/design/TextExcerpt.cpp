/*
 * Cuts long text to `limit` - 1 units, leaving one for the ellipsis.
 */
#include "design/TextExcerpt.h"

#include "design/TextLimit.h"

namespace halvo {

QString textExcerpt(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return leftWhole(text, qMax<qsizetype>(0, limit - 1)) + QChar(0x2026);
}

} // namespace halvo
