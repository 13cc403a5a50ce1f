// Streams a long reply through the real controller and the fake service on
// 127.0.0.1 into a workspace that already holds many messages, and sets the
// pace against the floor: the same number of plain writes with fsync of a file
// of the same size.
//
// Every token is saved before the stream reads on, so a token's wait is the
// time from the previous token's save (when the stream takes the next token)
// to its own save; that is what the percentile reports.
#include "support/ControllerFixture.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace halvo;
using namespace halvo::test;

namespace {

constexpr int existingMessages = 10'000;
constexpr int tokens = 2'000;
constexpr int tokensPerChunk = 50;

QByteArray block(int id, const char *event, const QByteArray &data)
{
    return "id: " + QByteArray::number(id) + "\nevent: " + event + "\ndata: " + data + "\n\n";
}

Workspace startingWorkspace(const ControllerFixture &f)
{
    Workspace::Data data;
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    data.messages.reserve(existingMessages);
    for (int i = 0; i < existingMessages; ++i) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ControllerFixture f;
    f.store(startingWorkspace(f));
    WorkspaceController &controller = f.build();
    f.service.on("POST", QStringLiteral("/v1/conversations/c1/messages"),
                 FakeAgentService::Reply::events(replyStream()));

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> savedAt; // publication times of the placeholder, then of each token
    savedAt.reserve(tokens + 2);
    QObject::connect(&controller, &WorkspaceController::changed, &app, [&] {
        const auto &messages = controller.value()->messages();
        const Message &last = messages.last();
        if (!last.fromUser() && last.pending() && (last.text().isEmpty() || last.streaming()))
            savedAt.push_back(clock.nsecsElapsed());
    });

    await(controller.sendMessage(QStringLiteral("a1"), QStringLiteral("Tell me a long story.")), 600'000);
    if (savedAt.size() != size_t(tokens) + 1) {
        std::fprintf(stderr, "expected %d token saves, saw %zu\n", tokens, savedAt.size() - 1);
        return 1;
    }

    std::vector<double> waitsMs;
    for (size_t i = 1; i < savedAt.size(); ++i)
        waitsMs.push_back((savedAt[i] - savedAt[i - 1]) / 1e6);
    const double seconds = (savedAt.back() - savedAt.front()) / 1e9;
    const double tokensPerSecond = tokens / seconds;
    std::sort(waitsMs.begin(), waitsMs.end());
    const double p99 = waitsMs[size_t(waitsMs.size() * 0.99) - 1];

    const qint64 fileSize = QFile(f.workspacePath()).size();
    const double floor = floorWritesPerSecond(f.folder.path(), fileSize);

    std::printf("messages before the reply: %d, tokens: %d, workspace file: %lld bytes\n", existingMessages, tokens,
                static_cast<long long>(fileSize));
    std::printf("tokens saved per second: %.1f (%.2f s)\n", tokensPerSecond, seconds);
    std::printf("token taken to token saved: median %.2f ms, 99th percentile %.2f ms\n",
                waitsMs[waitsMs.size() / 2], p99);
    std::printf("floor, writes with fsync of the same size per second: %.1f\n", floor);
    std::printf("RESULT tokens_per_s=%.1f floor_writes_per_s=%.1f ratio=%.3f p99_ms=%.2f\n", tokensPerSecond, floor,
                floor > 0 ? tokensPerSecond / floor : 0.0, p99);
    return 0;
}
