/*
 * Checks how guest data is read from JSON: the usage counts a workspace keeps, and the chats
 * GuestStore parks in a file. The usage test goes through GuestUsage::fromJson and back through
 * toJson. The file tests work in a temporary folder of their own. They either save and load
 * through the store, or write raw bytes with writeFile and load those, to show what is kept and
 * what is dropped from damaged content.
 */
#include "data/guest/GuestStore.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;

namespace {

// WriteOnly empties an existing file, and the file is closed when the helper returns, so a
// following load sees exactly these bytes. The folder must exist already, since QFile does not
// create it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class GuestFileTest : public QObject {
    Q_OBJECT

private slots:
    void usageIsReadOnlyWithAnIntegerLimit_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("dailyLimit");
        // Five billion does not fit in 32 bits, so this row fails if the count passes through an
        // int.
        QTest::newRow("all four") << QByteArray(R"({"used":12,"limit":1000,"dailyUsed":3,"dailyLimit":5000000000})")
                                  << true << qint64(12) << qint64(5'000'000'000);
        QTest::newRow("only the limit") << QByteArray(R"({"limit":1000})") << true << qint64(0) << qint64(0);
        // The integer limit is enough to accept the object. The text "12" and the fraction 2.5 are
        // neither converted nor rounded; both counts read as 0, as if they were missing.
        QTest::newRow("counts of other types")
            << QByteArray(R"({"limit":10,"used":"12","dailyLimit":2.5})") << true << qint64(0) << qint64(0);
        QTest::newRow("no limit") << QByteArray(R"({"used":12})") << false << qint64(0) << qint64(0);
        QTest::newRow("fractional limit") << QByteArray(R"({"limit":1.5})") << false << qint64(0) << qint64(0);
        QTest::newRow("limit as text") << QByteArray(R"({"limit":"1000"})") << false << qint64(0) << qint64(0);
        QTest::newRow("not an object") << QByteArray(R"([1000])") << false << qint64(0) << qint64(0);
    }
    void usageIsReadOnlyWithAnIntegerLimit()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(qint64, used);
        QFETCH(qint64, dailyLimit);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        // An array is passed on as an array, because document.object() would turn [1000] into an
        // empty object and the last row would only repeat the missing limit.
        const auto usage =
            GuestUsage::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
        QCOMPARE(usage.has_value(), read);
        if (!usage)
            return;
        QCOMPARE(usage->used, used);
        QCOMPARE(usage->dailyLimit, dailyLimit);
        // What the workspace keeps reads back as the same usage.
        QCOMPARE(GuestUsage::fromJson(usage->toJson()), usage);
    }

    void parkedChatsSurviveASaveAndLoad()
    {
        QTemporaryDir dir;
        // The folder does not exist yet: the first save makes it.
        const GuestStore store(dir.filePath(QStringLiteral("halvo/guest.json")));
        GuestData data;
        // The texts hold quotes, a line break and a non-ASCII sign, which JSON has to escape or
        // encode. One time is UTC and one local, and the first ends in 123 milliseconds, so a file
        // that kept whole seconds would fail.
        data.chats.append(GuestChat{QStringLiteral("guest-1"), QStringLiteral("Hallo \"du\""),
                                    {GuestMessage{true, QStringLiteral("Hallo\nWelt ✓"), Timestamp::utcFromMicros(1'700'000'000'123'000)},
                                     GuestMessage{false, QStringLiteral("Hi"), Timestamp::localFromMicros(1'700'000'001'000'000)}},
                                    Timestamp::utcFromMicros(1'700'000'002'000'000)});
        // With no title, no messages and time zero, this chat must still come back as a chat.
        data.chats.append(GuestChat{QStringLiteral("guest-2"), QString(), {}, Timestamp::utcFromMicros(0)});
        store.save(data);

        QVERIFY(!QFile::exists(store.filePath() + QStringLiteral(".tmp")));
        const GuestData loaded = store.load();
        QCOMPARE(loaded.chats.size(), 2);
        QCOMPARE(loaded.chats[0].id, QStringLiteral("guest-1"));
        QCOMPARE(loaded.chats[0].title, QStringLiteral("Hallo \"du\""));
        QCOMPARE(loaded.chats[0].messages.size(), 2);
        QCOMPARE(loaded.chats[0].messages[0].text, QStringLiteral("Hallo\nWelt ✓"));
        QVERIFY(loaded.chats[0].messages[0].fromUser);
        QCOMPARE(loaded.chats[0].messages[0].at, Timestamp::utcFromMicros(1'700'000'000'123'000));
        QCOMPARE(loaded.chats[0].messages[1].at, Timestamp::localFromMicros(1'700'000'001'000'000));
        QVERIFY(loaded.hasMessages());
        QVERIFY(!loaded.chats[1].messages.size());

        store.clear();
        QVERIFY(!QFile::exists(store.filePath()));
        store.clear(); // nothing left to remove
    }

    void unreadableFilesGiveNoChats_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("not JSON") << QByteArray("{\"chats\":[") << QStringList{};
        QTest::newRow("chats not a list") << QByteArray(R"({"chats":{"id":"guest-1"}})") << QStringList{};
        // The byte 0xff occurs in no valid UTF-8 text. A raw literal would keep the escape as four
        // characters, so this one is an ordinary literal.
        QTest::newRow("malformed UTF-8") << QByteArray("{\"chats\":[{\"id\":\"g\xff\"}]}") << QStringList{};
        // Of the three entries, the one without an id and the one with an empty id go. The unknown
        // key beside the list does no harm.
        QTest::newRow("chats without id skipped")
            << QByteArray(R"({"other":1,"chats":[{"title":"x"},{"id":""},{"id":"guest-2"}]})") << QStringList{"guest-2"};
    }
    void unreadableFilesGiveNoChats()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QTemporaryDir dir;
        const GuestStore store(dir.filePath(QStringLiteral("guest.json")));
        QVERIFY(store.load().chats.isEmpty()); // no file at all
        writeFile(store.filePath(), content);
        QStringList loaded;
        for (const GuestChat &chat : store.load().chats)
            loaded << chat.id;
        QCOMPARE(loaded, ids);
    }

    void brokenMessagesAreSkippedAndBadTimesBecomeNow()
    {
        QTemporaryDir dir;
        const GuestStore store(dir.filePath(QStringLiteral("guest.json")));
        // The first message has text where fromUser needs a boolean and the second has no text, so
        // both go. The third keeps its text although its time cannot be read, and the fourth is
        // whole.
        writeFile(store.filePath(), R"({"chats":[{"id":"guest-1","updatedAt":"gestern","messages":[
            {"fromUser":"yes","text":"a"},{"fromUser":true},{"fromUser":false,"text":"b","at":"kaputt"},
            {"fromUser":true,"text":"c","at":"2024-05-01T09:30:00.000Z"}]}]})");
        // Taken before the load and cut down to whole milliseconds, so a time set during the load
        // is not smaller unless the clock is put back.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        const GuestData data = store.load();
        QCOMPARE(data.chats.size(), 1);
        const GuestChat &chat = data.chats.first();
        QCOMPARE(chat.title, QString());
        QCOMPARE(chat.messages.size(), 2);
        QCOMPARE(chat.messages[0].text, QStringLiteral("b"));
        QVERIFY(chat.messages[0].at.microsSinceEpoch() >= before);
        QVERIFY(chat.updatedAt.microsSinceEpoch() >= before);
        QCOMPARE(chat.messages[1].at, *Timestamp::parse(u"2024-05-01T09:30:00.000Z"));
    }
};

HALVO_TEST(GuestFileTest)
#include "GuestFileTest.moc"
