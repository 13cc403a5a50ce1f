// The pure rules of the composer: when Send is enabled, the message a send
// makes of draft, files and tools, the draft left after a send, and sizes.
#include "application/rules/ComposerRules.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QLocale>
#include <QTest>

using namespace halvo;

// Lets these types be columns of a test table and be fetched from it. The macro has to stand
// outside any namespace, hence the full names.
Q_DECLARE_METATYPE(halvo::ComposerLocks)
Q_DECLARE_METATYPE(halvo::ChatAttachment)

namespace {

// The path differs from the name by its folder, so the expected texts show that the path is what
// gets used.
ChatAttachment file(const QString &name)
{
    return {QStringLiteral("uploads/") + name, name, 10};
}

} // namespace

class ComposerRulesTest : public test::EnglishTest {
    Q_OBJECT
private slots:
    void canSend_data()
    {
        QTest::addColumn<ComposerLocks>("locks");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("tools");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("enabled");
        // No lock is set by default. Each of the others sets exactly one, so a failing row points
        // to the lock at fault.
        const ComposerLocks free;
        ComposerLocks pending;
        pending.hasPending = true;
        ComposerLocks paused;
        paused.paused = true;
        ComposerLocks sending;
        sending.sending = true;
        ComposerLocks preparing;
        preparing.preparing = true;
        ComposerLocks context;
        context.contextBusy = true;
        ComposerLocks attaching;
        attaching.attaching = true;
        QTest::newRow("text") << free << "Hi" << 0 << 0 << true;
        QTest::newRow("blank") << free << "   \n" << 0 << 0 << false;
        // One tool or one file is enough to send without words; the counts stand in for text.
        QTest::newRow("blank with a tool") << free << "" << 1 << 0 << true;
        QTest::newRow("blank with a file") << free << "" << 0 << 1 << true;
        QTest::newRow("pending, words") << pending << "Hi" << 0 << 0 << false;
        // A waiting answer holds back words but not commands, and the blank before the slash does
        // not matter.
        QTest::newRow("pending, command") << pending << " /memory" << 0 << 0 << true;
        // Pausing is stricter than a waiting answer: it stops commands as well, and so does a send
        // in progress.
        QTest::newRow("paused, command") << paused << "/help" << 0 << 0 << false;
        QTest::newRow("paused, words") << paused << "Hi" << 0 << 0 << false;
        QTest::newRow("sending") << sending << "/help" << 0 << 0 << false;
        QTest::newRow("preparing") << preparing << "Hi" << 0 << 0 << false;
        QTest::newRow("context change") << context << "Hi" << 0 << 0 << false;
        QTest::newRow("uploading") << attaching << "Hi" << 0 << 0 << false;
    }
    void canSend()
    {
        QFETCH(ComposerLocks, locks);
        QFETCH(QString, draft);
        QFETCH(int, tools);
        QFETCH(int, attachments);
        QFETCH(bool, enabled);
        QCOMPARE(halvo::canSend(locks, draft, tools, attachments), enabled);
    }

