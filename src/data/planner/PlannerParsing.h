#pragma once
#include <QJsonObject>
#include <QString>

#include <optional>

namespace halvo::planner {

// Date-time texts start with "yyyy-MM-ddTHH:mm"; anything shorter cannot be
// placed in the calendar, which sorts and groups these texts as they are.
inline constexpr qsizetype minDateTimeLength = 16;

// The text under `key`, when it is one.
std::optional<QString> text(const QJsonObject &object, const QString &key);
// A date-time text under `key` that is long enough to be placed.
std::optional<QString> dateTime(const QJsonObject &object, const QString &key);
// The repeat key under "repeat": a non-empty text, else none (once).
std::optional<QString> repeat(const QJsonObject &object);

} // namespace halvo::planner
