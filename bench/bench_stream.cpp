// Streams a long reply through the real controller and the fake service on
// 127.0.0.1 into a workspace that already holds many messages, and sets the
// pace against the floor: plain writes with fsync of a file of the same size.
//
// Every token is saved before the stream reads on, so a token's wait is the
// time from the previous token's save (when the stream takes the next token)
// to its own save; that is what the percentile reports.
//
// The same reply also streams into a small and a large workspace, counting how
// long the GUI thread is busy (its processor time) per token: a token must
// cost the window the same whatever the workspace holds.
//
// Disk, page cache, background writeback and processor clock drift over a
// run, so nothing is compared across the run: it goes in rounds, and each
// round streams into both sizes (in turns, the order swapped every round) and
// streams the paced reply between two floor measurements of the same file.
// The small workspace streams twice a round: at its own pace, and idling after
// each token as long as the large one waits for its save (gui_p99_idling_ratio
// compares the large workspace with that).
// Each GUI size is warmed up once before the first round, and the first tokens of
// every stream are left out. The figures are medians over the rounds.
//
// `bench_stream --messages N [--tokens T]` streams one reply into N messages
// and reports only the GUI thread's time: a short run to profile (under
// callgrind, compare two token counts to get the cost of one token).
// `--timeline FILE` writes every sampled token of the large workspace (round,
// token, busy time, page faults, involuntary switches) as CSV.
#include "support/ControllerFixture.h"
#include "application/TurnOperations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace halvo;
using namespace halvo::test;

namespace {

constexpr int throughputMessages = 10'000;
constexpr int smallMessages = 1'000;
constexpr int largeMessages = 40'000;
constexpr int tokensPerChunk = 50;

// A round: the paced reply between two floor measurements, and one reply into
// each size for the GUI thread's time.
constexpr int rounds = 5;
constexpr int paceTokens = 600;
constexpr int floorWrites = 150; // before and again after the paced reply
constexpr int guiTokens = 400;
constexpr int warmUpTokens = 100;
constexpr int skippedTokens = 20; // the stream's start: connection, first chunk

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

QList<FakeAgentService::Chunk> replyStream(int tokens)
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

struct Floor {
    int writes = 0;
    double seconds = 0;
};

// Writes of the whole file with fsync: the least a save can cost.
Floor measureFloor(const QString &folder, qint64 size, int writes)
{
    const QByteArray bytes(size, 'x');
    QFile file(folder + QStringLiteral("/floor.json"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < writes; ++i) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size || !file.flush()
            || ::fsync(file.handle()) != 0) {
            std::fprintf(stderr, "floor write failed\n");
            return {};
        }
        file.close();
    }
    return {writes, timer.nsecsElapsed() / 1e9};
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
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::max<size_t>(size_t(double(values.size()) * share), 1) - 1];
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct TokenCost {
    double busyMs = 0;     // the GUI thread's processor time
    long minorFaults = 0;  // pages the GUI thread touched for the first time
    long preempted = 0;    // times the GUI thread was switched out while it had work
};

struct StreamRun {
    bool ok = false;
    double tokensPerSecond = 0;
    double seconds = 0;
    std::vector<double> waitsMs; // token taken to token saved
    std::vector<TokenCost> costs;
    qint64 fileSize = 0;
    Floor before;
    Floor after;

    std::vector<double> busyMs() const
    {
        std::vector<double> values;
        for (const TokenCost &cost : costs)
            values.push_back(cost.busyMs);
        return values;
    }
    double floor() const
    {
        const double seconds = before.seconds + after.seconds;
        return seconds > 0 ? (before.writes + after.writes) / seconds : 0;
    }
};

struct ThreadUsage {
    qint64 busyNs = 0;
    long minorFaults = 0;
    long preempted = 0;
};

ThreadUsage threadUsage()
{
    // The GUI thread's busy time is the processor time it used: it waits for
    // the disk and the network without using any.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec, usage.ru_minflt, usage.ru_nivcsw};
}

