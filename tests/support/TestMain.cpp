#include "TestRegistry.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace halvo::test {
std::vector<TestEntry> &registeredTests()
{
    static std::vector<TestEntry> tests;
    return tests;
}
} // namespace halvo::test

namespace {

// The folder below tests/ that holds the class's file.
QString areaOf(const halvo::test::TestEntry &entry)
{
    return QFileInfo(QString::fromUtf8(entry.file)).dir().dirName();
}

} // namespace

// Runs the registered classes. "-area folder" and "-class Name" (both
// repeatable) pick areas and classes; all other arguments go to Qt Test
// unchanged, e.g. a test function name.
int main(int argc, char **argv)
{
#ifdef QT_WIDGETS_LIB
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QStringList args = app.arguments();
    QStringList onlyClasses;
    QStringList onlyAreas;
    for (qsizetype i = 1; i + 1 < args.size();) {
        if (args[i] == QLatin1String("-class")) {
            onlyClasses << args[i + 1];
            args.remove(i, 2);
        } else if (args[i] == QLatin1String("-area")) {
            onlyAreas << args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    auto &tests = halvo::test::registeredTests();
    std::sort(tests.begin(), tests.end(),
              [](const auto &a, const auto &b) { return qstrcmp(a.name, b.name) < 0; });
    int failures = 0;
    int run = 0;
    for (const auto &entry : tests) {
        if (!onlyClasses.isEmpty() && !onlyClasses.contains(QLatin1String(entry.name)))
            continue;
        if (!onlyAreas.isEmpty() && !onlyAreas.contains(areaOf(entry)))
            continue;
        std::unique_ptr<QObject> object(entry.make());
        failures += QTest::qExec(object.get(), args);
        ++run;
    }
    // Work still on the pool's threads (a replaced workspace let go, a file
    // read's clean-up) ends while the application is whole: left to the
    // application's own end, it ran on after the window system's part was gone
    // and now and then crashed the process after every test had passed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A selection that matches nothing is a mistake, not a pass.
    return failures == 0 && run > 0 ? 0 : 1;
}
