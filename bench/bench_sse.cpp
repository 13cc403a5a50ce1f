// Reads a 1 MiB reply stream of 20,000 "token" events, delivered in chunks of
// 1,400 bytes, and compares it with the least any reader must do: decode the
// same chunks strictly and count blank lines.
#include "data/runtime/SseStreamParser.h"
#include "data/runtime/StrictUtf8Decoder.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>

using namespace halvo;

namespace {

// Every event ends in exactly one blank line, which is why the events and the blank lines can
// later be checked against the same number.
QByteArrayList makeChunks()
{
    QByteArray stream;
    for (int i = 0; i < 20'000; ++i) {
        stream += "id: " + QByteArray::number(i) + "\nevent: token\ndata: ";
        stream += QByteArray("wörd ") + QByteArray::number(i % 97) + " and some more text\n\n";
    }
    QByteArrayList chunks;
    // The cuts ignore line and character borders, so a chunk may end inside an event or between
    // the two bytes of "ö". Readers therefore have to carry state from chunk to chunk. The last
    // chunk holds whatever is left.
    for (qsizetype at = 0; at < stream.size(); at += 1400)
        chunks << stream.mid(at, 1400);
    return chunks;
}

// Returns the elapsed nanoseconds, or -1 on invalid UTF-8. The count restarts at zero on each
// call.
qint64 floorRun(const QByteArrayList &chunks, qint64 &blankLines)
{
    QElapsedTimer timer;
    timer.start();
    QStringDecoder decoder(QStringDecoder::Utf8);
    blankLines = 0;
    // Lives outside the chunk loop so that a pair of newlines split between two chunks is still
    // counted.
    QChar previous;
    for (const QByteArray &chunk : chunks) {
        const QString text = decoder.decode(chunk);
        if (decoder.hasError())
            return -1;
        for (const QChar c : text) {
            if (c == u'\n' && previous == u'\n')
                ++blankLines;
            previous = c;
        }
    }
    return timer.nsecsElapsed();
}

// Same contract as floorRun: nanoseconds or -1, with the count reset on entry. The decoder and
// parser are created anew, so no state passes from one run to the next.
qint64 parserRun(const QByteArrayList &chunks, qint64 &events)
{
    QElapsedTimer timer;
    timer.start();
    StrictUtf8Decoder decoder;
    SseStreamParser parser;
    QString text;
    QString reply;
    events = 0;
    for (const QByteArray &chunk : chunks) {
        if (!decoder.decode(chunk, text))
            return -1;
        parser.append(text);
        // One chunk can complete several events, so the parser is drained before more text is
        // appended. An event cut off by the chunk's end is counted after a later append completes
        // it.
        while (const auto event = parser.nextView()) {
            // Collecting the data makes the measured time include copying the text out, not just
            // finding the event borders.
            if (event->event == u"token")
                reply += event->data;
            ++events;
        }
        if (parser.overCap())
            return -1;
    }
    return timer.nsecsElapsed();
}

} // namespace

int main()
{
    const QByteArrayList chunks = makeChunks();
    qint64 bytes = 0;
    for (const auto &chunk : chunks)
        bytes += chunk.size();

    // Best of several runs for each, interleaved so both see the same machine.
    qint64 bestFloor = std::numeric_limits<qint64>::max();
    // Starting from the largest value lets the first round's time replace it.
    qint64 bestParser = std::numeric_limits<qint64>::max();
    qint64 blankLines = 0;
    qint64 events = 0;
    for (int round = 0; round < 15; ++round) {
        // A failed run's -1 is smaller than any real time, so it stays the minimum through all
        // later rounds and the check after the loop catches it.
        bestFloor = std::min(bestFloor, floorRun(chunks, blankLines));
        bestParser = std::min(bestParser, parserRun(chunks, events));
    }
    // The counts are those of the last round, since each run resets them.
    if (events != 20'000 || blankLines != 20'000 || bestFloor <= 0 || bestParser <= 0) {
        std::printf("unexpected: %lld events, %lld blank lines\n", qint64(events), qint64(blankLines));
        return 1;
    }
    // Nanoseconds become seconds first: a best time of 10,000,000 ns is 0.01 s, so 20,000 events
    // give 2,000,000 per second.
    const double eventsPerSecond = double(events) / (double(bestParser) / 1e9);
    const double ratio = double(bestParser) / double(bestFloor);
    std::printf("stream: %lld bytes in %lld chunks, %lld events\n", qint64(bytes), qint64(chunks.size()), qint64(events));
    std::printf("floor (decode + count blank lines): %.3f ms\n", double(bestFloor) / 1e6);
    std::printf("parser: %.3f ms\n", double(bestParser) / 1e6);
    std::printf("RESULT events_per_s=%.0f ratio_to_floor=%.2f\n", eventsPerSecond, ratio);
    return 0;
}
