/*
 * Checks that locations built by the locations functions are recognised again as the route they
 * were built for, with the id and query values unchanged. roundTrip_data() uses row() to pair each
 * built location with the route name, path id and query values expected of it. roundTrip() then
 * matches the location twice: as built, and after it has been parsed and written out again. A
 * builder and the route table therefore can't drift apart in path or escaping without a row
 * failing.
 */
#include "navigation/Locations.h"
#include "navigation/Routes.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

namespace {

// Ids as the service or the user may spell them: every character that means
// something in a location, and some that are not ASCII.
const QStringList awkwardIds {
    QStringLiteral("a1"),
    QStringLiteral("a/b"),
    QStringLiteral("a?b=c"),
    QStringLiteral("a#b"),
    QStringLiteral("100%"),
    QStringLiteral("%2F"),
    QStringLiteral("two words"),
    QStringLiteral("a&b=c+d"),
    QStringLiteral("Straße ü 日本 🤖"),
    QStringLiteral(".."),
    QStringLiteral("."),
    QStringLiteral("new"),
};

// A query value to expect, or absent when null.
using Query = QVariantMap;

// Streams the values in the order of the columns added in roundTrip_data(). QTest wants exact
// column types, so the route's char pointer becomes a QString first. Leaving out the query gives
// an empty map, and roundTrip() then checks no query values.
void row(const QString &what, const QString &location, const char *route, const QString &id, const Query &query = {})
{
    QTest::newRow(qPrintable(what)) << location << QString::fromLatin1(route) << id << query;
}

} // namespace

class LocationsTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("id");
        QTest::addColumn<Query>("query");

        // Eight rows for each of the twelve ids. The id in the row name keeps the names distinct
        // and shows which spelling failed.
        for (const QString &id : awkwardIds) {
            row(QStringLiteral("chat ") + id, locations::chat(id), routes::chat, id);
            row(QStringLiteral("agent profile ") + id, locations::agentProfile(id), routes::agentProfile, id);
            row(QStringLiteral("usage ") + id, locations::responseUsage(id), routes::responseUsage, id);
            // The same id goes into the path and both query values, since the two places escape
            // differently: a/b must stay one path segment, while a&b=c+d must neither split into
            // two query pairs nor have its plus read as a space.
            row(QStringLiteral("files ") + id, locations::workspaceFiles(id, id, id), routes::workspaceFiles, id,
                { { QStringLiteral("runId"), id }, { QStringLiteral("tab"), id } });
            row(QStringLiteral("avatar edit ") + id, locations::avatarEdit(id, id, true), routes::avatarEdit, id,
                { { QStringLiteral("agent"), id }, { QStringLiteral("pick"), QStringLiteral("true") } });
            // This route has no id in its path, so the expected id is empty. The null pick says
            // the key must be missing when picking is off, not written as false.
            row(QStringLiteral("avatar library ") + id, locations::avatarLibrary(id), routes::avatarLibrary, {},
                { { QStringLiteral("agent"), id }, { QStringLiteral("pick"), QVariant() } });
            row(QStringLiteral("new avatar ") + id, locations::avatarNew(id, true), routes::avatarNew, {},
                { { QStringLiteral("agent"), id }, { QStringLiteral("pick"), QStringLiteral("true") } });
            row(QStringLiteral("verify ") + id, locations::verify(id), routes::verify, {},
                { { QStringLiteral("email"), id } });
        }
        // Arguments left out must give no value at all, not an empty one.
        row(QStringLiteral("files without run or tab"), locations::workspaceFiles(QStringLiteral("a1")),
            routes::workspaceFiles, QStringLiteral("a1"),
            { { QStringLiteral("runId"), QVariant() }, { QStringLiteral("tab"), QVariant() } });
        row(QStringLiteral("library without query"), locations::avatarLibrary(), routes::avatarLibrary, {},
            { { QStringLiteral("agent"), QVariant() }, { QStringLiteral("pick"), QVariant() } });
        // Without an agent, pick is the only key of the query.
        row(QStringLiteral("library picking"), locations::avatarLibrary(std::nullopt, true), routes::avatarLibrary, {},
            { { QStringLiteral("agent"), QVariant() }, { QStringLiteral("pick"), QStringLiteral("true") } });
        row(QStringLiteral("login"), locations::login(), routes::login, {},
            { { QStringLiteral("registered"), QVariant() } });
        row(QStringLiteral("login after registering"), locations::login(true), routes::login, {},
            { { QStringLiteral("registered"), QStringLiteral("1") } });
        row(QStringLiteral("welcome"), locations::welcome(), routes::welcome, {});
        row(QStringLiteral("register"), locations::registration(), routes::registration, {});
        row(QStringLiteral("forgot"), locations::forgot(), routes::forgot, {});
        row(QStringLiteral("setup"), locations::setup(), routes::setup, {});
        row(QStringLiteral("create agent"), locations::createAgent(), routes::createAgent, {});
        row(QStringLiteral("settings"), locations::settings(), routes::settings, {});
        row(QStringLiteral("chats"), locations::chats(), routes::chats, {});
        row(QStringLiteral("tasks"), locations::tasks(), routes::tasks, {});
        row(QStringLiteral("approvals"), locations::approvals(), routes::approvals, {});
        row(QStringLiteral("profile"), locations::profile(), routes::profile, {});
        row(QStringLiteral("overview"), locations::overview(), routes::overview, {});
        row(QStringLiteral("knowledge"), locations::knowledge(), routes::knowledge, {});
        row(QStringLiteral("calendar"), locations::calendar(), routes::calendar, {});
    }
    void roundTrip()
    {
        QFETCH(QString, location);
        QFETCH(QString, route);
        QFETCH(QString, id);
        QFETCH(Query, query);

        // As built, and as the router writes it back after parsing it.
        for (const QString &form : { location, Location::parse(location).toString() }) {
            const std::optional<RouteMatch> match = matchRoute(form);
            // QVERIFY2 returns from the test when nothing matched, so match can be dereferenced
            // below.
            QVERIFY2(match, qPrintable(form));
            QCOMPARE(match->name, route);
            // For a route without an id this compares with an empty string; QString treats null
            // and empty as equal.
            QCOMPARE(match->parameter(QStringLiteral("id")), id);
            for (auto it = query.cbegin(); it != query.cend(); ++it) {
                const std::optional<QString> value = match->queryValue(it.key());
                // The fallback text makes a missing value fail readably and keeps it apart from
                // one that is present but empty. Only keys listed in the row are looked at.
                if (it.value().isNull())
                    QVERIFY2(!value, qPrintable(it.key()));
                else
                    QCOMPARE(value.value_or(QStringLiteral("<absent>")), it.value().toString());
            }
        }
    }
};

HALVO_TEST(LocationsTest)
#include "LocationsTest.moc"