    void outgoingMessage_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QList<ChatAttachment>>("attached");
        QTest::addColumn<bool>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("files");
        // The ending is compared without regard to case. A picture is listed twice, once among the
        // pictures and once among all files.
        QTest::newRow("blank, one picture")
            << "  " << QList<ChatAttachment>{file("cat.JPG")} << false << "Please look at the attached pictures."
            << QStringList{"uploads/cat.JPG"} << QStringList{"uploads/cat.JPG"};
        // Documents are named in the text by their paths, with wording for one or for several, and
        // the list of pictures stays empty.
        QTest::newRow("blank, two documents")
            << "" << QList<ChatAttachment>{file("a.pdf"), file("b.txt")} << false
            << "I uploaded these files: uploads/a.pdf, uploads/b.txt" << QStringList{}
            << QStringList{"uploads/a.pdf", "uploads/b.txt"};
        QTest::newRow("words, one document")
            << "Read this" << QList<ChatAttachment>{file("a.pdf")} << false
            << "Read this\nI uploaded this file: uploads/a.pdf" << QStringList{} << QStringList{"uploads/a.pdf"};
        // Each kind adds its own line, the pictures first. Only the document is named in the text,
        // while the list of files holds both.
        QTest::newRow("picture and document")
            << "" << QList<ChatAttachment>{file("p.webp"), file("a.csv")} << false
            << "Please look at the attached pictures.\nI uploaded this file: uploads/a.csv"
            << QStringList{"uploads/p.webp"} << QStringList{"uploads/p.webp", "uploads/a.csv"};
        QTest::newRow("blank, a tool") << "" << QList<ChatAttachment>{} << true << "Let's go." << QStringList{}
                                       << QStringList{};
        QTest::newRow("words kept as typed inside")
            << "  Line one\n\n  line two  " << QList<ChatAttachment>{} << true << "Line one\n\n  line two"
            << QStringList{} << QStringList{};
        QTest::newRow("gif is a document") << "" << QList<ChatAttachment>{file("x.gif")} << false
                                           << "I uploaded this file: uploads/x.gif" << QStringList{}
                                           << QStringList{"uploads/x.gif"};
    }
    void outgoingMessage()
    {
        QFETCH(QString, draft);
        QFETCH(QList<ChatAttachment>, attached);
        QFETCH(bool, tool);
        QFETCH(QString, text);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, files);
        const OutgoingMessage out = halvo::outgoingMessage(draft, attached, tool);
        QCOMPARE(out.text, text);
        // The field attachments holds the pictures only, whereas files holds everything that was
        // attached.
        QCOMPARE(out.attachments, pictures);
        QCOMPARE(out.files, files);
    }

    void germanStandIns()
    {
        applyAppLocale(QLocale(QStringLiteral("de")));
        QCOMPARE(halvo::outgoingMessage({}, {}, true).text, QStringLiteral("Leg los."));
        QCOMPARE(halvo::outgoingMessage({}, {file("a.pdf"), file("b.pdf")}, false).text,
                 QStringLiteral("Ich habe diese Dateien hochgeladen: uploads/a.pdf, uploads/b.pdf"));
    }

    // The draft after a send: what was sent leaves, what was typed meanwhile stays.
    void draftAfterSend_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("left");
        QTest::newRow("unchanged") << "Hello" << "Hello" << "";
        // The sent text is taken off the front, and so is the blank or line break that followed
        // it.
        QTest::newRow("typed after") << "Hello and more" << "Hello" << "and more";
        QTest::newRow("new line after") << "Hello\nNext question" << "Hello" << "Next question";
        // The sent text may also be the end of the draft. What was typed before it stays as it is,
        // including its last blank.
        QTest::newRow("typed before") << "Also: Hello" << "Hello" << "Also: ";
        QTest::newRow("replaced by the user") << "Something new" << "Hello" << "Something new";
        // The sent text no longer occurs in the draft as a whole, so nothing is removed and the
        // user's edit survives.
        QTest::newRow("edited inside") << "Helo" << "Hello" << "Helo";
        QTest::newRow("cleared by the user") << "" << "Hello" << "";
        QTest::newRow("blank left") << "Hello  \n" << "Hello" << "";
        // An empty sent text has nothing to take away, so words typed in the meantime are kept.
        QTest::newRow("blank draft sent") << "Later" << "" << "Later";
    }
    void draftAfterSend()
    {
        QFETCH(QString, current);
        QFETCH(QString, sent);
        QFETCH(QString, left);
        QCOMPARE(halvo::draftAfterSend(current, sent), left);
    }

    void textSizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("inlinePx");
        QTest::addColumn<double>("fullScreenPx");
        // The base is 16 pixels inline and 17 in full screen, each times the scale: 16 × 0.875 =
        // 14 and 17 × 0.875 = 14.875.
        QTest::newRow("small") << 0.875 << 14.0 << 14.875;
        QTest::newRow("medium") << 0.9375 << 15.0 << 15.9375;
        QTest::newRow("default") << 1.0 << 16.0 << 17.0;
        QTest::newRow("large") << 1.125 << 18.0 << 19.125;
    }
    void textSizes()
    {
        QFETCH(double, scale);
        QFETCH(double, inlinePx);
        QFETCH(double, fullScreenPx);
        QCOMPARE(inlineComposerTextSize(scale).pixels, inlinePx);
        // The line height is a factor of its own for each composer and stays the same at every
        // scale.
        QCOMPARE(inlineComposerTextSize(scale).lineHeight, 1.35);
        QCOMPARE(fullScreenComposerTextSize(scale).pixels, fullScreenPx);
        QCOMPARE(fullScreenComposerTextSize(scale).lineHeight, 1.4);
    }
};

HALVO_TEST(ComposerRulesTest)
#include "ComposerRulesTest.moc"
