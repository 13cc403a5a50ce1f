/*
 * Turns the service's JSON answers about memory, journal, nights and shared knowledge into plain
 * structs, and those structs into lines in the app language. The readers test the keys they need
 * with allStrings and drop an item that fails, so the line builders can count on texts being
 * there. Dates stay the text the service sent until a line is built; journalDay parses them then,
 * and a text that is no date is shown as it came. No state is kept here.
 */
#include "application/rules/KnowledgeData.h"

#include "domain/JsonRead.h"

#include "l10n/Language.h"

#include <QJsonArray>

#include <cmath>

namespace halvo {

namespace {

// A missing key reads as undefined and fails the test, while an empty text passes it.
bool allStrings(const QJsonObject &object, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *key : keys)
        if (!object.value(QStringView(key)).isString())
            return false;
    return true;
}

// A count of a night: numbers are cut to whole ones; anything else counts 0.
qint64 count(const QJsonObject &counts, QStringView key)
{
    const QJsonValue value = counts.value(key);
    // A missing key is no number either and counts 0. The finite test comes first so that no
    // infinite value reaches the cut to a whole number.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return 0;
    return json::truncatedInteger(value.toDouble());
}

// The pattern is picked by the app language at the call; `fallback` comes back unformatted when
// the day is invalid.
QString dayLabel(const QDate &day, const char *english, const char *german, const QString &fallback)
{
    if (!day.isValid())
        return fallback;
    // Noon keeps clear of clock changes around midnight, which in some time zones skip 0:00
    // altogether.
    return dateFormat(tx(english, german)).format(QDateTime(day, QTime(12, 0)));
}

} // namespace

std::optional<QList<MemoryEntry>> readMemoryEntries(const QJsonValue &list)
{
    // No value, rather than an empty list, lets the caller tell a broken answer from an agent that
    // remembers nothing.
    if (!list.isArray())
        return std::nullopt;
    QList<MemoryEntry> entries;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject object = item.toObject();
        if (!item.isObject() || !allStrings(object, {u"id", u"content"}))
            continue;
        // A missing key is undefined and an explicit null is null; both mean no limit. Any other
        // value marks the entry as limited, even an empty text or false.
        const QJsonValue expires = object.value(u"expiresAt");
        entries.append({object.value(u"id").toString(), object.value(u"content").toString(),
                        !expires.isUndefined() && !expires.isNull()});
    }
    return entries;
}

QList<JournalEntry> readJournal(const QJsonObject &answer)
{
    QList<JournalEntry> journal;
    // toArray gives an empty array for anything that is not a list, so the loop then runs no
    // round.
    for (const QJsonValue &item : answer.value(u"entries").toArray()) {
        const QJsonObject object = item.toObject();
        // "end" is required for every tier, although journalPeriod reads it for weeks only.
        if (!item.isObject() || !allStrings(object, {u"tier", u"start", u"end", u"content"}))
            continue;
        journal.append({object.value(u"tier").toString(), object.value(u"start").toString(),
                        object.value(u"end").toString(), object.value(u"content").toString()});
    }
    return journal;
}

std::optional<Night> readLastNight(const QJsonObject &answer)
{
    // The list is taken in the order sent and dates are not compared, so the result is the latest
    // night only if the service puts that one first.
    for (const QJsonValue &item : answer.value(u"nights").toArray()) {
        const QJsonObject object = item.toObject();
        if (!item.isObject() || !allStrings(object, {u"id", u"date", u"status"}))
            continue;
        // A night with another status does not end the search: "failed" followed by "ok" gives the
        // second night.
        if (object.value(u"status").toString() != QLatin1String("ok"))
            continue;
        // Only a real true offers the undo: not "true", not 1.
        const QJsonValue canUndo = object.value(u"canUndo");
        // Counts that are no object become an empty one, which nightSummary words as "nothing
        // new".
        return Night{object.value(u"id").toString(), object.value(u"date").toString(),
                     object.value(u"status").toString(), object.value(u"counts").toObject(),
                     canUndo.isBool() && canUndo.toBool()};
    }
    return std::nullopt;
}

