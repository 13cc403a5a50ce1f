// Streams a long reply through the real controller and the fake service on
// 127.0.0.1 into a workspace that already holds many messages, and sets the
// pace against the floor: the same number of plain writes with fsync of a file
// of the same size.
//
// Every token is saved before the stream reads on, so a token's wait is the
// time from the previous token's save (when the stream takes the next token)
// to its own save; that is what the percentile reports.
//
// The same reply then streams into a small and a large workspace, counting how
// long the GUI thread is busy (its processor time) per token: a
// token must cost the window the same whatever the workspace holds.
//
// `bench_stream --messages N [--tokens T]` streams one reply into N messages
// and reports only the GUI thread's time: a short run to profile (under
// callgrind, compare two token counts to get the cost of one token).
#include "support/ControllerFixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace halvo;
using namespace halvo::test;

namespace {

constexpr int throughputMessages = 10'000;
constexpr int smallMessages = 1'000;
constexpr int largeMessages = 40'000;
int tokens = 2'000;
constexpr int tokensPerChunk = 50;

QByteArray block(int id, const char *event, const QByteArray &data)
{
    return "id: " + QByteArray::number(id) + "\nevent: " + event + "\ndata: " + data + "\n\n";
}

Workspace startingWorkspace(const ControllerFixture &f, int existing)
{
    Workspace::Data data;
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    data.messages.reserve(existing);
    for (int i = 0; i < existing; ++i) {
        data.messages.append(makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("a1"),
                                         QStringLiteral("Message %1 of the earlier conversation, with a few words "
                                                        "so that it weighs about as much as a real one.")
                                             .arg(i),
                                         i % 2 == 0));
    }
    return f.signedIn(std::move(data));
}

QList<FakeAgentService::Chunk> replyStream()
{
    QList<FakeAgentService::Chunk> chunks;
    QByteArray chunk = block(0, "run", "run-1");
    for (int i = 1; i <= tokens; ++i) {
        chunk += block(i, "token", "word" + QByteArray::number(i) + " ");
        if (i % tokensPerChunk == 0) {
            chunks.append({chunk, 0});
            chunk.clear();
        }
    }
    chunk += block(tokens + 1, "done", R"({"reply": {"text": "done"}})");
    chunks.append({chunk, 0});
    return chunks;
}

// Writes of the whole file with fsync per second: the least a save can cost.
double floorWritesPerSecond(const QString &folder, qint64 size)
{
    const QByteArray bytes(size, 'x');
    QFile file(folder + QStringLiteral("/floor.json"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < tokens; ++i) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size || !file.flush()
            || ::fsync(file.handle()) != 0) {
            std::fprintf(stderr, "floor write failed\n");
            return 0;
        }
        file.close();
    }
    return tokens / (timer.nsecsElapsed() / 1e9);
}

// Runs the task in an event loop that its end quits. (The tests' wait polls
// every few milliseconds, which would add its own pauses to every token whose
// save finishes on the worker thread.)
template <typename T> void runToEnd(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [](QCoro::Task<T> inner, bool &ended, QEventLoop &waiting) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &failure) {
            std::fprintf(stderr, "the reply failed: %s\n", failure.what());
        }
        ended = true;
        waiting.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::max<size_t>(size_t(double(values.size()) * share), 1) - 1];
}

struct StreamRun {
    bool ok = false;
    double tokensPerSecond = 0;
    double seconds = 0;
    std::vector<double> waitsMs; // token taken to token saved
    std::vector<double> busyMs;  // the GUI thread's busy time per token
    qint64 fileSize = 0;
    double floor = 0;
};

