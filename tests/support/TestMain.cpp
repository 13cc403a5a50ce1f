#include "TestRegistry.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>

namespace halvo::test {
std::vector<TestEntry> &registeredTests()
{
    static std::vector<TestEntry> tests;
    return tests;
}
} // namespace halvo::test

// Runs every registered class. "-class Name" (repeatable) picks classes; all
// other arguments go to Qt Test unchanged, e.g. a test function name.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QStringList only;
    for (qsizetype i = 1; i + 1 < args.size();) {
        if (args[i] == QLatin1String("-class")) {
            only << args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    auto &tests = halvo::test::registeredTests();
    std::sort(tests.begin(), tests.end(),
              [](const auto &a, const auto &b) { return qstrcmp(a.name, b.name) < 0; });
    int failures = 0;
    for (const auto &entry : tests) {
        if (!only.isEmpty() && !only.contains(QLatin1String(entry.name)))
            continue;
        std::unique_ptr<QObject> object(entry.make());
        failures += QTest::qExec(object.get(), args);
    }
    return failures == 0 ? 0 : 1;
}