std::optional<QList<SharedEntry>> readSharedEntries(const QJsonValue &list)
{
    if (!list.isArray())
        return std::nullopt;
    QList<SharedEntry> entries;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject object = item.toObject();
        if (!item.isObject() || !allStrings(object, {u"id", u"content", u"status"}))
            continue;
        const QString status = object.value(u"status").toString();
        // With other statuses dropped here, the `proposed` flag is enough to tell the two kept
        // ones apart.
        if (status != QLatin1String("active") && status != QLatin1String("proposed"))
            continue;
        // "authorName" is not among the required keys: a missing one or one that is no text
        // becomes empty, which sharedOrigin takes as no author.
        entries.append({object.value(u"id").toString(), object.value(u"content").toString(),
                        status == QLatin1String("proposed"), object.value(u"authorName").toString()});
    }
    return entries;
}

QDate journalDay(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // "2025-03" has two parts and "-2025-03-04" has four, as split keeps the empty one; both are
    // refused.
    if (parts.size() != 3)
        return {};
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // The whole part must be a number, so "04T10:00" fails. Leading zeros are optional:
        // "2025-3-4" reads like "2025-03-04".
        numbers[i] = parts[i].toInt(&ok, 10);
        if (!ok)
            return {};
    }
    // QDate checks the ranges itself: "2025-02-30" gives an invalid date, as the early returns do.
    return QDate(numbers[0], numbers[1], numbers[2]);
}

QString shortDay(const QDate &day)
{
    // An invalid day gives an empty text, so callers that want to show the raw text check isValid
    // first.
    return dayLabel(day, "MMM d", "d. MMM", QString());
}

QString journalPeriod(const JournalEntry &entry)
{
    const QDate start = journalDay(entry.start);
    if (entry.tier == QLatin1String("day"))
        return dayLabel(start, "E, MMM d", "E, d. MMM", entry.start);
    if (entry.tier == QLatin1String("week")) {
        const QDate end = journalDay(entry.end);
        // Each side falls back on its own: a readable start still shows as "Mar 3" beside an end
        // that stays raw.
        return (start.isValid() ? shortDay(start) : entry.start) + QStringLiteral(" – ")
               + (end.isValid() ? shortDay(end) : entry.end);
    }
    if (entry.tier == QLatin1String("month"))
        return dayLabel(start, "MMMM y", "MMMM y", entry.start);
    // Any other tier ends up here and shows the year alone: "2025-03-04" gives "2025".
    return start.isValid() ? QString::number(start.year()) : entry.start;
}

QString nightSummary(const QJsonObject &counts)
{
    QStringList parts;
    // The number of days is not shown; one or more give the same words.
    if (count(counts, u"days") > 0)
        parts << tx("Diary updated", "Tagebuch ergänzt");
    // The texts begin with a space because the number is put right before them. The order of the
    // rows is the order in the sentence.
    const struct {
        const char16_t *key;
        const char *english;
        const char *german;
    } numbered[] = {
        {u"added", " newly remembered", " neu gemerkt"},
        {u"revised", " changed", " geändert"},
        {u"merged", " merged", " zusammengeführt"},
        {u"proposed", " suggested for all", " für alle vorgeschlagen"},
        {u"rolled", " old entries condensed", " alte Einträge verdichtet"},
    };
    // Days 1, added 2 and merged 0 give "Diary updated, 2 newly remembered"; zero and negative
    // counts are left out.
    for (const auto &part : numbered) {
        const qint64 n = count(counts, QStringView(part.key));
        if (n > 0)
            parts << QString::number(n) + tx(part.english, part.german);
    }
    if (parts.isEmpty())
        return tx("nothing new", "nichts Neues");
    return parts.join(QStringLiteral(", "));
}

// The date "2025-03-04" with empty counts gives "Last tidied up in the night to Mar 4: nothing
// new."
QString nightLine(const Night &night)
{
    const QDate day = journalDay(night.date);
    const QString date = day.isValid() ? shortDay(day) : night.date;
    return tx("Last tidied up in the night to ", "Zuletzt aufgeräumt in der Nacht auf ") + date + QStringLiteral(": ")
           + nightSummary(night.counts) + QStringLiteral(".");
}

QString sharedOrigin(const SharedEntry &entry)
{
    const bool author = !entry.authorName.isEmpty();
    // A suggestion without an author still names "an agent"; an entry that is no longer a
    // suggestion and has no author counts as the user's own.
    if (entry.proposed)
        return tx("Suggestion from ", "Vorschlag von ") + (author ? entry.authorName : tx("an agent", "einem Agenten"));
    return author ? tx("Suggested by ", "Vorgeschlagen von ") + entry.authorName : tx("From you", "Von dir");
}

QString knowledgeTitle(const QString &agentName)
{
    return tx(agentName + QStringLiteral("'s knowledge"), agentName + QStringLiteral("s Wissen"));
}

} // namespace halvo