StreamRun streamInto(int existing, int tokens, int skipped, int floorCount = 0, int pauseMs = 0)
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
                 FakeAgentService::Reply::events(replyStream(tokens)));

    if (floorCount > 0)
        run.before = measureFloor(f.folder.path(), QFile(f.workspacePath()).size(), floorCount);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> savedAt; // publication times of the placeholder, then of each token
    std::vector<ThreadUsage> usageAt;
    savedAt.reserve(tokens + 2);
    usageAt.reserve(tokens + 2);
    QObject::connect(&controller, &WorkspaceController::changed, &controller, [&] {
        const Message &last = controller.value()->messages().last();
        if (!last.fromUser() && last.pending() && (last.text().isEmpty() || last.streaming())) {
            savedAt.push_back(clock.nsecsElapsed());
            usageAt.push_back(threadUsage());
            // Idles in the event loop, as the thread does while a large
            // workspace is saved: the next token waits, other events run.
            if (pauseMs > 0) {
                QEventLoop idle;
                QTimer::singleShot(pauseMs, Qt::PreciseTimer, &idle, &QEventLoop::quit);
                idle.exec();
            }
        }
    });

    runToEnd(TurnOperations::of(controller).sendMessage(QStringLiteral("a1"), QStringLiteral("Tell me a long story.")));
    if (savedAt.size() != size_t(tokens) + 1) {
        std::fprintf(stderr, "expected %d token saves, saw %zu\n", tokens, savedAt.size() - 1);
        return run;
    }
    run.fileSize = QFile(f.workspacePath()).size();
    if (floorCount > 0)
        run.after = measureFloor(f.folder.path(), run.fileSize, floorCount);

    for (size_t i = 1 + size_t(std::clamp(skipped, 0, tokens - 1)); i < savedAt.size(); ++i) {
        run.waitsMs.push_back((savedAt[i] - savedAt[i - 1]) / 1e6);
        run.costs.push_back({(usageAt[i].busyNs - usageAt[i - 1].busyNs) / 1e6,
                             usageAt[i].minorFaults - usageAt[i - 1].minorFaults,
                             usageAt[i].preempted - usageAt[i - 1].preempted});
    }
    run.seconds = (savedAt.back() - savedAt.front()) / 1e9;
    run.tokensPerSecond = tokens / run.seconds;
    run.ok = true;
    return run;
}

