/*
 * Feeds hand-made messages, agents and JSON answers to the chat list's rules and compares the
 * results with written-out ones. Conversations pass through chatSummary(), whose shown message
 * goes on to the preview while its sortMicros decides the order. Tests with a _data partner run
 * once per row of it, and QFETCH finds the columns by name and type, so both halves have to be
 * changed together. The current time is passed in as a fixed value, which keeps the labels
 * independent of the day the tests run. Expected texts are English except in the rows that ask for
 * German.
 */
#include "application/rules/ChatListOrder.h"
#include "application/rules/ChatNotices.h"
#include "l10n/Language.h"
#include "support/ControllerFixture.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// JSON written with single quotes, so that it reads well inside C++ strings.
[[maybe_unused]] QByteArray jsonText(const char *text)
{
    // Replaces every single quote, so the texts inside the JSON cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// The id comes from the time, so two messages of one conversation need different times to have
// different ids. A marker is a message with a contextEvent, and the tests give it an empty text.
Message message(const QString &text, QDateTime at, bool pending = false, bool failed = false, bool marker = false)
{
    Message::Data data;
    data.id = QStringLiteral("m-") + QString::number(at.toMSecsSinceEpoch());
    data.agentId = QStringLiteral("a1");
    data.text = text;
    data.createdAt = Timestamp::fromDateTime(at);
    data.pending = pending;
    data.failed = failed;
    if (marker)
        data.contextEvent = QJsonObject{{QStringLiteral("type"), QStringLiteral("reset")}};
    return Message(std::move(data));
}

// Local time, like the other times here, so the expected days and hours hold in whatever zone the
// tests run.
const QDateTime noon(QDate(2024, 5, 10), QTime(12, 0));

} // namespace

// The parts of the chat list that are plain rules: order, preview, time, notices.
class ChatListTest : public EnglishTest {
    Q_OBJECT
private slots:
    void preview_data()
    {
        QTest::addColumn<QList<Message>>("conversation");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no messages") << QList<Message>{} << false << "Say hello to your agent.";
        // Each run of blanks, tabs and line breaks becomes one blank, and those at both ends go.
        QTest::newRow("white space folded") << QList<Message>{message(QStringLiteral("  Hello\n\n  world \t!  "), noon)}
                                            << false << "Hello world !";
        // A message that folds to nothing gets the same text as an empty conversation.
        QTest::newRow("only blanks") << QList<Message>{message(QStringLiteral(" \n\t "), noon)} << false
                                     << "Say hello to your agent.";
        // The agent is working as well in this row, so pending takes precedence over the task
        // text.
        QTest::newRow("pending") << QList<Message>{message(QStringLiteral("Hi"), noon, true)} << true
                                 << "Preparing answer …";
        QTest::newRow("pending and failed still prepares") << QList<Message>{message(QStringLiteral("x"), noon, true, true)}
                                                           << false << "Preparing answer …";
        // While a task runs, its notice replaces even a finished message that has text.
        QTest::newRow("working on a task") << QList<Message>{message(QStringLiteral("Done"), noon)} << true
                                           << "Working on a task";
        // The marker is the newest message by a minute, yet the preview reaches back to the one
        // before it.
        QTest::newRow("marker skipped") << QList<Message>{message(QStringLiteral("Before"), noon),
                                                          message(QString(), noon.addSecs(60), false, false, true)}
                                        << false << "Before";
        // A text of a million characters gives a short preview. Sixty times "word" and a separator
        // make 300 characters, and the last separator is trimmed. The two leading blanks do not
        // count, or the sixtieth word would be cut.
        QTest::newRow("long reply: its start") << QList<Message>{message(QStringLiteral(" \n") + QStringLiteral("word\n").repeated(200'000), noon)}
                                               << false << QStringList(60, QStringLiteral("word")).join(u' ');
        // The emoji takes two UTF-16 units, the 300th and 301st. A cut at exactly 300 would leave
        // half a character, so the preview runs one unit longer.
        QTest::newRow("cut keeps a character whole")
            << QList<Message>{message(QStringLiteral("a").repeated(299) + QStringLiteral("\U0001F600 and more"), noon)} << false
            << QStringLiteral("a").repeated(299) + QStringLiteral("\U0001F600");
        QTest::newRow("only a marker") << QList<Message>{message(QString(), noon, false, false, true)} << false
                                       << "Say hello to your agent.";
    }
    void preview()
    {
        QFETCH(QList<Message>, conversation);
        QFETCH(bool, working);
        QFETCH(QString, expected);
        QCOMPARE(chatPreview(chatSummary(conversation).shown, working), expected);
    }

    void timeLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        const QDateTime now(QDate(2024, 5, 10), QTime(18, 30));
        QTest::newRow("today en") << "en" << QDateTime(QDate(2024, 5, 10), QTime(0, 5)) << "12:05 AM";
        QTest::newRow("today de") << "de" << QDateTime(QDate(2024, 5, 10), QTime(14, 7)) << "14:07";
        // Calendar days decide, not hours: this is less than 19 hours before now, and the next
        // row, more than 42 hours before, is yesterday too.
        QTest::newRow("yesterday, late") << "en" << QDateTime(QDate(2024, 5, 9), QTime(23, 59)) << "Yesterday";
        QTest::newRow("yesterday de") << "de" << QDateTime(QDate(2024, 5, 9), QTime(0, 0)) << "Gestern";
        QTest::newRow("two days ago") << "en" << QDateTime(QDate(2024, 5, 8), QTime(12, 0)) << "5/8";
        // Day and month equal today's, so comparing only those would show a time. The label itself
        // carries no year.
        QTest::newRow("last year, same day") << "de" << QDateTime(QDate(2023, 5, 10), QTime(12, 0)) << "10.05.";
    }
    void timeLabel()
    {
        QFETCH(QString, language);
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        // The locale applies to the whole application and has to be set before the label is made.
        applyAppLocale(QLocale(language));
        const QDateTime now(QDate(2024, 5, 10), QTime(18, 30));
        // English times may have a narrow no-break space before AM or PM. It is turned into a
        // plain one so that the expected text can be typed normally.
        QCOMPARE(chatTimeLabel(message(QStringLiteral("x"), at), now).replace(QChar(0x202F), u' '), expected);
        QCOMPARE(chatTimeLabel(std::nullopt, now), QString());
    }

    // The sort takes the last message whatever it is; agents without messages go last.
    void summaryOrder()
    {
        const ChatSummary empty = chatSummary({});
        const ChatSummary older = chatSummary({message(QStringLiteral("a"), noon)});
        const ChatSummary marker = chatSummary({message(QStringLiteral("b"), noon.addSecs(-3600)),
                                                message(QString(), noon.addSecs(60), false, false, true)});
        // Without messages the summary sorts as if its last one were from the start of 2000, local
        // time. Sort values are microseconds, hence the factor 1000 on Qt's milliseconds.
        QCOMPARE(empty.sortMicros, QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch() * 1000);
        QVERIFY(!empty.shown);
        // Newer goes first: the marker is from 12:01 and the other chat from 12:00, although the
        // message shown beside the marker is from 11:00.
        QVERIFY(sortsBefore(marker, older));
        QVERIFY(sortsBefore(older, empty));
        // The reverse has to be false, as a sort needs a strict order.
        QVERIFY(!sortsBefore(empty, older));
        // The marker sorts, the message before it is shown.
        QCOMPARE(marker.shown->text(), QStringLiteral("b"));
        QCOMPARE(marker.sortMicros, noon.addSecs(60).toMSecsSinceEpoch() * 1000);
    }

    void query_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // An empty search field hides no chat.
        QTest::newRow("empty keeps") << "" << true;
        QTest::newRow("role, any case") << "ass" << true;
        QTest::newRow("name") << "NOR" << true;
        QTest::newRow("neither") << "zz" << false;
    }
    void query()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        Agent::Data data;
        data.id = QStringLiteral("a1");
        data.name = QStringLiteral("Nora");
        data.role = QStringLiteral("Assistant");
        QCOMPARE(matchesChatQuery(Agent(std::move(data)), query), matches);
    }

