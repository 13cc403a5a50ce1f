/*
 * Starts the built program under xvfb-run in a fresh home folder and judges it from outside. A row
 * decides which workspace file lies on disk; the environment then leads the program to that folder
 * and to a report file. The test follows the report until the gate and the location are the
 * expected ones, reads the window's measures from it, and closes the program through its standard
 * input. Both waits run an event loop, because the file watcher and the process signals need one.
 */
#include "data/store/MemorySecureStore.h"
#include "data/store/WorkspaceRepository.h"
#include "support/ControllerFixture.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Built from the folder of the test binary, so it does not depend on the directory the test is
// started from.
QString halvoProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../macos/Runner/Halvo"));
}

// Gives an empty object when the file is not there yet or is not valid JSON. Its fields then read
// as 0 or empty text, which the caller takes for a window that has not painted yet.
QJsonObject readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The whole program on a virtual X display, with its own home and data folder.
class HostProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsAndQuits_data();
    void startsAndQuits();
};

void HostProgramTest::initTestCase()
{
    // A skip in initTestCase skips the whole class. A program that was not built is a failure
    // instead, so a broken build cannot hide behind the skip.
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        QSKIP("xvfb-run is not installed (scripts/install-deps.sh installs it).");
    QVERIFY2(QFile::exists(halvoProgram()), qPrintable(halvoProgram()));
}

void HostProgramTest::startsAndQuits_data()
{
    QTest::addColumn<QByteArray>("workspace"); // what lies on disk; "seen" writes a signed-out workspace
    QTest::addColumn<QString>("gate");
    QTest::addColumn<QString>("location");

    QTest::newRow("first start") << QByteArray() << "loaded" << "/welcome";
    QTest::newRow("signed out after the welcome") << QByteArray("seen") << "loaded" << "/login";
    // The JSON breaks off inside the first agent, so it cannot be parsed. The expected location is
    // empty.
    QTest::newRow("damaged file") << QByteArray("{\"version\":1,\"agents\":[{\"id\":") << "failed" << "";
}

void HostProgramTest::startsAndQuits()
{
    QFETCH(QByteArray, workspace);
    QFETCH(QString, gate);
    QFETCH(QString, location);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const QString workspaceFile = dataHome + QStringLiteral("/halvo/workspace.json");
    QVERIFY(QDir().mkpath(dataHome + QStringLiteral("/halvo")));
    if (workspace == "seen") {
        // Saved through the repository itself, so this file follows the app's own format when that
        // changes.
        Workspace::Data data;
        data.hasSeenWelcome = true;
        WorkspaceRepository repository(workspaceFile, std::make_shared<MemorySecureStore>());
        await(repository.save(Workspace(data)));
    } else if (!workspace.isEmpty()) {
        QFile file(workspaceFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(workspace);
    }
    // Taken from disk, since the repository wrote the bytes in one of the rows. It stays empty on
    // a first start, which leaves out the comparison further down.
    QByteArray before;
    if (QFile::exists(workspaceFile)) {
        QFile file(workspaceFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }

    const QString report = home.filePath(QStringLiteral("report.json"));
    // The display settings of the calling session are taken out so that the program uses the
    // display xvfb-run gives it. An inherited offscreen platform, for instance, would keep the
    // window off that display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No credential store: the app keeps secrets in memory for the run.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("HOME"), home.path());
    // The XDG folders are set one by one because values inherited from the session would win over
    // HOME.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder has to belong to its owner alone, mode 0700, or Qt complains about it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HALVO_REPORT_FILE"), report);

    QProcess halvo;
    halvo.setProcessEnvironment(environment);
    // Passes the program's error output on to the test log, while its standard output stays with
    // this process object.
    halvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    halvo.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"), halvoProgram()});
    QVERIFY(halvo.waitForStarted());

    // Every report replaces the file by a rename into its folder; wait for
    // the one that shows the settled window, or for the program to end. No
    // deadline here: a machine under load may take its time, and CTest's
    // limit ends a run that never settles.
    QJsonObject shown;
    // Reads the report afresh each time and leaves it in shown, which the failure text and the
    // size checks below use.
    const auto settled = [&] {
        shown = readReport(report);
        const bool painted = shown.value(QStringLiteral("firstFrameMs")).toDouble() > 0;
        return painted && shown.value(QStringLiteral("gate")).toString() == gate
               && shown.value(QStringLiteral("location")).toString() == location;
    };
    {
        QEventLoop loop;
        // Watches the folder and not the report: a watch on the file would be lost with the first
        // rename.
        QFileSystemWatcher watcher({home.path()});
        connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (settled())
                loop.quit();
        });
        connect(&halvo, &QProcess::finished, &loop, &QEventLoop::quit);
        // Looks once before waiting. A report that came before the watcher was set up gives no
        // further signal, and the loop could then wait for ever.
        if (!settled() && halvo.state() == QProcess::Running)
            loop.exec();
    }
    // The loop also ends when the program does, so the state tells a settled window from an early
    // exit.
    QVERIFY2(halvo.state() == QProcess::Running && settled(), QJsonDocument(shown).toJson().constData());

    QCOMPARE(shown.value(QStringLiteral("width")).toInt(), 1280);
    QCOMPARE(shown.value(QStringLiteral("height")).toInt(), 820);
    QCOMPARE(shown.value(QStringLiteral("minWidth")).toInt(), 900);
    QCOMPARE(shown.value(QStringLiteral("minHeight")).toInt(), 600);
    // Centred on the display (no window manager adds a frame here).
    QCOMPARE(shown.value(QStringLiteral("x")).toInt(), (1600 - 1280) / 2);
    // With the 1600x1000 screen asked for above, the window must lie at x 160 and y 90.
    QCOMPARE(shown.value(QStringLiteral("y")).toInt(), (1000 - 820) / 2);

    // A damaged file is never overwritten; the others were read as they are.
    if (!before.isEmpty()) {
        QFile file(workspaceFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (gate == QLatin1String("failed"))
            QCOMPARE(file.readAll(), before);
    }

    // Closing the only window ends the program normally.
    halvo.write("close\n");
    // The written line is sent from the event loop, so the program gets it while this loop runs.
    if (halvo.state() != QProcess::NotRunning) {
        QEventLoop loop;
        connect(&halvo, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCOMPARE(halvo.exitStatus(), QProcess::NormalExit);
    // The process watched here is xvfb-run, which hands on the exit code of the program it ran.
    QCOMPARE(halvo.exitCode(), 0);
}

HALVO_TEST(HostProgramTest)
#include "HostProgramTest.moc"
