// Start-up of the whole program against a bare Qt window: the time from process
// start to the first painted frame, the time until the shell shows a loaded
// workspace of 10,000 messages, and the resident memory after loading. Run it
// from a Release build on a display (or under xvfb-run). `--workspace FILE`
// only writes the loaded workspace to FILE, for profiling a single start (put
// it at $XDG_DATA_HOME/halvo/workspace.json and start Halvo under callgrind).
#include "data/store/MemorySecureStore.h"
#include "data/store/WorkspaceRepository.h"
#include "support/ControllerFixture.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace halvo;
using namespace halvo::test;

namespace {

// Milliseconds on the system-wide monotonic clock, comparable across processes.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int runs = 9;
constexpr int messageCount = 10000;
constexpr int agentCount = 10;

// The bare window: prints the monotonic time of its first paint and quits.
class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_painted)
            return;
        _painted = true;
        std::printf("%lld\n", static_cast<long long>(monotonicMs()));
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

private:
    bool _painted = false;
};

int bareMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Both programs run against one private session bus, started before any
// timing, as a desktop session has one: no run touches the user's keyring, and
// no run pays for starting a bus of its own.
struct PrivateBus {
    QProcess daemon;
    QString address;

    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForStarted() && daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        if (address.isEmpty())
            qFatal("No private session bus could be started (dbus-daemon).");
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished();
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return environment;
    }
};

double bareFirstFrame(const QString &self, const PrivateBus &bus)
{
    QProcess bare;
    bare.setProcessEnvironment(bus.environment());
    const qint64 start = monotonicMs();
    bare.start(self, {QStringLiteral("--bare")});
    if (!bare.waitForFinished(60000))
        qFatal("The bare window did not paint.");
    return bare.readAllStandardOutput().trimmed().toLongLong() - start;
}

void writeLoadedWorkspace(const QString &file)
{
    Workspace::Data data;
    data.guest = true;
    data.hasSeenWelcome = true;
    data.aiConsent = true;
    data.onboardingCompleted = true;
    for (int a = 0; a < agentCount; ++a)
        data.agents << makeAgent(QStringLiteral("agent-%1").arg(a));
    data.messages.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        const QString agent = QStringLiteral("agent-%1").arg(i % agentCount);
        data.messages << makeMessage(QStringLiteral("m-%1").arg(i), agent,
                                     QStringLiteral("Message %1: a line of ordinary chat text, long enough to "
                                                    "look like a real reply with a few words more.")
                                         .arg(i),
                                     i % 2 == 0);
    }
    WorkspaceRepository repository(file, std::make_shared<MemorySecureStore>());
    await(repository.save(Workspace(std::move(data))), 60000);
}

struct HalvoRun {
    double firstFrame = 0;
    double shellFrame = 0;
    double rssMb = 0;
};

// One start of Halvo over its own data folder, closed again once measured.
HalvoRun runHalvo(const QString &program, bool loaded, const PrivateBus &bus)
{
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral("data"));
    QDir().mkpath(dataHome + QStringLiteral("/halvo"));
    if (loaded)
        writeLoadedWorkspace(dataHome + QStringLiteral("/halvo/workspace.json"));
    const QString report = home.filePath(QStringLiteral("report.json"));
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("HALVO_REPORT_FILE"), report);

    QProcess halvo;
    halvo.setProcessEnvironment(environment);
    halvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = monotonicMs();
    halvo.start(program, {});
    if (!halvo.waitForStarted())
        qFatal("Halvo did not start.");
    QJsonObject shown;
    const bool done = QTest::qWaitFor(
        [&] {
            QFile file(report);
            if (file.open(QIODevice::ReadOnly))
                shown = QJsonDocument::fromJson(file.readAll()).object();
            const char *key = loaded ? "shellFrameMs" : "firstFrameMs";
            return shown.value(QLatin1String(key)).toDouble() > 0;
        },
        120000);
    if (!done)
        qFatal("Halvo did not show what was expected.");
    HalvoRun run;
    run.firstFrame = shown.value(QStringLiteral("firstFrameMs")).toDouble() - double(start);
    if (loaded) {
        run.shellFrame = shown.value(QStringLiteral("shellFrameMs")).toDouble() - double(start);
        QTest::qWait(500);
        run.rssMb = residentMb(halvo.processId());
    }
    halvo.write("close\n");
    if (!halvo.waitForFinished(60000))
        halvo.kill();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bareMain(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--workspace") == 0) {
        writeLoadedWorkspace(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../macos/Runner/Halvo"));
    if (!QFile::exists(program))
        qFatal("The Halvo program is not built next to the benchmark.");

    // Each round starts the bare window and then Halvo, one right after the
    // other, so both meet the machine in the same state; the ratios are taken
    // per round and their medians reported.
    const PrivateBus bus;
    QList<double> bare, first, shell, rss, firstRatio, shellRatio;
    for (int i = 0; i < runs; ++i) {
        bare << bareFirstFrame(self, bus);
        first << runHalvo(program, false, bus).firstFrame;
        const HalvoRun loaded = runHalvo(program, true, bus);
        shell << loaded.shellFrame;
        rss << loaded.rssMb;
        firstRatio << first.last() / bare.last();
        shellRatio << shell.last() / bare.last();
    }
    std::printf("bare window, first frame:        %8.1f ms\n", median(bare));
    std::printf("Halvo, first frame:              %8.1f ms\n", median(first));
    std::printf("Halvo, shell with %d messages: %8.1f ms\n", messageCount, median(shell));
    std::printf("Halvo, resident memory loaded:   %8.1f MB\n", median(rss));
    std::printf("RESULT first_frame_ratio=%.2f loaded_ratio=%.2f rss_mb=%.1f\n", median(firstRatio),
                median(shellRatio), median(rss));
    return 0;
}
