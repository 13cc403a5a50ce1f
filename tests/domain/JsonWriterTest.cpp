#include "domain/JsonWriter.h"
#include "support/TestRegistry.h"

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
};

HALVO_TEST(JsonWriterTest)
#include "JsonWriterTest.moc"