    // Entries need string ids and a title; an id the service client would
    // refuse in a path is skipped, since the notice could never be opened.
    void notices_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("ids");
        // An answer without a usable list gives no notices, and neither does an object in the
        // list's place.
        QTest::newRow("missing list") << QByteArray("{}") << QStringList{};
        QTest::newRow("not a list") << QByteArray(jsonText("{'notifications': {'id': 'n1'}}")) << QStringList{};
        // A missing or numeric agentId, a numeric id and an entry that is no object each drop that
        // entry alone. A body of the wrong type does not, so n4 stays.
        QTest::newRow("kept and skipped")
            << QByteArray(jsonText("{'notifications': [ "
                   "{'id': 'n1', 'agentId': 'a1', 'title': 'T', 'body': 'B'}, "
                   "{'id': 'n2', 'agentId': 7, 'title': 'no agent'}, "
                   "{'id': 'n3', 'title': 'no agent at all'}, "
                   "{'id': 'n4', 'agentId': 'a1', 'title': 'body not text', 'body': 3}, "
                   "'text', "
                   "{'id': 5, 'agentId': 'a1', 'title': 'number id'}]}"))
            << QStringList{"n1", "n4"};
        // A slash, a question mark, two dots, an empty id and a blank are refused, while the # in
        // the last id is accepted.
        QTest::newRow("unsafe ids") << QByteArray(jsonText("{'notifications': [ "
                   "{'id': '../account', 'agentId': 'a1', 'title': 'a'}, "
                   "{'id': 'x?y=1', 'agentId': 'a1', 'title': 'b'}, "
                   "{'id': '..', 'agentId': 'a1', 'title': 'c'}, "
                   "{'id': '', 'agentId': 'a1', 'title': 'd'}, "
                   "{'id': 'a b', 'agentId': 'a1', 'title': 'e'}, "
                   "{'id': 'ok#1', 'agentId': 'a1', 'title': 'f'}]}"))
                                    << QStringList{"ok#1"};
    }
    void notices()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, ids);
        const QList<ChatNotice> parsed = parseChatNotices(QJsonDocument::fromJson(answer).object());
        QStringList got;
        for (const ChatNotice &notice : parsed)
            got << notice.id;
        QCOMPARE(got, ids);
        // Only one row has n4. A mismatch would already have left the function at the comparison
        // above, so both indexes exist here. The numeric body of n4 is read as empty text.
        if (ids.contains(QStringLiteral("n4"))) {
            QCOMPARE(parsed[0].body, QStringLiteral("B"));
            QCOMPARE(parsed[1].body, QString());
        }
    }
};

HALVO_TEST(ChatListTest)
#include "ChatListTest.moc"
