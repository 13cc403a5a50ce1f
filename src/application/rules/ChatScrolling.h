#pragma once
#include <QList>
#include <QString>

#include <optional>

namespace halvo::chatscroll {

// How the message list follows the conversation. Pure decisions, so that the
// list widget only measures and moves.
inline constexpr int awayDistance = 72;       // further than this above the end is "away"
inline constexpr int promptTolerance = 8;     // around the offset when looking for a prompt
inline constexpr int promptReveal = 12;       // a prompt lands this far below the top
inline constexpr int navigationMinScroll = 40; // the buttons show once the list scrolls further
inline constexpr int animationMillis = 240;

struct Marks {
    bool away = false;
    bool hasAbove = false;
    bool hasBelow = false;
    bool operator==(const Marks &) const = default;
};

// Where the list stands, given its offset, its largest offset and the
// offsets of the user's prompts (ascending).
Marks marks(int offset, int maxOffset, const QList<int> &promptOffsets);

// The prompt offset to go to from `offset`; none when there is none that way.
std::optional<int> promptTarget(int offset, const QList<int> &promptOffsets, bool up);

// Whether the floating jump buttons show.
bool navigationShown(bool away, int promptCount, int maxOffset);

// The conversation's signature: count, last id and last text length; empty
// for an empty chat. Any change of it is news.
QString signature(int count, const QString &lastId, qsizetype lastTextLength);

// The bookkeeping of each change of the conversation.
class Bookkeeping {
public:
    struct Decision {
        bool jumpToLatest = false; // the count changed while at the end
        bool track = false;        // the signature changed: look at the marks again
    };
    Decision onConversation(int count, const QString &signature, bool away);
    // After the marks were taken again: back at the end clears the news.
    void onMarks(const Marks &marks);
    bool fresh() const { return _fresh; }

private:
    int _seenCount = 0;
    QString _lastSignature;
    bool _fresh = false;
};

} // namespace halvo::chatscroll
