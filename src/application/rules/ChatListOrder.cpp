/*
 * Prepares what a row of the chat list shows and where it stands. A conversation is reduced once
 * to a summary, from which the sort order, the preview line and the time label are taken.
 */
#include "application/rules/ChatListOrder.h"

#include "l10n/Language.h"

namespace halvo {

qint64 noMessagesSortMicros()
{
    // Local midnight in milliseconds, times 1000 to match the microseconds of the messages. It
    // places an empty chat below those with messages from 2000 onwards.
    static const qint64 micros = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() * 1000;
    return micros;
}

ChatSummary chatSummary(const QList<Message> &conversation)
{
    ChatSummary summary;
    summary.sortMicros = noMessagesSortMicros();
    if (conversation.isEmpty())
        return summary;
    summary.sortMicros = conversation.last().createdAt().microsSinceEpoch();
    summary.lastId = conversation.last().id();
    // Context events count for the order but are not shown. If the last message is one, the row
    // sorts by its time yet shows the message before it; with nothing else, no message is shown.
    for (auto it = conversation.crbegin(); it != conversation.crend(); ++it) {
        if (!it->contextEvent()) {
            summary.shown = *it;
            break;
        }
    }
    return summary;
}

bool matchesChatQuery(const Agent &agent, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    return agent.name().toLower().contains(needle) || agent.role().toLower().contains(needle);
}

// The greater time comes first; equal times come before neither, as sorting requires.
bool sortsBefore(const ChatSummary &a, const ChatSummary &b) { return a.sortMicros > b.sortMicros; }

QString chatPreview(const std::optional<Message> &shown, bool working)
{
    // A pending answer takes precedence over the working state.
    if (shown && shown->pending())
        return tx("Preparing answer …", "Antwort wird vorbereitet …");
    if (working)
        return tx("Working on a task", "Arbeitet an einer Aufgabe");
    QString line;
    if (shown) {
        // A row shows a line's start at the most: the rest of a long reply
        // (up to a megabyte) would only be measured to be cut off.
        const QString &text = shown->text();
        qsizetype from = 0;
        // Leading blanks are skipped before the cut, or they could use up the whole preview
        // length.
        while (from < text.size() && text[from].isSpace())
            ++from;
        qsizetype to = qMin(text.size(), from + previewLength);
        // Takes one more unit when the cut would split a surrogate pair, such as an emoji.
        if (to < text.size() && text[to].isLowSurrogate())
            ++to;
        line = QStringView(text).sliced(from, to - from).toString().simplified();
    }
    if (line.isEmpty())
        return tx("Say hello to your agent.", "Sag deinem Agenten Hallo.");
    return line;
}

QString chatTimeLabel(const std::optional<Message> &shown, const QDateTime &now)
{
    if (!shown)
        return {};
    const QDateTime time = shown->createdAt().toDateTime().toLocalTime();
    // Calendar days are compared, not hours: a message from 23:50 reads "Yesterday" at 00:10.
    const QDate today = now.toLocalTime().date();
    const QDate day = time.date();
    if (day == today)
        return timeLabel(time);
    if (day == today.addDays(-1))
        return tx("Yesterday", "Gestern");
    return dayMonth(time);
}

} // namespace halvo
