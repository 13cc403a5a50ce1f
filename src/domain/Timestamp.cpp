#include "domain/Timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace halvo {

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString paddedYear(int year)
{
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
}

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &time)
{
    const bool utc = time.timeSpec() == Qt::UTC || time.timeSpec() == Qt::OffsetFromUTC
                     || (time.timeSpec() == Qt::TimeZone && time.timeZone() == QTimeZone::utc());
    return {time.toMSecsSinceEpoch() * 1000, utc};
}

namespace {

// The form we write ourselves for UTC times ("2024-05-01T12:30:45.123Z", or
// with six digits of fraction), read without the general pattern: a workspace
// holds thousands of them. Anything else is left to the general reading.
std::optional<Timestamp> parseWrittenUtc(QStringView t)
{
    const qsizetype n = t.size();
    if ((n != 24 && n != 27) || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':'
        || t[19] != u'.' || t[n - 1] != u'Z')
        return std::nullopt;
    bool ok = true;
    const auto number = [&](qsizetype from, qsizetype count) {
        qint64 value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                ok = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = int(number(0, 4));
    const int month = int(number(5, 2));
    const int day = int(number(8, 2));
    const qint64 hour = number(11, 2);
    const qint64 minute = number(14, 2);
    const qint64 second = number(17, 2);
    qint64 fraction = number(20, n - 21);
    if (!ok || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    if (n == 24)
        fraction *= 1000;
    constexpr qint64 unixEpochJulianDay = 2440588;
    const qint64 days = QDate(year, month, day).toJulianDay() - unixEpochJulianDay;
    return Timestamp((((days * 24 + hour) * 60 + minute) * 60 + second) * 1'000'000 + fraction, true);
}

} // namespace

std::optional<Timestamp> Timestamp::parse(QStringView text)
{
    if (auto written = parseWrittenUtc(text))
        return written;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"                   // date
        R"((?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)" // time
        R"( ?(?:([Zz])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));       // zone
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;

    const QString yearText = m.captured(1);
    // Six-digit years need their sign, four-digit ones must not carry one.
    const bool signedYear = yearText.startsWith(QLatin1Char('+')) || yearText.startsWith(QLatin1Char('-'));
    const qsizetype digits = yearText.size() - (signedYear ? 1 : 0);
    if (digits == 5 || (digits == 6) != signedYear)
        return std::nullopt;

    const int year = yearText.toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Fractions beyond microseconds are cut off.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const qint64 micros = fraction.toLongLong();

    const bool utc = m.capturedLength(8) > 0 || m.capturedLength(9) > 0;
    qint64 offsetSeconds = 0;
    if (m.capturedLength(9) > 0) {
        const int offsetHours = m.captured(10).toInt();
        const int offsetMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }

    const QTime time(hour, minute, second);
    qint64 millis;
    if (utc) {
        millis = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - offsetSeconds * 1000;
    } else {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        millis = local.toMSecsSinceEpoch();
    }
    return Timestamp(millis * 1000 + micros, utc);
}

QDateTime Timestamp::toDateTime() const
{
    const qint64 millis = floorDiv(_micros, 1000);
    return _utc ? QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()) : QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

QString Timestamp::toIso8601() const
{
    const QDateTime time = toDateTime();
    const QDate date = time.date();
    const QTime clock = time.time();
    const qint64 subMillis = _micros - floorDiv(_micros, 1000) * 1000;
    QString text = paddedYear(date.year()) + QLatin1Char('-') + QStringLiteral("%1-%2T%3:%4:%5.%6")
                                                                    .arg(date.month(), 2, 10, QLatin1Char('0'))
                                                                    .arg(date.day(), 2, 10, QLatin1Char('0'))
                                                                    .arg(clock.hour(), 2, 10, QLatin1Char('0'))
                                                                    .arg(clock.minute(), 2, 10, QLatin1Char('0'))
                                                                    .arg(clock.second(), 2, 10, QLatin1Char('0'))
                                                                    .arg(clock.msec(), 3, 10, QLatin1Char('0'));
    if (subMillis != 0)
        text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    if (_utc)
        text += QLatin1Char('Z');
    return text;
}

} // namespace halvo
