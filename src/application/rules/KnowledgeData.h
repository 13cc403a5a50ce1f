#pragma once
// What the knowledge views read from the service's answers: an agent's memory
// entries, its journal and nights, and the knowledge shared by all agents.
// Lists are read defensively: an item that is not an object, or whose keys do
// not hold what the view needs, is left out without a word.
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// One thing the service remembers for an agent.
struct MemoryEntry {
    QString id;
    QString content;
    // Any "expiresAt" but null or none; the time itself is never shown.
    bool timeLimited = false;
};

// One journal text, covering a day, a week, a month or a longer period.
struct JournalEntry {
    QString tier;
    QString start;
    QString end;
    QString content;
};

// One nightly tidy-up.
struct Night {
    QString id;
    QString date;
    QString status;
    QJsonObject counts;
    bool canUndo = false;
};

// A fact known to all agents, or one an agent suggested.
struct SharedEntry {
    QString id;
    QString content;
    bool proposed = false;
    QString authorName; // empty: none
};

// The objects of `list` with a text "id" and "content"; none when `list` is not a list.
std::optional<QList<MemoryEntry>> readMemoryEntries(const QJsonValue &list);
// The journal of an answer's "entries"; a missing or broken list is an empty journal.
QList<JournalEntry> readJournal(const QJsonObject &answer);
// The first night of an answer's "nights" that ran through ("status" "ok").
std::optional<Night> readLastNight(const QJsonObject &answer);
// Active entries and suggestions of `list`; none when `list` is not a list.
std::optional<QList<SharedEntry>> readSharedEntries(const QJsonValue &list);

// "2025-03-04" as a date; an invalid date for anything else.
QDate journalDay(const QString &text);
// "Mar 4" / "4. Mär".
QString shortDay(const QDate &day);
// The period a journal entry covers, in the app language.
QString journalPeriod(const JournalEntry &entry);
// What one night changed, in the app language: "2 newly remembered, 1 changed".
QString nightSummary(const QJsonObject &counts);
// The line under the journal that tells what the last night did.
QString nightLine(const Night &night);
// Where a shared entry comes from: the suggesting agent, or the user.
QString sharedOrigin(const SharedEntry &entry);
// "Ada's knowledge" / "Adas Wissen".
QString knowledgeTitle(const QString &agentName);

} // namespace halvo
