#include "markdown/BlockStream.h"
#include "markdown/MarkdownParser.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace halvo::markdown;

// The inputs that fuzzing the parser found worth keeping (fuzz/corpus), run on
// every build: each parses without fault, and streamed in halves and quarters
// gives what the whole text gives.
class FuzzCorpusTest : public QObject {
    Q_OBJECT
private slots:
    void corpusParses()
    {
        const QDir corpus(QStringLiteral(HALVO_SOURCE_DIR "/fuzz/corpus"));
        const QStringList names = corpus.entryList(QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            QFile file(corpus.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const QString text(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
            QString whole = text;
            whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const QList<Block> expected = parseBlocks(whole);
            for (const Block &block : expected)
                QVERIFY(!parseInline(block.text).isEmpty());
            BlockStream stream;
            for (const qsizetype cut : {text.size() / 4, text.size() / 2, text.size()})
                stream.update(text.left(cut));
            QVERIFY2(stream.blocks() == expected, qPrintable(name));
        }
    }
};

HALVO_TEST(FuzzCorpusTest)
#include "FuzzCorpusTest.moc"
