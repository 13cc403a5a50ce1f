#include "MarkdownTestSupport.h"
#include "markdown/BlockStream.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;
using namespace halvo::markdown;
using halvo::test::describeBlocks;
using halvo::test::MarkdownGrammar;

namespace {

QList<Block> fullParse(QString text) { return parseBlocks(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))); }

// Streams `text` through a BlockStream cut at `cuts` and compares every step
// with a full parse of the same text. Returns an empty string or what differed.
QString streamDiffers(const QString &text, const QList<qsizetype> &cuts)
{
    BlockStream stream;
    QList<Block> before;
    for (const qsizetype cut : cuts) {
        const QString shown = text.left(cut);
        const qsizetype same = stream.update(shown);
        const QList<Block> expected = fullParse(shown);
        if (stream.blocks() != expected) {
            return QStringLiteral("at %1 of %2:\n%3\n--- incremental:\n%4\n--- full:\n%5")
                .arg(cut)
                .arg(text.size())
                .arg(shown, describeBlocks(stream.blocks()), describeBlocks(expected));
        }
        // The blocks reported as unchanged really are.
        for (qsizetype k = 0; k < same; ++k) {
            if (before[k] != expected[k])
                return QStringLiteral("block %1 reported unchanged at %2:\n%3").arg(k).arg(cut).arg(shown);
        }
        if (same < qMin(before.size(), expected.size()) && before[same] == expected[same])
            return QStringLiteral("block %1 reported changed at %2:\n%3").arg(same).arg(cut).arg(shown);
        before = expected;
    }
    return {};
}

} // namespace

class BlockStreamTest : public QObject {
    Q_OBJECT
private slots:
    // The incremental result equals the full parse for random replies of every
    // construct, cut at random points (a fixed seed keeps every run the same).
    void growingTextEqualsFullParse()
    {
        MarkdownGrammar grammar(20240615);
        for (int round = 0; round < 1500; ++round) {
            const QString text = grammar.reply();
            const QString differs = streamDiffers(text, grammar.cuts(text.size(), 1 + grammar.pick(12)));
            if (!differs.isEmpty())
                QFAIL(qPrintable(QStringLiteral("round %1, %2").arg(round).arg(differs)));
        }
    }

    // Every single character as its own step, as tokens of one letter would come.
    void characterByCharacterEqualsFullParse()
    {
        MarkdownGrammar grammar(7);
        for (int round = 0; round < 60; ++round) {
            const QString text = grammar.reply();
            QList<qsizetype> cuts;
            for (qsizetype k = 0; k <= text.size(); ++k)
                cuts << k;
            const QString differs = streamDiffers(text, cuts);
            if (!differs.isEmpty())
                QFAIL(qPrintable(QStringLiteral("round %1, %2").arg(round).arg(differs)));
        }
    }

    // Finished blocks are settled and not parsed again; what may still change is not.
    void settlesWhatCanNoLongerChange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("settledBlocks");
        QTest::newRow("open paragraph") << QStringLiteral("# T\n\npara") << qsizetype(1);
        QTest::newRow("a blank line may still gain text") << QStringLiteral("# T\npara\n") << qsizetype(1);
        QTest::newRow("paragraph ended by a blank line") << QStringLiteral("# T\npara\n\nx") << qsizetype(2);
        QTest::newRow("open fence") << QStringLiteral("intro\n\n```\ncode\n\nmore\n") << qsizetype(1);
        QTest::newRow("closed fence") << QStringLiteral("```\ncode\n```\n") << qsizetype(1);
        QTest::newRow("table may grow") << QStringLiteral("|a|\n|--|\n|b|\n") << qsizetype(0);
        QTest::newRow("a fence without partner holds back") << QStringLiteral("a ```\n\nb\n\nc") << qsizetype(0);
    }
    void settlesWhatCanNoLongerChange()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, settledBlocks);
        BlockStream stream;
        stream.update(text);
        QCOMPARE(stream.settledBlocks(), settledBlocks);
    }

    // A text that does not extend the settled part, such as a reply replaced by
    // a stored one, or a "\r" that becomes "\r\n", is parsed afresh and correctly.
    void textThatDoesNotGrowStartsAfresh()
    {
        BlockStream stream;
        stream.update(QStringLiteral("# One\n\nfirst paragraph\n\nsecond"));
        QCOMPARE(stream.settledBlocks(), 2);
        QCOMPARE(stream.update(QStringLiteral("# Two\n\nother")), 0);
        QCOMPARE(describeBlocks(stream.blocks()), QStringLiteral("h1:Two\np:other"));
        stream.update(QStringLiteral("a\r"));
        stream.update(QStringLiteral("a\r\nb"));
        QCOMPARE(describeBlocks(stream.blocks()), QStringLiteral("p:a b"));
    }
};

HALVO_TEST(BlockStreamTest)
#include "BlockStreamTest.moc"
