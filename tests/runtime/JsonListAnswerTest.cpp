// The long list answers' reader against reading the same bytes whole, as
// every other JSON answer is read (strict UTF-8, then QJsonDocument, an
// object at the top): the same answers are refused, and every entry, member
// and value reads the same, down to a number's integer or double form and a
// text's lone surrogate halves. Every answer is also tried cut short at each
// byte.
#include "data/runtime/JsonListAnswer.h"
#include "data/runtime/AgentRuntimeException.h"
#include "data/runtime/StrictUtf8Decoder.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;

// Each data row goes through one comparison, and wholeReading decides for it whether the answer is
// to be taken or refused. A new row therefore needs a name and the answer's bytes, but no expected
// result.
class JsonListAnswerTest : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheWholeAnswer_data();
    void readsAsTheWholeAnswer();
};

namespace {

const QLatin1StringView listKey("calls");

std::optional<QJsonObject> wholeReading(const QByteArray &answer)
{
    if (!StrictUtf8Decoder::decodeAll(answer))
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    // A list at the top, such as [{"calls": []}], parses without an error, so the check for an
    // object is what refuses it.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Everything that tells two values apart: the type, a number's form and
// value, a text's UTF-16 units.
QString described(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::fromLatin1(value.toVariant().typeName()) + u' ' + value.toVariant().toString();
    case QJsonValue::String: {
        const QString text = value.toString();
        // Lone surrogate halves do not survive a conversion to UTF-8, so the raw UTF-16 units are
        // written as hex digits, two bytes for each unit. An é, for one, comes out as e900 on a
        // little-endian machine.
        return QStringLiteral("text ")
            + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toHex());
    }
    case QJsonValue::Array:
        return QStringLiteral("array ")
            + QString::fromLatin1(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QStringLiteral("object ")
            + QString::fromLatin1(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// An entry read member by member (and its maps one level further) against the same map read whole.
void compareEntry(const JsonBytes &entry, const QJsonObject &expected, int levels)
{
    QCOMPARE(described(entry.toValue()), described(expected));
    QCOMPARE(described(entry.toObject()), described(expected));
    QStringList keys = expected.keys();
    // A key the map lacks must read as undefined too, as QJsonObject::value gives it.
    keys << QStringLiteral("absent");
    for (const QString &key : std::as_const(keys)) {
        const QByteArray latin = key.toLatin1();
        if (QString::fromLatin1(latin) != key || key.contains(QChar(u'\0')))
            continue; // the reader is asked by ASCII keys only
        const JsonBytes member = entry.value(QLatin1StringView(latin));
        const QJsonValue value = expected.value(key);
        QCOMPARE(described(member.toValue()), described(value));
        QCOMPARE(member.toString(), value.toString());
        QCOMPARE(member.toBool(), value.toBool());
        QCOMPARE(member.isText(QLatin1StringView("pending")), value == QJsonValue(QStringLiteral("pending")));
        // With levels starting at 2, "input" is entered with 1 and "deep" inside it with 0, where
        // the descent stops. Deeper values are still covered by the described texts above. Without
        // the bound, the row of maps 1024 deep would be written out again at each of its levels.
        if (member.isObject() && levels > 0)
            compareEntry(member, value.toObject(), levels - 1);
    }
    // Several members in one pass read as each alone.
    JsonBytes id, name, input, later;
    // "id" is asked for twice: both targets must be filled, so a pass that drops a key after its
    // first match fails here. Entries without these members give undefined on both sides.
    entry.read({ { QLatin1StringView("id"), &id }, { QLatin1StringView("name"), &name },
        { QLatin1StringView("input"), &input }, { QLatin1StringView("id"), &later } });
    QCOMPARE(described(id.toValue()), described(expected.value(u"id")));
    QCOMPARE(described(later.toValue()), described(expected.value(u"id")));
    QCOMPARE(described(name.toValue()), described(expected.value(u"name")));
    QCOMPARE(described(input.toValue()), described(expected.value(u"input")));
}

void compareReadings(const QByteArray &answer)
{
    const std::optional<QJsonObject> whole = wholeReading(answer);
    std::optional<JsonListAnswer> list;
    try {
        list = JsonListAnswer::read(answer, listKey);
    } catch (const AgentRuntimeException &failure) {
        // The failure of any unreadable answer: no text, no status.
        QVERIFY(!failure.message() && !failure.status());
    }
    // An exception above leaves list empty, which counts as the refusal. The message shows the
    // first 200 bytes percent-encoded, apart from the JSON punctuation, so that control and broken
    // bytes stay visible.
    QVERIFY2(list.has_value() == whole.has_value(),
        qPrintable(QStringLiteral("read: %1, read whole: %2, %3 bytes: %4")
                       .arg(list.has_value())
                       .arg(whole.has_value())
                       .arg(answer.size())
                       .arg(QString::fromLatin1(answer.left(200).toPercentEncoding(" {}[]:,\"")))));
    if (!whole)
        return;
    const QJsonValue items = whole->value(listKey);
    // hasList tells an empty list from a missing one: true for {"calls": []}, false for {} and for
    // {"calls": null}.
    QCOMPARE(list->hasList, items.isArray());
    // toArray gives an empty array for anything but a list, so a map under the key must yield no
    // entries. Items that are no maps are skipped: 1, "a", [{"id": "x"}], {"id": "y"} leaves one
    // entry.
    QList<QJsonObject> objects;
    for (const QJsonValue &item : items.toArray())
        if (item.isObject())
            objects << item.toObject();
    QCOMPARE(list->objects.size(), objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        compareEntry(list->objects.at(i), objects.at(i), 2);
}

QByteArray calls(const QByteArray &items)
{
    return R"({"calls": [)" + items + "]}";
}

// `depth` containers in all, the top object and the list among them.
QByteArray nested(int depth, const QByteArray &open, const QByteArray &inner, const QByteArray &close)
{
    // The top object and the list take two of the containers: a depth of 1024 repeats open 1022
    // times.
    return R"({"calls": [)" + open.repeated(depth - 2) + inner + close.repeated(depth - 2) + "]}";
}

} // namespace

void JsonListAnswerTest::readsAsTheWholeAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    // A plain literal converts to a QByteArray that ends at its first NUL, so rows with a NUL in
    // them build the array with an explicit size.
    const auto row = [](const char *name, const QByteArray &answer) { QTest::newRow(name) << answer; };

    // Answers both readings take.
    row("every kind of value",
        calls(R"({"id": "a", "name": "workspace.bash", "n": 1, "f": 1.5, "t": true, "no": false, "z": null,
                  "input": {"command": "ls", "deep": {"x": [1, {"y": "z"}]}}, "a": []}, {}, {"id": "b"})"));
    row("escapes, pairs and lone halves",
        calls(R"({"id": "\"\\\/\b\f\n\r\t", "u": "\u00e9\u20AC", "pair": "\ud83d\ude00", "high": "\ud800",
                  "low": "x\udc00", "reversed": "\udc00\ud800", "nul": "a\u0000b", "loose": "\a\q\'\ "})"));
    row("UTF-8 of every length",
        calls("{\"id\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\", \"ends\": "
              "\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\xef\xbb\xbf\", \"\xc3\xa9\": 1}"));
    row("control characters inside a text", calls("{\"id\": \"a\x01\tb\nc" + QByteArray(1, '\0') + "d\x1f\"}"));
    // The values sit on both sides of what fits a signed 64-bit integer: 9223372036854775807 still
    // does, 9223372036854775808 does not. "id" and "name" bring numbers to the joint read in
    // compareEntry as well.
    row("numbers", calls(R"({"zero": 0, "minusZero": -0, "minusZeroPoint": -0.0, "one": 1.0, "half": 1.5,
                             "e": 1e2, "E": 1E+2, "small": 1e-2, "big": 12345678901234567890,
                             "min": -9223372036854775808, "max": 9223372036854775807,
                             "over": 9223372036854775808, "exp": 0.1e1, "huge": 1.7e308, "tiny": 5e-324,
                             "id": 1440.0, "name": 10080})"));
    row("a point without digits", calls(R"({"id": 1.})"));
    row("a fraction without a whole part", calls(R"({"id": -.5})"));
    row("an exponent without digits", calls(R"({"id": 1e})"));
    row("beyond a double", calls(R"({"id": 1e400})"));
    row("a minus alone", calls(R"({"id": -})"));
    row("the list's key escaped", R"({"\u0063alls": [{"id": "a"}]})");
    row("the later of two lists counts", R"({"calls": [{"id": "a"}], "calls": {"id": "b"}})");
    row("a later list counts", R"({"calls": 1, "calls": [{"id": "b"}]})");
    row("the later of two members counts", calls(R"({"id": "a", "name": "n", "id": "b", "\u0069d": "c"})"));
    row("no list", "{}");
    row("a null list", R"({"calls": null})");
    row("a map for a list", R"({"calls": {"id": "a"}})");
    row("another list", R"({"other": [{"id": "a"}], "call": [{"id": "b"}]})");
    row("items that are no maps", calls(R"(1, "a", null, true, [{"id": "x"}], {"id": "y"}, -2.5)"));
    row("a byte order mark and white space", "\xef\xbb\xbf \t\r\n{ \"calls\" : [ ] }\n ");
    row("empty keys and texts", calls(R"({"": "", "id": "", "input": {}})"));
    row("as deep as it goes", nested(1024, "[", "", "]"));
    row("maps as deep as they go", nested(1024, R"({"a":)", "1", "}"));
    row("a 1 MB text", calls(R"({"id": ")" + QByteArray(1 << 20, 'y') + R"(", "name": "\u00e9"})"));

    // Answers both refuse.
    row("a lone continuation byte", calls("{\"id\": \"a\x80\"}"));
    // c0 af is the slash, 2f, stretched to two bytes; strict UTF-8 takes only the shortest form.
    row("an overlong form", calls("{\"id\": \"\xc0\xaf\"}"));
    row("an overlong form of three", calls("{\"id\": \"\xe0\x80\xaf\"}"));
    row("a surrogate as UTF-8", calls("{\"id\": \"\xed\xa0\x80\"}"));
    row("beyond U+10FFFF", calls("{\"id\": \"\xf4\x90\x80\x80\"}"));
    row("a lead byte that never leads", calls("{\"id\": \"\xf5\x80\x80\x80\xff\"}"));
    row("a character cut by the quote", calls("{\"id\": \"\xe2\x82\"}"));
    row("bad UTF-8 in a key", calls("{\"\xe2\x82\": 1}"));
    // c3 opens a character of two bytes, but the quote follows it. The bad byte comes at the very
    // end, so a check that stops early would accept the answer.
    row("a 1 MB text ending in a bad byte", calls(R"({"id": ")" + QByteArray(1 << 20, 'y') + "\xc3\"}"));
    row("UTF-8 white space", "{\xc2\xa0\"calls\": []}");
    row("an escaped character of two bytes", calls("{\"id\": \"\\\xc3\xa9\"}"));
    row("a list at the top", "[{\"calls\": []}]");
    row("a text at the top", "\"calls\"");
    row("a number at the top", "1");
    row("null at the top", "null");
    row("nothing", "");
    row("white space only", " \n");
    row("a byte order mark only", "\xef\xbb\xbf");
    row("more after the map", "{\"calls\": []} x");
    row("two maps", "{}{}");
    row("a NUL after the map", QByteArray("{}\0", 3));
    row("a comma after the last member", R"({"calls": [],})");
    row("a comma after the last item", calls(R"({"id": 1},)"));
    row("a comma alone", calls(","));
    row("a member without a value", calls(R"({"id":})"));
    row("a missing colon", R"({"calls" []})");
    row("members without a comma", calls(R"({"id": 1 "name": 2})"));
    row("single quotes", "{'calls': []}");
    row("a key without quotes", "{calls: []}");
    row("words cut short", calls("tru"));
    row("null cut short", calls("nul"));
    row("a capital word", calls("True"));
    row("a bad escape digit", calls(R"({"id": "\u12G4"})"));
    row("an escape cut short", calls(R"({"id": "\u12"})"));
    row("a leading zero", calls(R"({"id": 01})"));
    row("a plus", calls(R"({"id": +1})"));
    row("a point first", calls(R"({"id": .5})"));
    row("not a number", calls(R"({"id": NaN})"));
    row("infinity", calls(R"({"id": -Infinity})"));
    row("hexadecimal", calls(R"({"id": 0x10})"));
    row("a text not closed", "{\"calls\": [\"a]}");
    row("too deep", nested(1025, "[", "", "]"));
    row("maps too deep", nested(1025, R"({"a":)", "1", "}"));
}
void JsonListAnswerTest::readsAsTheWholeAnswer()
{
    QFETCH(QByteArray, answer);
    compareReadings(answer);
    // The work for all cuts grows with the square of the size. The 1 MB texts and the maps 1024
    // deep are thus read whole only, while the 1024 nested arrays, at 2057 bytes, are cut at each
    // byte as well.
    if (answer.size() > 4096)
        return;
    for (qsizetype cut = 0; cut < answer.size(); ++cut) {
        compareReadings(answer.left(cut));
        // A failed check inside compareReadings returns from that function only. Without this
        // stop, the later cuts would add their failures to the first.
        if (QTest::currentTestFailed())
            return;
    }
}

HALVO_TEST(JsonListAnswerTest)
#include "JsonListAnswerTest.moc"
