/*
 * Checks how event-stream text becomes run steps, both read whole and read piece by piece. One
 * table of inputs runs three ways: through the whole-text reader, through the stream parser in one
 * append, and through it one byte at a time. On the stream path, bytes pass through the strict
 * decoder, the decoded text is appended to the parser, and finished events are taken out before
 * the size cap is checked. Separate tests cover an unterminated last block, the cap itself and
 * malformed UTF-8.
 */
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/SseStreamParser.h"
#include "data/runtime/StrictUtf8Decoder.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

// Lets a list of steps be a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<halvo::RunStep>)

namespace {

// A missing id (std::nullopt) and an empty one are different values, and the rows below rely on
// that.
RunStep step(std::optional<QString> id, const QString &event, const QString &data)
{
    return RunStep{std::move(id), event, data};
}

// Appends the text in the given pieces the way a stream does: complete
// events are taken out after each piece, then the unfinished rest is checked
// against the cap. False when a piece left the rest over the cap.
bool feed(SseStreamParser &parser, const QStringList &pieces, QList<RunStep> *steps = nullptr)
{
    for (const QString &piece : pieces) {
        parser.append(piece);
        while (auto event = parser.next()) {
            if (steps)
                steps->append(*event);
        }
        // Checked after the loop has emptied the parser of complete events, so a long piece made
        // of finished events passes. On a refusal the later pieces are not appended, but steps
        // already taken out stay in the list.
        if (parser.overCap())
            return false;
    }
    return true;
}

// Feeds the bytes through the decoder and the stream parser in chunks of
// `chunkSize` bytes (all at once when it is 0 or more than the length),
// collecting every event as soon as it is complete.
QList<RunStep> parseInChunks(const QByteArray &bytes, qsizetype chunkSize)
{
    // A size of 0 becomes the whole length, so the loop below runs once.
    if (chunkSize <= 0)
        chunkSize = std::max<qsizetype>(bytes.size(), 1);
    StrictUtf8Decoder decoder;
    SseStreamParser parser;
    QList<RunStep> steps;
    QString text;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
        // The last slice is shortened to what is left: 10 bytes in chunks of 4 give 4, 4 and 2.
        // The text must hold only what this call decoded, because it is fed on whole each time. A
        // malformed input aborts, as QVERIFY cannot be used in a function that returns a value.
        if (!decoder.decode(QByteArrayView(bytes).sliced(at, std::min(chunkSize, bytes.size() - at)), text))
            qFatal("malformed test input");
        if (!feed(parser, {text}, &steps))
            qFatal("test input over the cap");
    }
    return steps;
}

QString describe(const QList<RunStep> &steps)
{
    QStringList parts;
    for (const auto &s : steps)
        parts << QStringLiteral("[%1|%2|%3]").arg(s.id ? *s.id : QStringLiteral("<none>"), s.event, s.data);
    return parts.join(u' ');
}

} // namespace

class SseParserTest : public QObject {
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks() { check(wholeText); }
    // Qt Test finds a test's rows by the _data suffix, so each variant needs its own slot that
    // forwards to the shared table.
    void blocksInOneAppend_data() { blocks_data(); }
    void blocksInOneAppend() { check(0); }
    void blocksInOneByteChunks_data() { blocks_data(); }
    void blocksInOneByteChunks() { check(1); }

    void unterminatedTailIsReadByWholeTextOnly();
    void unfinishedTextIsCappedAtOneMebiCharacter_data();
    void unfinishedTextIsCappedAtOneMebiCharacter();
    void strictDecoding_data();
    void strictDecoding();

private:
    // Read by the whole-text reader instead of the stream parser.
    static constexpr qsizetype wholeText = -1;
    // Takes wholeText (-1), 0 for a single append, or a chunk size in bytes.
    void check(qsizetype chunkSize);
};

