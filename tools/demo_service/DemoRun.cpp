/*
 * Nothing here runs on a timer: which events exist is worked out from the clock each time somebody
 * asks. dueMs gives an index its moment, happened counts the indexes already due, and replay and
 * follow both build their output from event and encoded. cancel changes that schedule for good by
 * fixing the index and the moment of an early last event.
 */
#include "DemoRun.h"

#include <algorithm>

namespace halvo::demo {

using Reply = FakeAgentService::Reply;
using Chunk = FakeAgentService::Chunk;

QByteArray StreamEvent::encoded() const
{
    // A line feed inside the data becomes a second data line; the reader joins them again.
    QByteArray block = "id: " + id.toUtf8() + "\nevent: " + name.toUtf8() + '\n';
    for (const QString &line : data.split(QLatin1Char('\n')))
        block += "data: " + line.toUtf8() + '\n';
    return block + '\n';
}

DemoRun::DemoRun(QString id, QStringList pieces, int pieceDelayMs, QString done)
    : _id(std::move(id)), _pieces(std::move(pieces)), _delayMs(std::max(pieceDelayMs, 0)), _done(std::move(done))
{
    _clock.start();
}

int DemoRun::eventCount() const
{
    return _cancelledAt ? *_cancelledAt + 1 : int(_pieces.size()) + 2;
}

qint64 DemoRun::dueMs(int index) const
{
    if (_cancelledAt && index == *_cancelledAt)
        return _cancelMs;
    return qint64(index) * _delayMs;
}

int DemoRun::happened() const
{
    const qint64 now = _clock.elapsed();
    int count = 0;
    while (count < eventCount() && dueMs(count) <= now)
        ++count;
    return count;
}

void DemoRun::cancel()
{
    if (cancelled() || finished())
        return;
    _cancelMs = _clock.elapsed();
    // happened() runs before _cancelledAt is set, so it still counts on the full schedule: with a
    // delay of 100 ms, a cancel at 250 ms counts indexes 0, 1 and 2, and the last event takes
    // index 3.
    _cancelledAt = happened();
}

StreamEvent DemoRun::event(int index) const
{
    const QString id = QString::number(index + 1);
    if (index == 0)
        return {id, QStringLiteral("run"), _id};
    if (_cancelledAt && index == *_cancelledAt)
        return {id, QStringLiteral("done"), QStringLiteral(R"({"cancelled":true})")};
    if (index <= _pieces.size())
        return {id, QStringLiteral("token"), _pieces[index - 1]};
    return {id, QStringLiteral("done"), _done};
}

QByteArray DemoRun::replay(int afterId) const
{
    QByteArray body;
    // An id is its index plus 1, so the event after id 3 has index 3.
    for (int index = std::max(afterId, 0); index < happened(); ++index)
        body += event(index).encoded();
    return body;
}

Reply DemoRun::follow(const std::shared_ptr<DemoRun> &run)
{
    Reply reply = Reply::events({});
    reply.source = [run, next = std::make_shared<int>(0)]() -> std::optional<Chunk> {
        if (*next >= run->eventCount())
            return std::nullopt;
        const qint64 wait = run->dueMs(*next) - run->elapsedMs();
        if (wait > 0)
            return Chunk{{}, int(wait)};
        return Chunk{run->event((*next)++).encoded(), 0};
    };
    return reply;
}

} // namespace halvo::demo
