/*
 * Doubles each "&", so "Q&A" becomes "Q&&A", which a button shows as "Q&A".
 */
#include "design/ButtonLabel.h"

namespace halvo {

QString buttonLabel(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace halvo
