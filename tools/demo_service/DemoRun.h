#pragma once
#include "service_core/FakeAgentService.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace halvo::demo {

using test::FakeAgentService;

// One event of a reply stream, as it goes over the wire.
struct StreamEvent {
    QString id;
    QString name;
    QString data;
    QByteArray encoded() const;
};

// A run of one chat turn. Its events follow a fixed schedule from the moment
// the run starts ("run" at once, then one "token" per word, then "done"),
// whether or not a client is still reading: so a client that lost its stream
// can replay what it missed, and the finished reply is there to fetch.
class DemoRun {
public:
    // `done` is the data of the final event (the finished turn).
    DemoRun(QString id, QStringList pieces, int pieceDelayMs, QString done);

    const QString &id() const { return _id; }
    // Events of the run as it stands (a cancelled run ends early).
    int eventCount() const;
    // Events that have happened by now.
    int happened() const;
    bool finished() const { return happened() == eventCount(); }
    bool cancelled() const { return _cancelledAt.has_value(); }
    qint64 elapsedMs() const { return _clock.elapsed(); }
    // Ends the run at this moment: what has happened stays, and a cancelled
    // "done" follows at once. A finished run stays as it is.
    void cancel();

    StreamEvent event(int index) const;
    // The events that have happened after the one with the given id (0: all).
    QByteArray replay(int afterId) const;
    // A stream that follows the run from its first event to its last.
    static FakeAgentService::Reply follow(const std::shared_ptr<DemoRun> &run);

private:
    qint64 dueMs(int index) const;

    QString _id;
    QStringList _pieces;
    int _delayMs;
    QString _done;
    QElapsedTimer _clock;
    std::optional<int> _cancelledAt; // index of the cancelled "done"
    qint64 _cancelMs = 0;
};

} // namespace halvo::demo
