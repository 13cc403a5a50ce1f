/*
 * Reads, holds and writes instants as microseconds since the Unix epoch plus a flag for UTC or
 * local time. Parsing tries a fixed-position reader first and falls back to a regular expression
 * for other ISO-8601 forms. Since QDateTime stops at milliseconds, the microseconds are carried
 * beside it in both directions. Division rounds down throughout, which keeps the fraction positive
 * for times before 1970.
 */
#include "domain/Timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace halvo {

namespace {

// Plain division rounds towards zero, so a negative inexact quotient is lowered by one: -1500 /
// 1000 gives -1 and becomes -2, leaving a remainder of +500.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Appends a value that is not negative, zero-padded to at least `width` digits.
void appendPadded(QString &out, qint64 value, int width)
{
    // Digits are collected from the last to the first and then appended in reverse; a qint64 has
    // at most 19. The loop runs at least once, so 0 still yields a digit.
    char16_t digits[20];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i)
        out += u'0';
    while (count > 0)
        out += QChar(digits[--count]);
}

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &time)
{
    // A named zone other than UTC counts as local; the instant is kept, but the zone itself is
    // not.
    const bool utc = time.timeSpec() == Qt::UTC || time.timeSpec() == Qt::OffsetFromUTC
                     || (time.timeSpec() == Qt::TimeZone && time.timeZone() == QTimeZone::utc());
    return {time.toMSecsSinceEpoch() * 1000, utc};
}

namespace {

// The forms we write ourselves ("2024-05-01T12:30:45.123" in local time, the
// same with "Z" in UTC; three or six digits of fraction), read without the
// general pattern: a workspace holds thousands of them. Anything else is left
// to the general reading.
std::optional<Timestamp> parseWritten(QStringView t)
{
    const bool utc = t.endsWith(u'Z');
    const qsizetype n = t.size() - (utc ? 1 : 0); // without the zone
    // 19 characters of date and time, the point and 3 or 6 digits make 23 or 26. The length has to
    // be tested first, as the indexing after it relies on it.
    if ((n != 23 && n != 26) || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':'
        || t[19] != u'.')
        return std::nullopt;
    bool ok = true;
    // A character that is not a digit clears `ok` and the loop goes on; the value is then
    // meaningless, so `ok` must be checked before any number is used.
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
    const int hour = int(number(11, 2));
    const int minute = int(number(14, 2));
    const int second = int(number(17, 2));
    qint64 fraction = number(20, n - 20);
    if (!ok || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Three digits are milliseconds: "123" becomes 123000 microseconds.
    if (n == 23)
        fraction *= 1000;
    if (utc) {
        constexpr qint64 unixEpochJulianDay = 2440588;
        const qint64 days = QDate(year, month, day).toJulianDay() - unixEpochJulianDay;
        // Plain arithmetic suffices in UTC: 1970-01-02T00:00:01.500Z is day 1, so 86401 seconds
        // and 86401500000 microseconds.
        return Timestamp((((days * 24 + hour) * 60 + minute) * 60 + second) * 1'000'000 + fraction, true);
    }
    // The local offset depends on the date, so QDateTime has to work it out.
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return Timestamp(local.toMSecsSinceEpoch() * 1000 + fraction, false);
}

} // namespace

std::optional<Timestamp> Timestamp::parse(QStringView text)
{
    // No result here means just that the text has another form, not that it is wrong.
    if (auto written = parseWritten(text))
        return written;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"                   // date
        R"((?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)" // time
        R"( ?(?:([Zz])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));       // zone
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the "Z", and 9 to 11 the
    // offset's sign, hours and minutes.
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
    // Padding on the right keeps the place value: ".5" becomes "500000", not 5.
    const qint64 micros = fraction.toLongLong();

    const bool utc = m.capturedLength(8) > 0 || m.capturedLength(9) > 0;
    qint64 offsetSeconds = 0;
    if (m.capturedLength(9) > 0) {
        const int offsetHours = m.captured(10).toInt();
        const int offsetMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below to reach UTC: 12:00+02:00 gives 7200 seconds and so
        // 10:00Z. The offset itself is not kept.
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
    // `millis` stands for a whole second, so the complete fraction is added here once.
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
    // Must round down as toDateTime() does. For -1 microsecond that gives millisecond -1 and 999
    // left over, written as 1969-12-31T23:59:59.999999Z.
    const qint64 subMillis = _micros - floorDiv(_micros, 1000) * 1000;
    QString text;
    text.reserve(32);
    const int year = date.year();
    // Other years get a sign and six digits, the form parse() demands for them.
    if (year >= 0 && year <= 9999) {
        appendPadded(text, year, 4);
    } else {
        text += year < 0 ? u'-' : u'+';
        appendPadded(text, qAbs(year), 6);
    }
    text += u'-';
    appendPadded(text, date.month(), 2);
    text += u'-';
    appendPadded(text, date.day(), 2);
    text += u'T';
    appendPadded(text, clock.hour(), 2);
    text += u':';
    appendPadded(text, clock.minute(), 2);
    text += u':';
    appendPadded(text, clock.second(), 2);
    text += u'.';
    appendPadded(text, clock.msec(), 3);
    // These digits directly follow the milliseconds and extend the fraction from three places to
    // six.
    if (subMillis != 0)
        appendPadded(text, subMillis, 3);
    if (_utc)
        text += u'Z';
    return text;
}

} // namespace halvo