// Rows that expect an event must end it with a blank line, since the stream variants drop an
// unfinished block and share these expectations.
void SseParserTest::blocks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<RunStep>>("expected");

    QTest::newRow("one event") << "id: 1\nevent: token\ndata: Hel\n\n"
                               << QList{step(QStringLiteral("1"), "token", "Hel")};
    // Read byte by byte, each pair is split between two appends. The second event has no id: the 7
    // is not carried over from the block before.
    QTest::newRow("carriage return and line feed pairs")
        << "id: 7\r\nevent: run\r\ndata: r1\r\n\r\nevent: token\r\ndata: x\r\n\r\n"
        << QList{step(QStringLiteral("7"), "run", "r1"), step(std::nullopt, "token", "x")};
    QTest::newRow("no space after the colon keeps the whole value")
        << "event: token\ndata:abc\n\n" << QList{step(std::nullopt, "token", "abc")};
    // Just one space after the colon is removed, so the second one belongs to the value.
    QTest::newRow("two spaces keep one") << "event: token\ndata:  abc\n\n"
                                         << QList{step(std::nullopt, "token", " abc")};
    QTest::newRow("data lines joined by one line feed")
        << "event: token\ndata: a\ndata: b\n\n" << QList{step(std::nullopt, "token", "a\nb")};
    // An empty data line still makes a step with empty data, unlike a block with no data line at
    // all.
    QTest::newRow("empty data line") << "event: token\ndata:\n\n" << QList{step(std::nullopt, "token", "")};
    QTest::newRow("block without event line makes nothing") << "id: 5\ndata: x\n\n" << QList<RunStep>{};
    QTest::newRow("block without data makes nothing") << "id: 5\nevent: token\n\n" << QList<RunStep>{};
    // Field names are case-sensitive, and a bare "data" without a colon is ignored; counted as an
    // empty data line it would give "\nx" instead of "x".
    QTest::newRow("comments and other fields ignored")
        << ": ping\nretry: 100\nevent: token\nfoo: bar\nData: no\ndata\ndata: x\n\n"
        << QList{step(std::nullopt, "token", "x")};
    // Repeated id and event lines replace the earlier value, whereas repeated data lines are
    // joined.
    QTest::newRow("last id and last event win") << "id: a\nid: b\nevent: x\nevent: y\ndata: d\n\n"
                                                << QList{step(QStringLiteral("b"), "y", "d")};
    // The id of spaces alone is present but empty, not missing. Data is not trimmed this way.
    QTest::newRow("id and event trimmed, white-space id is empty")
        << "id:   \nevent:  done \ndata: {}\n\nid:  42 \nevent: token\ndata: z\n\n"
        << QList{step(QString(), "done", "{}"), step(QStringLiteral("42"), "token", "z")};
    QTest::newRow("characters beyond ASCII") << QString::fromUtf8("event: token\ndata: Grüße 😀 ok\n\n")
                                             << QList{step(std::nullopt, "token", QString::fromUtf8("Grüße 😀 ok"))};
    QTest::newRow("extra blank lines between blocks")
        << "event: a\ndata: 1\n\n\n\nevent: b\ndata: 2\n\n"
        << QList{step(std::nullopt, "a", "1"), step(std::nullopt, "b", "2")};
    // A carriage return ends a line only together with a line feed.
    QTest::newRow("lone carriage return stays in the data")
        << "event: token\ndata: a\rb\n\n" << QList{step(std::nullopt, "token", "a\rb")};
    // Of the two carriage returns, just the second belongs to the line ending, so the data keeps
    // the first.
    QTest::newRow("carriage return then pair") << "event: token\ndata: a\r\r\n\n"
                                               << QList{step(std::nullopt, "token", "a\r")};
    QTest::newRow("every event name kept") << "event: run\ndata: r\n\nevent: error\ndata: {}\n\nevent: custom\ndata: c\n\n"
                                           << QList{step(std::nullopt, "run", "r"), step(std::nullopt, "error", "{}"),
                                                    step(std::nullopt, "custom", "c")};
    QTest::newRow("empty text") << QString() << QList<RunStep>{};
}

