/*
 * Checks that text held to a limit counted in UTF-16 units keeps no half of a surrogate pair,
 * whether it is put in at the cursor, set from code or shortened for display. Each check is a pair
 * of slots: the one ending in _data fills a table, the other reads one row, runs the helper under
 * test and compares the result. The tables share one two-unit character, placed before, on and
 * after the cut.
 */
#include "design/TextLimit.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace halvo;

namespace {

// Outside the basic plane, so QString stores it as two units: it adds 2 to size() and uses up 2 of
// a limit.
const QString grin = QStringLiteral("\U0001F600");

// A high surrogate needs a low one right after it, and a low one needs a high one right before.
// The index is tested first, so at() stays in range at both ends; empty text gives false.
bool hasHalfCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return true;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace

class TextLimitTest : public QObject {
    Q_OBJECT
private slots:
    // Typing and pasting into a limited single-line field and a limited
    // multi-line field: what goes over the limit is dropped from what was just
    // put in, and a character of two units is kept or dropped whole.
    void typingStopsAtWholeCharacters_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("after");
        for (const bool multiLine : {false, true}) {
            const QByteArray kind = multiLine ? "multi-line: " : "single line: ";
            // 29 letters and 2 units make 31. One unit would still fit under 30, but that is half
            // the character, so all of it goes.
            QTest::newRow((kind + "emoji one unit over the limit is dropped whole").constData())
                << multiLine << QString(29, u'a') << 29 << grin << 30 << QString(29, u'a');
            QTest::newRow((kind + "emoji that fits is kept").constData())
                << multiLine << QString(28, u'a') << 28 << grin << 30 << QString(28, u'a') + grin;
            QTest::newRow((kind + "paste cut before an emoji").constData())
                << multiLine << QString() << 0 << QStringLiteral("abc") + grin + QStringLiteral("def") << 4
                << QStringLiteral("abc");
            // 4 and 4 units are 2 over the limit of 6. They come off the end of the paste, not off
            // the end of the text, so "cd" stays.
            QTest::newRow((kind + "paste in the middle keeps the text after it").constData())
                << multiLine << QStringLiteral("abcd") << 2 << grin + grin << 6 << QStringLiteral("ab") + grin + QStringLiteral("cd");
            // 7 units against 6: dropping just one would split the emoji, so both its units go and
            // the result is 5 long.
            QTest::newRow((kind + "paste in the middle cut inside an emoji").constData())
                << multiLine << QStringLiteral("abcd") << 2 << QStringLiteral("x") + grin << 6 << QStringLiteral("abxcd");
            QTest::newRow((kind + "plain letters are cut at the limit").constData())
                << multiLine << QString() << 0 << QStringLiteral("abcdefgh") << 5 << QStringLiteral("abcde");
        }
    }
    void typingStopsAtWholeCharacters()
    {
        QFETCH(bool, multiLine);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(int, limit);
        QFETCH(QString, after);
        QString result;
        if (multiLine) {
            QPlainTextEdit field;
            field.setPlainText(before);
            // textCursor() gives a copy, so the moved cursor has to be set back. Both steps come
            // before the connection, so that dropExcess first runs for the insert.
            QTextCursor at = field.textCursor();
            at.setPosition(cursor);
            field.setTextCursor(at);
            QObject::connect(&field, &QPlainTextEdit::textChanged, &field, [&field, limit] { dropExcess(&field, limit); });
            field.insertPlainText(typed);
            result = field.toPlainText();
        } else {
            QLineEdit field(before);
            limitLength(&field, limit);
            QCOMPARE(lengthLimit(&field), limit);
            field.setCursorPosition(cursor);
            field.insert(typed);
            result = field.text();
        }
        QVERIFY2(!hasHalfCharacter(result), qPrintable(result));
        QCOMPARE(result, after);
    }

    void textSetFromCodeKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fits") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("cut between letters") << QStringLiteral("abcd") << 3 << QStringLiteral("abc");
        QTest::newRow("cut inside an emoji") << QStringLiteral("ab") + grin << 3 << QStringLiteral("ab");
        QTest::newRow("cut after an emoji") << grin + QStringLiteral("ab") << 3 << grin + QStringLiteral("a");
    }
    void textSetFromCodeKeepsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        QCOMPARE(leftWhole(text, limit), kept);
        // The limit arrives after the text here and before it below; both orders have to give what
        // leftWhole gives.
        QLineEdit before(text);
        limitLength(&before, limit);
        QCOMPARE(before.text(), kept);
        QLineEdit after;
        limitLength(&after, limit);
        after.setText(text);
        QCOMPARE(after.text(), kept);
    }

    void shownTextIsCutWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString dots(QChar(0x2026));
        QTest::newRow("fits") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("too long") << QStringLiteral("abcd") << 3 << QStringLiteral("ab") + dots;
        // The ellipsis takes one of the 3 units, which leaves 2: the letter and half an emoji. The
        // half is dropped, so the result is only 2 long.
        QTest::newRow("the cut falls inside an emoji") << QStringLiteral("a") + grin + QStringLiteral("b") << 3
                                                       << QStringLiteral("a") + dots;
        QTest::newRow("an emoji before the cut stays") << grin + QStringLiteral("abc") << 4 << grin + QStringLiteral("a") + dots;
    }
    void shownTextIsCutWithAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        const QString cut = shownCut(text, limit);
        QCOMPARE(cut, shown);
        QVERIFY(cut.size() <= limit);
        QVERIFY2(!hasHalfCharacter(cut), qPrintable(cut));
    }
};

HALVO_TEST(TextLimitTest)
#include "TextLimitTest.moc"
