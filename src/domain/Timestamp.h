#pragma once
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace halvo {

// A point in time with microsecond precision that remembers whether it was
// given in UTC or in local time (QDateTime keeps only milliseconds).
class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr Timestamp(qint64 microsSinceEpoch, bool utc) : _micros(microsSinceEpoch), _utc(utc) {}

    static Timestamp utcFromMicros(qint64 micros) { return {micros, true}; }
    static Timestamp localFromMicros(qint64 micros) { return {micros, false}; }
    // Keeps the date-time's kind of time: UTC (or an offset) becomes UTC, anything else local.
    static Timestamp fromDateTime(const QDateTime &time);

    // ISO-8601: a date, optionally "T" (or a space) and a time of hours and
    // minutes with optional seconds and fraction, optionally "Z" or an offset.
    // Basic forms without separators are accepted too. With "Z" or an offset the
    // result is in UTC, else in local time. None when the text is not such a date.
    static std::optional<Timestamp> parse(QStringView text);

    // "2024-05-01T09:30:00.000" in local time, "...Z" in UTC; three more digits
    // of microseconds only when they are not zero.
    QString toIso8601() const;

    qint64 microsSinceEpoch() const { return _micros; }
    bool isUtc() const { return _utc; }
    QDateTime toDateTime() const;
    Timestamp toUtc() const { return {_micros, true}; }
    Timestamp toLocal() const { return {_micros, false}; }

    // Same instant and same zone flag.
    friend bool operator==(const Timestamp &, const Timestamp &) = default;
    bool isBefore(const Timestamp &other) const { return _micros < other._micros; }

private:
    qint64 _micros = 0;
    bool _utc = true;
};

} // namespace halvo
