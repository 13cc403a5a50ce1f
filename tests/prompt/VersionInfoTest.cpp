/*
 * Checks the VersionInfo line, which joins the app's version and the build id reported by its
 * server. A handler registered in init() supplies the app half and fake services answer GET
 * /v1/version for the server half. Both halves start as "…" and are filled in later, so the tests
 * poll with QTRY_COMPARE. The app version is forgotten around each case, so that none starts with
 * the answer of the one before.
 */
#include "BuildRevision.h"
#include "BuildSettings.h"
#include "data/BuildInfo.h"
#include "design/VersionInfo.h"
#include "l10n/Language.h"
#include "platform/PlatformChannels.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Joins version 1.4.2 and build number 17, as the handler in init() returns them, with the source
// revision: "1.4.2+17-" and then the revision.
QString appText()
{
    return QStringLiteral("1.4.2+17-") + QString::fromUtf8(build::sourceRevision);
}

// With a delayMs above 0 the reply is held back, so a test can act while the request is still
// open.
FakeAgentService::Reply buildReply(const QString &id, int delayMs = 0)
{
    FakeAgentService::Reply reply = FakeAgentService::Reply::json(200, QJsonObject{{QStringLiteral("id"), id}});
    reply.headDelayMs = delayMs;
    return reply;
}

} // namespace

class VersionInfoTest : public EnglishTest {
    Q_OBJECT
private slots:
    void init()
    {
        EnglishTest::init();
        BuildInfo::forgetAppVersion();
        // Registered before a test creates its VersionInfo, so that the line's question for the
        // app version finds an answer.
        PlatformChannels::instance().registerHandler(
            QString::fromLatin1(channels::appVersion), [](const QString &, const QVariant &) -> QCoro::Task<QVariant> {
                co_return QVariantMap{{QStringLiteral("version"), QStringLiteral("1.4.2")},
                                      {QStringLiteral("buildNumber"), QStringLiteral("17")}};
            });
    }
    // Undoes init() in reverse order, with the base class last.
    void cleanup()
    {
        PlatformChannels::instance().unregisterHandler(QString::fromLatin1(channels::appVersion));
        BuildInfo::forgetAppVersion();
        EnglishTest::cleanup();
    }

    void showsBothVersions_data()
    {
        QTest::addColumn<FakeAgentService::Reply>("reply");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("server");
        QTest::newRow("build id") << buildReply(QStringLiteral("2026.12.1-a1b2")) << "en" << "2026.12.1-a1b2";
        // The id is the number 7, not a string, and is treated like a missing one.
        QTest::newRow("no id: not reachable")
            << FakeAgentService::Reply::json(200, QJsonObject{{QStringLiteral("id"), 7}}) << "en" << "not reachable";
        // A failing service leads to the same text as a missing id, here in the app's German.
        QTest::newRow("service failure, German")
            << FakeAgentService::Reply::text(503, "down") << "de" << "nicht erreichbar";
    }
    void showsBothVersions()
    {
        QFETCH(FakeAgentService::Reply, reply);
        QFETCH(QString, language);
        QFETCH(QString, server);
        applyAppLocale(QLocale(language));
        FakeAgentService service;
        service.on(QStringLiteral("GET"), QStringLiteral("/v1/version"), reply);

        // Only the root route is registered, so the build id can appear only if the path of the
        // address is dropped.
        VersionInfo line(service.origin() + QStringLiteral("/v1/ignored"), true);
        QCOMPARE(line.objectName(), QStringLiteral("version-info"));
        // No events have run since the constructor, so both halves still show their placeholder.
        QCOMPARE(line.text(), QStringLiteral("App … · Server …"));
        QTRY_COMPARE(line.text(), QStringLiteral("App ") + appText() + QStringLiteral(" · Server ") + server);
        QCOMPARE(line.accessibleName(), language == QLatin1String("en") ? QStringLiteral("App and server version")
                                                                         : QStringLiteral("Version der App und des Servers"));
        QCOMPARE(service.requests().size(), 1);
    }

    void followsTheAddressAndDropsLateAnswers()
    {
        FakeAgentService first;
        first.on(QStringLiteral("GET"), QStringLiteral("/v1/version"), buildReply(QStringLiteral("first-build")));
        FakeAgentService slow;
        // The 400 ms leave time to change the address while this request is open.
        slow.on(QStringLiteral("GET"), QStringLiteral("/v1/version"), buildReply(QStringLiteral("slow-build"), 400));
        FakeAgentService current;
        current.on(QStringLiteral("GET"), QStringLiteral("/v1/version"), buildReply(QStringLiteral("current-build")));

        VersionInfo line(first.origin(), false);
        const QString prefix = QStringLiteral("App ") + appText() + QStringLiteral(" · Server ");
        QTRY_COMPARE(line.text(), prefix + QStringLiteral("first-build"));

        // The same address, or only a new alignment, asks nothing.
        line.setServiceUrl(first.origin());
        line.setCentered(true);
        // Lets a wrongly queued request start before the requests are counted.
        QCoreApplication::processEvents();
        QCOMPARE(first.requests().size(), 1);

        // A new address: the app text stays, the server is asked again.
        line.setServiceUrl(slow.origin());
        // Compared without waiting: the old server's id has to go at once, not when the new answer
        // comes.
        QCOMPARE(line.text(), prefix + QStringLiteral("…"));
        // Wait until the slow service holds the request. Switching earlier could leave no open
        // request whose answer must be dropped.
        QTRY_COMPARE(slow.requests().size(), 1);
        line.setServiceUrl(current.origin());
        QTRY_COMPARE(line.text(), prefix + QStringLiteral("current-build"));

        // The slow answer arrives after all and is dropped. Once the slow
        // service has answered a later request too, the first answer has
        // surely been read.
        QTRY_COMPARE(slow.openConnections(), 0);
        QCOMPARE(QCoro::waitFor(BuildInfo::server(slow.origin())), std::optional<QString>(QStringLiteral("slow-build")));
        // Gives a late update its chance to overwrite the line; without this the last comparison
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(line.text(), prefix + QStringLiteral("current-build"));
    }
};

HALVO_TEST(VersionInfoTest)
#include "VersionInfoTest.moc"