void SseParserTest::check(qsizetype chunkSize)
{
    QFETCH(QString, input);
    QFETCH(QList<RunStep>, expected);
    const QList<RunStep> actual =
        chunkSize == wholeText ? AgentRuntime::parseSse(input) : parseInChunks(input.toUtf8(), chunkSize);
    QCOMPARE(describe(actual), describe(expected));
    QCOMPARE(actual, expected);
}

void SseParserTest::unterminatedTailIsReadByWholeTextOnly()
{
    const QString text = QStringLiteral("event: a\ndata: 1\n\nevent: b\ndata: 2");
    // The whole-text reader takes the end of the input as the end of the last block, so event b
    // counts without a blank line.
    QCOMPARE(AgentRuntime::parseSse(text),
             (QList{step(std::nullopt, "a", "1"), step(std::nullopt, "b", "2")}));
    // A stream only acts on blocks that are complete.
    QCOMPARE(parseInChunks(text.toUtf8(), 1), QList{step(std::nullopt, "a", "1")});
}

void SseParserTest::unfinishedTextIsCappedAtOneMebiCharacter_data()
{
    // Only the text after the last complete event counts, however the
    // pieces arrive: complete events are taken out before the cap is checked.
    const qsizetype cap = 1'048'576;
    // The block is 19 + (cap - 40) + 2 = cap - 21 characters long, so one fits under the cap and
    // two together do not.
    const QString block = QStringLiteral("event: token\ndata: ") + QString(cap - 40, u'a') + QStringLiteral("\n\n");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("events");
    // The cap itself is allowed: cap - 1 characters plus one pass, and the next row's extra
    // character is refused.
    QTest::newRow("exactly the cap") << QStringList{QString(cap - 1, u'x'), QStringLiteral("y")} << true << 0;
    QTest::newRow("one more") << QStringList{QString(cap - 1, u'x'), QStringLiteral("y"), QStringLiteral("z")} << false << 0;
    QTest::newRow("one more in one piece") << QStringList{QString(cap + 1, u'x')} << false << 0;
    QTest::newRow("a read event and the cap after it, in two pieces")
        << QStringList{block, QString(cap, u'b')} << true << 1;
    QTest::newRow("a read event and the cap after it, in one piece") << QStringList{block + QString(cap, u'b')}
                                                                       << true << 1;
    // The finished event is still delivered although the rest behind it is refused.
    QTest::newRow("a read event and one more after it, in one piece")
        << QStringList{block + QString(cap + 1, u'b')} << false << 1;
    QTest::newRow("two events over the cap together, in one piece") << QStringList{block + block} << true << 2;
}

void SseParserTest::unfinishedTextIsCappedAtOneMebiCharacter()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, accepted);
    QFETCH(int, events);
    SseStreamParser parser;
    QList<RunStep> steps;
    QCOMPARE(feed(parser, pieces, &steps), accepted);
    QCOMPARE(steps.size(), events);
}

void SseParserTest::strictDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("character split across chunks") << QByteArray("gr\xc3\xbc\xc3\x9f\xf0\x9f\x98\x80") << true;
    QTest::newRow("invalid byte") << QByteArray("ok\xff ok") << false;
    QTest::newRow("ends inside a character") << QByteArray("ok\xc3") << false;
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
}

void SseParserTest::strictDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // Decoding at once and decoding byte by byte must agree on what is valid.
    QCOMPARE(StrictUtf8Decoder::decodeAll(bytes).has_value(), valid);
    StrictUtf8Decoder decoder;
    QString text;
    QString all;
    bool ok = true;
    for (char byte : bytes) {
        // The decoder call stands before "&& ok" so that it runs for every byte; the other way
        // round, one failure would skip the rest. A failure also stays recorded when later bytes
        // succeed.
        ok = decoder.decode(QByteArrayView(&byte, 1), text) && ok;
        all += text;
    }
    // finish() is needed for input that stops inside a character, where more bytes could still
    // have completed it.
    QCOMPARE(ok && decoder.finish(), valid);
    if (valid)
        QCOMPARE(all, QString::fromUtf8(bytes));
}

HALVO_TEST(SseParserTest)
#include "SseParserTest.moc"
