#include "domain/JsonWriter.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <stdexcept>

using namespace halvo;

class JsonWriterTest : public QObject {
    Q_OBJECT
private slots:
    // Closing a container that is not open is a programming error: it fails
    // at once and leaves what was written alone, instead of corrupting the
    // output or the writer's state.
    void closingWhatIsNotOpenFails_data()
    {
        QTest::addColumn<bool>("array");
        QTest::addColumn<bool>("afterAWholeObject");
        QTest::newRow("object on a fresh writer") << false << false;
        QTest::newRow("array on a fresh writer") << true << false;
        QTest::newRow("object after the outer one closed") << false << true;
        QTest::newRow("array after the outer one closed") << true << true;
    }
    void closingWhatIsNotOpenFails()
    {
        QFETCH(bool, array);
        QFETCH(bool, afterAWholeObject);
        JsonWriter writer;
        if (afterAWholeObject)
            writer.beginObject().field(u"a", 1).endObject();
        const QByteArray before = writer.data();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, array ? writer.endArray() : writer.endObject());
        QCOMPARE(writer.data(), before);
    }

    // Strings are written so that reading them back gives the same text, and
    // writing that again gives the same bytes: half of a character, as a
    // service's "\ud80d" escape gives, is written as that escape.
    void stringsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QStringLiteral("abc") << QByteArray("\"abc\"");
        QTest::newRow("escapes") << QStringLiteral("\"\\\n\x01") << QByteArray("\"\\\"\\\\\\n\\u0001\"");
        QTest::newRow("whole emoji") << QStringLiteral("a\U0001F600") << QByteArray("\"a\xF0\x9F\x98\x80\"");
        QTest::newRow("lone high at the end") << QString(QChar(u'a')) + QChar(0xD80D) << QByteArray("\"a\\ud80d\"");
        QTest::newRow("lone low at the start") << QString(QChar(0xDC00)) + QChar(u'b') << QByteArray("\"\\udc00b\"");
        QTest::newRow("pair in the wrong order") << QString(QChar(0xDC00)) + QChar(0xD800) + QChar(0x22)
                                                 << QByteArray("\"\\udc00\\ud800\\\"\"");
        QTest::newRow("lone between whole ones")
            << QStringLiteral("\U0001F600") + QChar(0xD83D) + QStringLiteral("\U0001F600")
            << QByteArray("\"\xF0\x9F\x98\x80\\ud83d\xF0\x9F\x98\x80\"");
    }
    void stringsReadBackAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        const QByteArray written = JsonWriter::encode(QJsonValue(text));
        QCOMPARE(written, json);
        const QJsonDocument read = QJsonDocument::fromJson("[" + written + "]");
        QCOMPARE(read.array().at(0).toString(), text);

        // As a key of a free-form object, among others, it keeps its place:
        // what was loaded saves to the same bytes, time after time.
        const QJsonObject made{{text, 1}, {QStringLiteral("m"), 2}, {QStringLiteral("\U0001F600"), 3}};
        const QJsonObject loaded = QJsonDocument::fromJson(JsonWriter::encode(made)).object();
        QCOMPARE(loaded.value(text), QJsonValue(1));
        const QByteArray first = JsonWriter::encode(loaded);
        const QByteArray second = JsonWriter::encode(QJsonDocument::fromJson(first).object());
        QCOMPARE(second, first);
    }
};

HALVO_TEST(JsonWriterTest)
#include "JsonWriterTest.moc"
