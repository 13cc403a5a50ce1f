// The real clock's waits: never shorter than asked, however long.
#include "application/Detached.h"
#include "data/Clock.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace halvo;
using namespace std::chrono_literals;

class SystemClockTest : public QObject {
    Q_OBJECT
private slots:
    // Back-offs of a few seconds (a retry after a refusal, a poll's gap) run
    // side by side, each checked against its own start.
    void longWaitsAreNeverShorterThanAsked()
    {
        const std::vector<std::chrono::milliseconds> asked{2000ms, 2030ms, 2110ms, 2270ms, 2490ms, 2730ms, 2970ms};
        auto waited = std::make_shared<std::vector<qint64>>(asked.size(), -1);
        QObject context;
        for (size_t i = 0; i < asked.size(); ++i) {
            startDetached([](std::chrono::milliseconds duration, QObject *owner, std::shared_ptr<std::vector<qint64>> out,
               size_t slot) -> QCoro::Task<void> {
                QElapsedTimer timer;
                timer.start();
                co_await systemClock().sleep(duration, owner);
                (*out)[slot] = timer.elapsed();
            }(asked[i], &context, waited, i), "a test's wait");
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(waited->cbegin(), waited->cend(), [](qint64 ms) { return ms >= 0; }),
                                 20000);
        for (size_t i = 0; i < asked.size(); ++i)
            QVERIFY2((*waited)[i] >= asked[i].count(),
                     qPrintable(QStringLiteral("%1 ms asked, %2 ms waited").arg(asked[i].count()).arg((*waited)[i])));
    }
};

HALVO_TEST(SystemClockTest)
#include "SystemClockTest.moc"