// The slowest hundredth of the tokens, and how many of them faulted pages in
// or were switched out: what sets the 99th percentile.
void describeTail(int count, const std::vector<TokenCost> &costs)
{
    std::vector<TokenCost> sorted = costs;
    std::sort(sorted.begin(), sorted.end(), [](const TokenCost &a, const TokenCost &b) { return a.busyMs > b.busyMs; });
    const size_t tail = std::max<size_t>(sorted.size() / 100, 1);
    size_t faulted = 0;
    size_t preempted = 0;
    long faults = 0;
    for (size_t i = 0; i < tail && i < sorted.size(); ++i) {
        faulted += sorted[i].minorFaults > 0;
        preempted += sorted[i].preempted > 0;
        faults += sorted[i].minorFaults;
    }
    long allFaults = 0;
    for (const TokenCost &cost : costs)
        allFaults += cost.minorFaults;
    std::printf("  at %d messages, slowest %zu of %zu tokens: %zu with page faults (%ld in all, %ld over every "
                "token), %zu switched out\n",
                count, tail, costs.size(), faulted, faults, allFaults, preempted);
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
    const QCommandLineOption timelineOption(QStringLiteral("timeline"),
                                            QStringLiteral("Write each token of the large workspace as CSV."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption pauseOption(QStringLiteral("pause"),
                                         QStringLiteral("With --messages: let the GUI thread idle this long after "
                                                        "each token."),
                                         QStringLiteral("MS"));
    options.addOptions({messagesOption, tokensOption, timelineOption, pauseOption});
    options.addHelpOption();
    options.process(app);
    if (options.isSet(messagesOption)) {
        const int count = std::max(0, options.value(messagesOption).toInt());
        const int tokens = options.isSet(tokensOption) ? std::max(1, options.value(tokensOption).toInt()) : 2'000;
        const StreamRun only = streamInto(count, tokens, skippedTokens, 0, options.value(pauseOption).toInt());
        if (!only.ok)
            return 1;
        std::printf("GUI thread busy per token at %d messages: median %.3f ms, 99th percentile %.3f ms "
                    "(%d tokens, %.1f tokens saved per second)\n",
                    count, percentile(only.busyMs(), 0.5), percentile(only.busyMs(), 0.99), tokens,
                    only.tokensPerSecond);
        return 0;
    }

    std::FILE *timeline = nullptr;
    if (options.isSet(timelineOption)) {
        timeline = std::fopen(options.value(timelineOption).toLocal8Bit().constData(), "w");
        if (timeline)
            std::fprintf(timeline, "round,token,busy_ms,minor_faults,preempted\n");
    }

    // Warm-up: code, allocator and clock, once for each size the GUI thread is
    // timed at (the paced reply follows them in every round).
    for (const int count : {smallMessages, largeMessages})
        if (!streamInto(count, warmUpTokens, 0).ok)
            return 1;

    std::vector<double> paceRates, floorRates, paceRatios, paceP99s, smallP99s, largeP99s, pacedP99s, smallMedians,
        largeMedians, pacedMedians;
    std::vector<TokenCost> smallCosts, largeCosts;
    qint64 fileSize = 0;
    for (int round = 0; round < rounds; ++round) {
        // The small workspace once at its own pace and once idling after each
        // token as long as the large one waits for its save: a thread that
        // slept for tens of milliseconds resumes on cold caches and a slower
        // clock, which costs processor time whatever the workspace holds.
        const bool smallFirst = round % 2 == 0;
        StreamRun small;
        StreamRun large;
        StreamRun paced;
        for (const bool isSmall : {smallFirst, !smallFirst}) {
            StreamRun &run = isSmall ? small : large;
            run = streamInto(isSmall ? smallMessages : largeMessages, guiTokens, skippedTokens);
            if (!run.ok)
                return 1;
            if (!isSmall) {
                const double idleMs = std::max(0.0, percentile(large.waitsMs, 0.5) - percentile(large.busyMs(), 0.5));
                paced = streamInto(smallMessages, guiTokens, skippedTokens, 0, int(idleMs + 0.5));
                if (!paced.ok)
                    return 1;
            }
        }
        const StreamRun pace = streamInto(throughputMessages, paceTokens, skippedTokens, floorWrites);
        if (!pace.ok || pace.floor() <= 0)
            return 1;
        fileSize = pace.fileSize;
        paceRates.push_back(pace.tokensPerSecond);
        floorRates.push_back(pace.floor());
        paceRatios.push_back(pace.tokensPerSecond / pace.floor());
        paceP99s.push_back(percentile(pace.waitsMs, 0.99));
        smallP99s.push_back(percentile(small.busyMs(), 0.99));
        largeP99s.push_back(percentile(large.busyMs(), 0.99));
        smallMedians.push_back(percentile(small.busyMs(), 0.5));
        largeMedians.push_back(percentile(large.busyMs(), 0.5));
        pacedP99s.push_back(percentile(paced.busyMs(), 0.99));
        pacedMedians.push_back(percentile(paced.busyMs(), 0.5));
        smallCosts.insert(smallCosts.end(), small.costs.begin(), small.costs.end());
        largeCosts.insert(largeCosts.end(), large.costs.begin(), large.costs.end());
        if (timeline)
            for (size_t i = 0; i < large.costs.size(); ++i)
                std::fprintf(timeline, "%d,%zu,%.4f,%ld,%ld\n", round, i + 1 + skippedTokens,
                             large.costs[i].busyMs, large.costs[i].minorFaults, large.costs[i].preempted);
        std::printf("round %d: %.1f tokens/s against %.1f writes/s (%.1f before, %.1f after): %.3f; GUI p99 "
                    "%.3f ms at %d, %.3f ms at %d messages: %.2f; at %d idling like %d: %.3f ms, %.2f\n",
                    round + 1, pace.tokensPerSecond, pace.floor(), pace.before.writes / pace.before.seconds,
                    pace.after.writes / pace.after.seconds, paceRatios.back(), smallP99s.back(), smallMessages,
                    largeP99s.back(), largeMessages, largeP99s.back() / smallP99s.back(), smallMessages, largeMessages,
                    pacedP99s.back(), largeP99s.back() / pacedP99s.back());
        std::fflush(stdout);
    }
    if (timeline)
        std::fclose(timeline);

    const double p99 = median(paceP99s);
    const double smallP99 = median(smallP99s);
    const double largeP99 = median(largeP99s);
    std::printf("%d rounds; messages before the paced reply: %d, tokens: %d a round, workspace file: %lld bytes\n",
                rounds, throughputMessages, paceTokens, static_cast<long long>(fileSize));
    std::printf("medians over the rounds: %.1f tokens saved per second against %.1f writes with fsync per second "
                "(ratio %.3f, range %.3f-%.3f); token taken to token saved, 99th percentile %.2f ms\n",
                median(paceRates), median(floorRates), median(paceRatios),
                *std::min_element(paceRatios.begin(), paceRatios.end()),
                *std::max_element(paceRatios.begin(), paceRatios.end()), p99);
    std::printf("GUI thread busy per token (%d tokens a round), medians over the rounds: at %d messages median "
                "%.3f ms, 99th percentile %.3f ms; at %d messages median %.3f ms, 99th percentile %.3f ms\n",
                guiTokens - skippedTokens, smallMessages, median(smallMedians), smallP99, largeMessages,
                median(largeMedians), largeP99);
    const double pacedP99 = median(pacedP99s);
    std::printf("at %d messages idling between tokens like %d: median %.3f ms, 99th percentile %.3f ms\n",
                smallMessages, largeMessages, median(pacedMedians), pacedP99);
    describeTail(smallMessages, smallCosts);
    describeTail(largeMessages, largeCosts);
    std::printf("RESULT tokens_per_s=%.1f floor_writes_per_s=%.1f ratio=%.3f p99_ms=%.2f gui_p99_1k_ms=%.3f "
                "gui_p99_40k_ms=%.3f gui_p99_ratio=%.2f gui_p99_1k_idling_ms=%.3f gui_p99_idling_ratio=%.2f rounds=%d\n",
                median(paceRates), median(floorRates), median(paceRatios), p99, smallP99, largeP99,
                smallP99 > 0 ? largeP99 / smallP99 : 0.0, pacedP99, pacedP99 > 0 ? largeP99 / pacedP99 : 0.0, rounds);
    return 0;
}
