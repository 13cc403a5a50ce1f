#pragma once
#include "domain/EnumNames.h"
#include "domain/WorkspaceFormatException.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvo::json {

// True for a JSON number with a whole value.
bool isInteger(const QJsonValue &value);
bool isAbsent(const QJsonValue &value); // missing or null

// A number cut to a whole one (towards zero) and held to what 64 bits take:
// a count of 1e300 reads as the largest one, never as whatever the cast of
// an overlong number gives. NaN reads 0.
qint64 truncatedInteger(double number);
// The number when it is whole and 64 bits take it exactly; none otherwise.
std::optional<qint64> exactInteger(double number);

// Reads the keys of one stored object. Every failure names the value by its
// path ("messages[3].createdAt") so a damaged file can be told apart.
class Fields {
public:
    Fields(const QJsonObject &object, QString path) : _object(object), _path(std::move(path)) {}

    const QJsonObject &object() const { return _object; }
    QJsonValue value(QStringView key) const { return _object.value(key); }
    QString pathOf(QStringView key) const;
    [[noreturn]] void fail(QStringView key) const;

    // Required: present, not null, of the stated type.
    QString string(QStringView key) const;
    bool boolean(QStringView key) const;
    qint64 integer(QStringView key) const;
    int smallInteger(QStringView key) const;
    QJsonObject object(QStringView key) const;
    QJsonArray array(QStringView key) const;
    template <typename E> E enumeration(QStringView key) const
    {
        const QJsonValue v = value(key);
        if (!v.isString())
            fail(key);
        const auto result = enumFromName<E>(v.toString());
        if (!result)
            fail(key);
        return *result;
    }

    // The same rules for a value already taken from the object (a reader that
    // walks the object once); `key` names it in a failure.
    QString string(const QJsonValue &value, QStringView key) const;
    bool boolean(const QJsonValue &value, QStringView key) const;
    bool boolean(const QJsonValue &value, QStringView key, bool fallback) const;

    // Missing or null gives the fallback; any other type is still an error.
    QString string(QStringView key, const QString &fallback) const;
    std::optional<QString> optionalString(QStringView key) const;
    bool boolean(QStringView key, bool fallback) const;
    int smallInteger(QStringView key, int fallback) const;
    std::optional<qint64> optionalInteger(QStringView key) const;

private:
    QJsonObject _object;
    QString _path;
};

// The string items of an array, others skipped; anything but an array gives none.
QStringList stringItems(const QJsonValue &value);

[[noreturn]] void failAt(const QString &path);

} // namespace halvo::json
