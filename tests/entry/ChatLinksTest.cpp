/*
 * Checks two functions that turn a link or a path into an optional location, with one table of
 * inputs and expected locations for each. The test bodies replace a missing result by an empty
 * string before they compare, so an empty expected location in a row means that nothing opens or
 * changes. The length limit and the time limit are tested by a pair of neighbouring rows, so a
 * limit moved by one fails a named row.
 */
#include "app/ChatLinks.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace std::chrono_literals;

class ChatLinksTest : public QObject {
    Q_OBJECT
private slots:
    void chatLocation_data();
    void chatLocation();
    void resumeLocation_data();
    void resumeLocation();
};

void ChatLinksTest::chatLocation_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("location"); // empty: no chat opens

    // The longest id that still opens a chat: 80 characters come back as a location, and the same
    // id with one more character gives none.
    const QString eighty(80, QLatin1Char('a'));
    QTest::newRow("app link") << "halvo://chat/a1b2" << "/chat/a1b2";
    QTest::newRow("app link, two segments") << "halvo://chat/a1b2/x" << "";
    QTest::newRow("app link, root path") << "halvo://chat/" << "";
    QTest::newRow("app link, other host") << "halvo://chats/a1b2" << "";
    QTest::newRow("web link") << "https://links.example/chat/a1b2" << "/chat/a1b2";
    QTest::newRow("web link, other host") << "https://other.example/chat/a1b2" << "";
    QTest::newRow("web link, plain http") << "http://links.example/chat/a1b2" << "";
    QTest::newRow("web link, not chat") << "https://links.example/chats/a1b2" << "";
    QTest::newRow("web link, one segment") << "https://links.example/a1b2" << "";
    QTest::newRow("web link, trailing slash") << "https://links.example/chat/a1b2/" << "";
    QTest::newRow("id of 80") << "halvo://chat/" + eighty << "/chat/" + eighty;
    QTest::newRow("id of 81") << "halvo://chat/" + eighty + "b" << "";
    QTest::newRow("underscore") << "halvo://chat/a_b" << "";
    QTest::newRow("dot") << "halvo://chat/a.b" << "";
    QTest::newRow("encoded slash") << "halvo://chat/a%2Fb" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("slash") << "/" << "";
    QTest::newRow("plain path") << "/tasks" << "";
    QTest::newRow("not a uri") << "halvo://chat/a b" << "";
}

void ChatLinksTest::chatLocation()
{
    QFETCH(QString, link);
    QFETCH(QString, location);
    // The namespace is spelled out because the test slot of the same name would otherwise be found
    // first and hide the function.
    const auto found = halvo::chatLocation(link, QStringLiteral("links.example"));
    QCOMPARE(found.value_or(QString()), location);
}

void ChatLinksTest::resumeLocation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("awaySeconds");
    QTest::addColumn<QString>("location"); // empty: stay

    QTest::newRow("chat, 299 s") << "/chats/chat/a1" << 299 << "";
    // The limit itself counts as away long enough: 299 s stays, 300 s goes to the chat list.
    QTest::newRow("chat, 300 s") << "/chats/chat/a1" << 300 << "/chats";
    // From here the time is well past the limit, so the path alone decides.
    QTest::newRow("new agent, 10 min") << "/chats/new" << 600 << "";
    QTest::newRow("tasks, 10 min") << "/tasks" << 600 << "";
    QTest::newRow("chat list, 10 min") << "/chats" << 600 << "";
    QTest::newRow("files, 10 min") << "/workspaces/a1" << 600 << "/chats";
    QTest::newRow("usage, 10 min") << "/usage/r1" << 600 << "/chats";
}

void ChatLinksTest::resumeLocation()
{
    QFETCH(QString, path);
    QFETCH(int, awaySeconds);
    QFETCH(QString, location);
    QCOMPARE(halvo::resumeLocation(path, std::chrono::seconds(awaySeconds)).value_or(QString()), location);
}

HALVO_TEST(ChatLinksTest)
#include "ChatLinksTest.moc"
