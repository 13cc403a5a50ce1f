// Cost of saving a large workspace after one streamed token changed one
// message, against the floor of writing the same bytes with fsync.
#include "data/store/MemorySecureStore.h"
#include "data/store/WorkspaceRepository.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace halvo;

namespace {

constexpr int messageCount = 10000;
constexpr int agentCount = 10;
// An odd count gives the median one true middle value: index 10 of the 21 sorted times.
constexpr int rounds = 21;

// The content depends on nothing but the loop indexes, so each run saves the same workspace. Even
// indexes are user messages and odd ones replies.
Workspace buildWorkspace()
{
    Workspace::Data d;
    for (int a = 0; a < agentCount; ++a) {
        Agent::Data agent;
        agent.id = QStringLiteral("agent-%1").arg(a);
        agent.name = QStringLiteral("Agent %1").arg(a);
        agent.instructions = QStringLiteral("Answer briefly and kindly. ").repeated(8);
        d.agents << Agent(agent);
    }
    const QString body = QStringLiteral("Here is a reply with some **Markdown**, a list\n- one\n- two\nand a few more words. ");
    const qint64 start = 1714555800000000;
    for (int i = 0; i < messageCount; ++i) {
        Message::Data m;
        m.id = QStringLiteral("%1-%2").arg(start + i).arg(i);
        m.agentId = QStringLiteral("agent-%1").arg(i % agentCount);
        // Text length cycles through one to four copies of the body; message 6, for example, gets
        // 1 + 6 % 4 = 3 copies.
        m.text = body.repeated(1 + i % 4);
        // Widening before the multiplication matters: 9,999 * 1,000,003 is about 10^10 and would
        // overflow a 32-bit int.
        m.createdAt = Timestamp::utcFromMicros(start + qint64(i) * 1000003);
        m.fromUser = i % 2 == 0;
        if (!m.fromUser) {
            ResponseUsage usage;
            usage.runId = QStringLiteral("run-%1").arg(i);
            usage.agentId = m.agentId;
            usage.settled = true;
            usage.inputTokens = 1200 + i;
            usage.outputTokens = 300;
            m.usage = usage;
        }
        d.messages << Message(m);
    }
    d.agentServiceUrl = QStringLiteral("https://agents.example");
    d.apiToken = QStringLiteral("token");
    return Workspace(d);
}

// Returns the milliseconds for open, write, fsync and close together, or -1 when the file cannot
// be opened. An existing file is truncated within the timed part.
double floorWriteMs(const QString &path, const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    // One write may take fewer bytes than it was offered, so each pass continues at the first byte
    // not yet written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. The list must not be
// empty; with an even count the upper of the two middle values is returned.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    WorkspaceRepository repository(dir.filePath(QStringLiteral("workspace.json")), std::make_shared<MemorySecureStore>());
    Workspace workspace = buildWorkspace();
    QElapsedTimer timer;
    timer.start();
    // This save comes before the rounds, so that the cost of encoding everything once stays out of
    // their median.
    QCoro::waitFor(repository.save(workspace));
    std::printf("first save (encodes everything): %.2f ms, %lld bytes\n", double(timer.nsecsElapsed()) / 1e6,
                static_cast<long long>(workspace.toJson().size()));

    std::vector<double> saves;
    std::vector<double> floors;
    for (int round = 0; round < rounds; ++round) {
        // One streamed token: the newest reply grows by a word.
        QList<Message> messages = workspace.messages();
        // Alternates between the last two messages: index 9999 in even rounds, 9998 in odd ones.
        const qsizetype last = messages.size() - 1 - round % 2;
        // stream() is given the whole text so far plus the new word, not the word alone. The
        // additions pile up: after round 2, message 9999 ends in " token0 token2".
        messages[last] = messages[last].stream(messages[last].text() + QStringLiteral(" token%1").arg(round));
        Workspace::Changes changes;
        changes.messages = messages;
        workspace = workspace.copyWith(changes);

        // Restarted here so that copying the message list and building the changed workspace are
        // not counted as saving.
        timer.restart();
        QCoro::waitFor(repository.save(workspace));
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The save gives back the old file's space after it completes; that
        // must not run into the floor's write.
        QThreadPool::globalInstance()->waitForDone();

        // toJson() is evaluated before the function starts its timer, so the floor holds file work
        // without any encoding.
        floors.push_back(floorWriteMs(dir.filePath(QStringLiteral("floor.json")), workspace.toJson()));
    }

    const double save = median(saves);
    const double floor = median(floors);
    std::printf("rounds: %d, median save %.3f ms, median write+fsync %.3f ms\n", rounds, save, floor);
    // The ratio divides the two medians; it is not a median of per-round ratios. A save of 6 ms
    // over a floor of 4 ms gives 1.500.
    std::printf("RESULT save_ms=%.3f floor_ms=%.3f ratio=%.3f\n", save, floor, save / floor);
    return 0;
}
