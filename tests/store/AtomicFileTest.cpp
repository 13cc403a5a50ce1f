/*
 * Checks that writeFileAtomically() leaves exactly the requested content, does not follow a link
 * at its temporary name and reports a failed write with the file's path. Each test works in a
 * temporary directory of its own.
 */
#include "data/store/AtomicFile.h"
#include "data/store/StoreException.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace halvo;

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from passing as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

class AtomicFileTest : public QObject {
    Q_OBJECT
private slots:
    void writesManyPiecesInOrder()
    {
        // Many small pieces, some empty, that fill several write blocks, and
        // single pieces larger than a block among them.
        QTemporaryDir dir;
        std::vector<QByteArray> owned;
        QByteArray expected;
        for (int i = 0; i < 300'000; ++i) {
            // 3 << 19 is 1,572,864 bytes, filled with 'm' for i = 1000 and 'i' for i = 200,000, so
            // a swap of the two large pieces would show.
            if (i == 1000 || i == 200'000)
                owned.push_back(QByteArray(3 << 19, char('a' + i % 26)));
            else
                owned.push_back(i % 7 == 0 ? QByteArray() : QByteArray::number(i) + ',');
            expected += owned.back();
        }
        // The views point into the arrays in owned, which must stay alive and unchanged until the
        // write is done.
        std::vector<QByteArrayView> pieces(owned.begin(), owned.end());
        const QString path = dir.filePath(QStringLiteral("out.json"));
        writeFileAtomically(path, pieces);
        QCOMPARE(readAll(path), expected);
        // A shorter text over the long one: any bytes left from the old content would show up in
        // the comparison.
        writeFileAtomically(path, QByteArrayView("short"));
        QCOMPARE(readAll(path), QByteArray("short"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    void doesNotWriteThroughALinkAtTheTemporaryName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.json"));
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly) && v.write("untouched") == 9);
        v.close();
        // A write that simply opened the temporary name would follow this link and overwrite the
        // victim.
        QVERIFY(QFile::link(victim, path + QStringLiteral(".tmp")));
        writeFileAtomically(path, QByteArrayView("new"));
        QCOMPARE(readAll(path), QByteArray("new"));
        QCOMPARE(readAll(victim), QByteArray("untouched"));
    }

    void failureNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing-folder/out.json"));
        try {
            writeFileAtomically(path, QByteArrayView("x"));
            QFAIL("the write reported success");
        } catch (const StoreException &e) {
            // The path is expected in the platform's own notation, with backslashes on Windows.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }
};

HALVO_TEST(AtomicFileTest)
#include "AtomicFileTest.moc"
