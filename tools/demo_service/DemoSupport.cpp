/*
 * Reads the pieces of a request that the demo's handlers need and builds the JSON replies, records
 * and times they return. The ready-made refusals all go through refusal(), which asks inEnglish()
 * for the language and puts the German wording beside the chosen text. Times are worked out on the
 * berlin() clock and handed back in UTC. Apart from the cached time zone nothing is kept between
 * calls, so the functions can be called in any order.
 */
#include "DemoSupport.h"

#include <QRandomGenerator>

namespace halvo::demo {

QString pathSegment(const Request &request, int index)
{
    // Skipping empty parts keeps the leading slash from counting as a segment. An index past the
    // end gives an empty string.
    return request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(index);
}

QString bearerToken(const Request &request)
{
    const QByteArray authorization = request.header("authorization");
    // Seven characters are the word and its space. The match is case-sensitive, so "bearer x"
    // counts as no token.
    return authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7)) : QString();
}

QJsonObject bodyOf(const Request &request)
{
    return request.json().toObject();
}

QString stringOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

bool inEnglish(const Request &request)
{
    // Only the start of the header counts: "en-GB,de" is English, "de,en;q=0.9" is German.
    return request.header("accept-language").startsWith("en");
}

Reply refusal(const Request &request, int status, const QString &german, const QString &english)
{
    return Reply::json(status, QJsonObject{{QStringLiteral("error"), inEnglish(request) ? english : german},
                                          {QStringLiteral("errorSource"), german}});
}

Reply notFound(const Request &request)
{
    return refusal(request, 404, QStringLiteral("Nicht gefunden."), QStringLiteral("Not found."));
}

Reply checkDetails(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Angaben prüfen."), QStringLiteral("Check the details."));
}

Reply badCode(const Request &request)
{
    return refusal(request, 400, QStringLiteral("Der Code ist falsch oder abgelaufen."),
                   QStringLiteral("The code is wrong or has expired."));
}

Reply ok()
{
    return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

qsizetype indexById(const QList<QJsonObject> &records, const QString &id)
{
    // The first match wins if an id occurs twice.
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records[i].value(u"id").toString() == id)
            return i;
    return -1;
}

QJsonArray arrayOf(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    return array;
}

QTimeZone berlin()
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    return zone;
}

QString sixDigitCode()
{
    // The upper bound is excluded, so the range is 0 to 999999; 42 becomes "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

Reply htmlPage(int status, const QString &title, const QString &body)
{
    // The title is escaped here, but the body goes in as markup, so callers must escape any text
    // they put into it.
    const QString page =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title><style>"
                       "body{font:18px system-ui;text-align:center;margin-top:20vh;color:#2b2540}"
                       "a.button{display:inline-block;margin-top:24px;padding:12px 28px;border-radius:24px;"
                       "background:#2b2540;color:#fff;text-decoration:none}p.note{font-size:14px;color:#666}"
                       "</style></head><body>%2</body></html>")
            .arg(title.toHtmlEscaped(), body);
    return Reply::text(status, page.toUtf8(), "text/html; charset=utf-8");
}

QDateTime nextAt(const QDateTime &now, QTime time)
{
    const QDateTime local = now.toTimeZone(berlin());
    QDateTime next(local.date(), time, berlin());
    // A time that is exactly now counts as past. At 09:30 in Berlin, 09:00 gives tomorrow. Adding
    // a day to the date, not 24 hours, keeps the clock time when summer time starts or ends.
    if (next <= local)
        next = QDateTime(local.date().addDays(1), time, berlin());
    return next.toUTC();
}


Reply pleaseSignIn(const Request &request)
{
    return refusal(request, 401, QStringLiteral("Bitte erneut anmelden."), QStringLiteral("Please sign in again."));
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Filled in 32-bit words, so the count must be a multiple of 4: 16 bytes are four words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

QString isoOf(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject chatMessage(const QString &id, const QString &text, bool fromUser, const QString &createdAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("text"), text},
            {QStringLiteral("fromUser"), fromUser},
            {QStringLiteral("createdAt"), createdAt}};
}

} // namespace halvo::demo
