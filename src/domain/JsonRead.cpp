/*
 * Checks and converts the values of parsed JSON. The Fields readers look a key up, test its type
 * and either return the value or throw through fail and failAt with the full path. The forms with
 * a fallback or an optional result first ask isAbsent, so they forgive a missing or null value but
 * not a wrong type. The number helpers at the top guard the conversions to whole numbers.
 */
#include "domain/JsonRead.h"

#include "l10n/Language.h"

#include <QVariant>
#include <cmath>
#include <limits>

namespace halvo::json {

bool isInteger(const QJsonValue &value)
{
    // QJsonDocument does not tell "2" from "2.0", so any whole number counts.
    if (!value.isDouble())
        return false;
    // A number Qt holds as a 64-bit integer is accepted at once, so large ones are not held to the
    // 2^53 limit below.
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return true;
    const double d = value.toDouble();
    // Below 2^53 a double holds whole numbers exactly. So 2.0 passes, while 2.5 and 1e300 do not.
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0;
}

qint64 truncatedInteger(double number)
{
    // 2^63 is the first double past the range; every double below it converts.
    constexpr double limit = 9223372036854775808.0;
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(number))
        return 0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    // Drops the fraction towards zero: -2.7 gives -2.
    return qint64(std::trunc(number));
}

std::optional<qint64> exactInteger(double number)
{
    constexpr double limit = 9223372036854775808.0;
    // The range is lopsided: -2^63 fits in 64 bits and passes, 2^63 does not. The test must come
    // before the cast.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
        return std::nullopt;
    return qint64(number);
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

void failAt(const QString &path)
{
    throw WorkspaceFormatException(tx("The workspace data is invalid: \"%1\" is missing or has the wrong type.",
                                      "Die Daten des Arbeitsbereichs sind ungültig: „%1“ fehlt oder hat den falschen Typ.")
                                       .arg(path));
}

QString Fields::pathOf(QStringView key) const
{
    // At the top level, with an empty path, the key stands alone; otherwise "task" and "id" give
    // "task.id".
    return _path.isEmpty() ? key.toString() : _path + QLatin1Char('.') + key.toString();
}

void Fields::fail(QStringView key) const
{
    failAt(pathOf(key));
}

QString Fields::string(QStringView key) const { return string(value(key), key); }

bool Fields::boolean(QStringView key) const { return boolean(value(key), key); }

QString Fields::string(const QJsonValue &v, QStringView key) const
{
    // fail never returns, so the conversion after it sees nothing but a string. The other required
    // readers work the same way.
    if (!v.isString())
        fail(key);
    return v.toString();
}

bool Fields::boolean(const QJsonValue &v, QStringView key) const
{
    if (!v.isBool())
        fail(key);
    return v.toBool();
}

bool Fields::boolean(const QJsonValue &v, QStringView key, bool fallback) const
{
    return isAbsent(v) ? fallback : boolean(v, key);
}

qint64 Fields::integer(QStringView key) const
{
    const QJsonValue v = value(key);
    if (!isInteger(v))
        fail(key);
    return v.toInteger();
}

int Fields::smallInteger(QStringView key) const
{
    const qint64 n = integer(key);
    // Checked before narrowing, so 3000000000 throws instead of wrapping to a negative number.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        fail(key);
    return int(n);
}

QJsonObject Fields::object(QStringView key) const
{
    const QJsonValue v = value(key);
    if (!v.isObject())
        fail(key);
    return v.toObject();
}

QJsonArray Fields::array(QStringView key) const
{
    const QJsonValue v = value(key);
    if (!v.isArray())
        fail(key);
    return v.toArray();
}

QString Fields::string(QStringView key, const QString &fallback) const
{
    // A number under this key is not absent, so it goes on to the strict reader and throws.
    return isAbsent(value(key)) ? fallback : string(key);
}

std::optional<QString> Fields::optionalString(QStringView key) const
{
    if (isAbsent(value(key)))
        return std::nullopt;
    return string(key);
}

bool Fields::boolean(QStringView key, bool fallback) const { return boolean(value(key), key, fallback); }

int Fields::smallInteger(QStringView key, int fallback) const
{
    return isAbsent(value(key)) ? fallback : smallInteger(key);
}

std::optional<qint64> Fields::optionalInteger(QStringView key) const
{
    if (isAbsent(value(key)))
        return std::nullopt;
    return integer(key);
}

QStringList stringItems(const QJsonValue &value)
{
    QStringList items;
    // Unlike the Fields readers, this never throws: ["a", 1, "b"] gives a and b, and a missing
    // list gives none.
    if (!value.isArray())
        return items;
    for (const QJsonValue &item : value.toArray())
        if (item.isString())
            items << item.toString();
    return items;
}

} // namespace halvo::json
