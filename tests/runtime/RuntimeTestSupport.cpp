/*
 * Renders a failure as one line of text, with the fields it carries in a fixed order, so that a
 * test can check the whole failure in one string comparison.
 */
#include "RuntimeTestSupport.h"

#include <QStringList>

namespace halvo::test {

QString describe(const AgentRuntimeException &failure)
{
    if (failure.isEmpty())
        return QStringLiteral("empty");
    QStringList parts;
    if (failure.status())
        parts << QStringLiteral("status=%1").arg(*failure.status());
    if (failure.message())
        parts << QStringLiteral("message=%1").arg(*failure.message());
    if (failure.runId())
        parts << QStringLiteral("run=%1").arg(*failure.runId());
    if (failure.lastEventId())
        parts << QStringLiteral("last=%1").arg(*failure.lastEventId());
    if (failure.retryAfterSeconds())
        parts << QStringLiteral("retry=%1").arg(*failure.retryAfterSeconds());
    // Absent fields leave no gap: status 402 with run run-7 gives "status=402 run=run-7".
    return parts.join(u' ');
}

} // namespace halvo::test