StreamRun streamInto(int existing, bool withFloor)
{
    StreamRun run;
    ControllerFixture f;
    // Waited for without the tests' time limit, which a run under a profiler exceeds.
    runToEnd(f.repository()->save(startingWorkspace(f, existing)));
    f.controller = std::make_unique<WorkspaceController>(f.dependencies(), &f.connection);
    WorkspaceController &controller = *f.controller;
    runToEnd(controller.build());
    if (controller.state() != WorkspaceController::State::data) {
        std::fprintf(stderr, "the workspace did not load\n");
        return run;
    }
    f.service.on("POST", QStringLiteral("/v1/conversations/c1/messages"),
                 FakeAgentService::Reply::events(replyStream()));

    QElapsedTimer clock;
    clock.start();
    // The GUI thread's busy time is the processor time it used: it waits for
    // the disk and the network without using any.
    const auto busyNow = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };

    std::vector<qint64> savedAt; // publication times of the placeholder, then of each token
    std::vector<qint64> busyAt;
    savedAt.reserve(tokens + 2);
    busyAt.reserve(tokens + 2);
    QObject::connect(&controller, &WorkspaceController::changed, &controller, [&] {
        const Message &last = controller.value()->messages().last();
        if (!last.fromUser() && last.pending() && (last.text().isEmpty() || last.streaming())) {
            savedAt.push_back(clock.nsecsElapsed());
            busyAt.push_back(busyNow());
        }
    });

    runToEnd(controller.sendMessage(QStringLiteral("a1"), QStringLiteral("Tell me a long story.")));
    if (savedAt.size() != size_t(tokens) + 1) {
        std::fprintf(stderr, "expected %d token saves, saw %zu\n", tokens, savedAt.size() - 1);
        return run;
    }
    for (size_t i = 1; i < savedAt.size(); ++i) {
        run.waitsMs.push_back((savedAt[i] - savedAt[i - 1]) / 1e6);
        run.busyMs.push_back((busyAt[i] - busyAt[i - 1]) / 1e6);
    }
    run.seconds = (savedAt.back() - savedAt.front()) / 1e9;
    run.tokensPerSecond = tokens / run.seconds;
    run.fileSize = QFile(f.workspacePath()).size();
    if (withFloor)
        run.floor = floorWritesPerSecond(f.folder.path(), run.fileSize);
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption messagesOption(QStringLiteral("messages"),
                                            QStringLiteral("Stream into this many messages only."), QStringLiteral("N"));
    const QCommandLineOption tokensOption(QStringLiteral("tokens"), QStringLiteral("Tokens in the reply."),
                                          QStringLiteral("T"));
    options.addOptions({messagesOption, tokensOption});
    options.addHelpOption();
    options.process(app);
    if (options.isSet(tokensOption))
        tokens = std::max(1, options.value(tokensOption).toInt());
    if (options.isSet(messagesOption)) {
        const int count = std::max(0, options.value(messagesOption).toInt());
        const StreamRun only = streamInto(count, false);
        if (!only.ok)
            return 1;
        std::printf("GUI thread busy per token at %d messages: median %.3f ms, 99th percentile %.3f ms "
                    "(%d tokens, %.1f tokens saved per second)\n",
                    count, percentile(only.busyMs, 0.5), percentile(only.busyMs, 0.99), tokens, only.tokensPerSecond);
        return 0;
    }

    const StreamRun pace = streamInto(throughputMessages, true);
    const StreamRun small = streamInto(smallMessages, false);
    const StreamRun large = streamInto(largeMessages, false);
    if (!pace.ok || !small.ok || !large.ok)
        return 1;

    const double p99 = percentile(pace.waitsMs, 0.99);
    std::printf("messages before the reply: %d, tokens: %d, workspace file: %lld bytes\n", throughputMessages, tokens,
                static_cast<long long>(pace.fileSize));
    std::printf("tokens saved per second: %.1f (%.2f s)\n", pace.tokensPerSecond, pace.seconds);
    std::printf("token taken to token saved: median %.2f ms, 99th percentile %.2f ms\n",
                percentile(pace.waitsMs, 0.5), p99);
    std::printf("floor, writes with fsync of the same size per second: %.1f\n", pace.floor);
    for (const auto &[count, run] : {std::pair{smallMessages, &small}, std::pair{largeMessages, &large}}) {
        std::printf("GUI thread busy per token at %d messages: median %.3f ms, 99th percentile %.3f ms "
                    "(%.1f tokens saved per second)\n",
                    count, percentile(run->busyMs, 0.5), percentile(run->busyMs, 0.99), run->tokensPerSecond);
    }
    const double smallP99 = percentile(small.busyMs, 0.99);
    const double largeP99 = percentile(large.busyMs, 0.99);
    std::printf("RESULT tokens_per_s=%.1f floor_writes_per_s=%.1f ratio=%.3f p99_ms=%.2f gui_p99_1k_ms=%.3f "
                "gui_p99_40k_ms=%.3f gui_p99_ratio=%.2f\n",
                pace.tokensPerSecond, pace.floor, pace.floor > 0 ? pace.tokensPerSecond / pace.floor : 0.0, p99,
                smallP99, largeP99, smallP99 > 0 ? largeP99 / smallP99 : 0.0);
    return 0;
}
