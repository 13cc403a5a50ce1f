#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace halvo::test {

// Puts the process in a time zone ("Europe/Berlin") for the scope's life and
// the earlier one back afterwards. A test class whose every case reads local
// times holds one as a member:
//
//     const TimeZoneScope _berlin{"Europe/Berlin"};
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *zone) : _before(qgetenv("TZ")) { qputenv("TZ", zone); }
    ~TimeZoneScope()
    {
        if (_before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", _before);
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    QByteArray _before;
};

} // namespace halvo::test
