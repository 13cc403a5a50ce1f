#pragma once
#include "data/runtime/RunStep.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace halvo {

// Reads an event stream as it arrives: text is appended chunk by chunk, and
// each complete block (ended by a blank line) is read as an event. A carriage
// return and line feed pair counts as one line feed, also when the pair is
// split across two chunks. The unfinished text after the last complete block
// is capped, whatever the pieces in which the text arrives.
class SseStreamParser {
public:
    static constexpr qsizetype maxUnread = 1'048'576;

    // Appends decoded text. Take the complete blocks out with next() before
    // asking overCap().
    void append(QStringView text);
    // The text left once next() gave none (the unfinished block) exceeds the cap.
    bool overCap() const { return unread() > maxUnread; }
    // The event of the next complete block, skipping blocks that make no
    // event; none when no complete block is left.
    std::optional<RunStep> next();

    // The same without copying: the views stay valid until the next call of
    // append() or nextView().
    struct EventView {
        std::optional<QStringView> id;
        QStringView event;
        QStringView data;
    };
    std::optional<EventView> nextView();

    qsizetype unread() const { return _buffer.size() - _pos; }

    // One block (without its blank line) read as an event: none unless it has
    // an "event:" line and at least one "data:" line.
    static std::optional<RunStep> readBlock(QStringView block);

private:
    // Reads a block into views; data of several lines is joined into `joined`.
    static std::optional<EventView> viewBlock(QStringView block, QString &joined);
    // A copy of the event that outlives the buffer.
    static std::optional<RunStep> toStep(const std::optional<EventView> &view);

    QString _joined;
    QString _buffer;
    qsizetype _pos = 0;      // start of the unread text
    qsizetype _scanFrom = 0; // where the search for the next blank line resumes
};

} // namespace halvo
