/*
 * Decides from plain numbers where the message list stands, which prompt a jump leads to, and
 * whether new content moves the list or is only flagged. Each change of the conversation goes
 * through onConversation; when that asks for tracking, the marks are taken again and given to
 * onMarks, which clears the flag at the end of the list.
 */
#include "application/rules/ChatScrolling.h"

#include <algorithm>

namespace halvo::chatscroll {

Marks marks(int offset, int maxOffset, const QList<int> &promptOffsets)
{
    Marks result;
    result.away = maxOffset - offset > awayDistance;
    result.hasAbove = std::any_of(promptOffsets.begin(), promptOffsets.end(),
                                  [&](int prompt) { return prompt < offset - promptTolerance; });
    result.hasBelow = result.away && std::any_of(promptOffsets.begin(), promptOffsets.end(),
                                                 [&](int prompt) { return prompt > offset + promptTolerance; });
    return result;
}

std::optional<int> promptTarget(int offset, const QList<int> &promptOffsets, bool up)
{
    // Relies on ascending offsets: upwards the last match wins, downwards the first. With prompts
    // at 0, 400 and 900 and the list at 400, up gives 0 and down gives 900, as 400 itself lies
    // within the tolerance.
    std::optional<int> target;
    for (int prompt : promptOffsets) {
        if (up && prompt < offset - promptTolerance)
            target = prompt;
        if (!up && prompt > offset + promptTolerance)
            return prompt;
    }
    return target;
}

bool navigationShown(bool away, int promptCount, int maxOffset)
{
    return away || (promptCount >= 2 && maxOffset > navigationMinScroll);
}

QString signature(int count, const QString &lastId, qsizetype lastTextLength)
{
    if (count == 0)
        return {};
    return QString::number(count) + QLatin1Char(':') + lastId + QLatin1Char(':') + QString::number(lastTextLength);
}

Bookkeeping::Decision Bookkeeping::onConversation(int count, const QString &signature, bool away)
{
    Decision decision;
    if (count != _seenCount) {
        _seenCount = count;
        decision.jumpToLatest = !away;
    }
    if (signature != _lastSignature) {
        // Content that follows an empty signature is a first fill of the chat, so it is not
        // flagged as news.
        if (!_lastSignature.isEmpty() && away)
            _fresh = true;
        _lastSignature = signature;
        decision.track = true;
    }
    return decision;
}

void Bookkeeping::onMarks(const Marks &marks)
{
    if (!marks.away)
        _fresh = false;
}

} // namespace halvo::chatscroll
