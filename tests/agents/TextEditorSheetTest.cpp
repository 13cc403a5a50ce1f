/*
 * Drives the text editor sheet as a user would, by keys and taps, and checks what reaches the save
 * action. The action is a recorder that shares a Saves object with the test, so the test can read
 * the texts handed over and switch refusal on or off between two taps. Saving runs as a coroutine,
 * which is why its effects are waited for with QTRY_VERIFY and not compared at once.
 */
#include "agents/AgentsTestSupport.h"
#include "design/ThemedLabel.h"
#include "design/TextEditorSheet.h"
#include "support/TestRegistry.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

struct Saves {
    QStringList texts;
    bool fail = false;
};

// The text is noted before the refusal, so failed attempts count in `texts` as well. Since the
// lambda is a coroutine, the exception reaches the sheet through the task it awaits.
TextSaveAction recordingSave(std::shared_ptr<Saves> saves)
{
    return [saves](QString text) -> QCoro::Task<void> {
        saves->texts << text;
        if (saves->fail)
            throw std::runtime_error("refused");
        co_return;
    };
}

} // namespace

class TextEditorSheetTest : public QObject {
    Q_OBJECT
private slots:
    void minimumLength_data()
    {
        QTest::addColumn<int>("minLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("savable");
        QTest::newRow("spaces with a minimum of 1") << 1 << "   " << false;
        QTest::newRow("empty with no minimum") << 0 << "" << true;
        // Eleven characters are typed, but seven are left after trimming, one short of the
        // minimum.
        QTest::newRow("seven of eight") << 8 << "  1234567  " << false;
        QTest::newRow("eight of eight") << 8 << " 12345678 " << true;
    }
    // The minimum counts after trimming; the save button follows the text.
    void minimumLength()
    {
        QFETCH(int, minLength);
        QFETCH(QString, typed);
        QFETCH(bool, savable);
        ScreenFixture s;
        s.open("/chats/new", s.account());
        auto saves = std::make_shared<Saves>();
        TextEditOptions options;
        options.minLength = minLength;
        auto closed = start(editText(s.page(), QStringLiteral("start"), 4000, recordingSave(saves), "Title", options));
        auto *field = s.find<QPlainTextEdit>("edit-text-field");
        QVERIFY(field);
        // The sheet opens with "start" in the field; left there, its five letters would satisfy
        // the minimum of 1 by themselves.
        field->clear();
        QTest::keyClicks(field, typed);
        QCOMPARE(s.find<QPushButton>("edit-text-save")->isEnabled(), savable);
    }

    // Saving hands over the trimmed text and closes the sheet; a failed save
    // keeps it open with the text; dismissing it saves nothing.
    void savingAndDismissing()
    {
        ScreenFixture s("en");
        s.open("/chats/new", s.account());
        auto saves = std::make_shared<Saves>();
        saves->fail = true;
        auto closed = start(editText(s.page(), QStringLiteral("Ada"), 80, recordingSave(saves), "Change name",
                                     {std::nullopt, 1, std::nullopt}));
        auto *field = s.find<QPlainTextEdit>("edit-text-field");
        QTest::keyClicks(field, "  ");
        // The counter takes the text as typed, "Ada" and two spaces, although the save gets only
        // the trimmed three letters.
        QCOMPARE(s.find<ThemedLabel>("edit-text-counter")->text(), QStringLiteral("5/80"));
        QVERIFY(s.tap("edit-text-save"));
        // The button comes back once the refusal has been handled, so this wait comes before the
        // checks on the message and the sheet.
        QTRY_VERIFY(s.find<QPushButton>("edit-text-save")->isEnabled());
        QCOMPARE(saves->texts, QStringList{"Ada"});
        QCOMPARE(s.messageBarText(), QStringLiteral("That didn't work. Your change was not saved. Please try again."));
        QVERIFY(!closed->done);
        QCOMPARE(field->toPlainText(), QStringLiteral("Ada  "));

        saves->fail = false;
        QVERIFY(s.tap("edit-text-save"));
        QTRY_VERIFY(closed->done);
        // The refused attempt and the one that went through.
        QCOMPARE(saves->texts.size(), 2);
        // The next sheet uses the same object names, so the old field has to be gone before
        // another is looked up.
        QTRY_VERIFY(!s.find("edit-text-field"));

        auto dismissed = start(editText(s.page(), QStringLiteral("Ada"), 80, recordingSave(saves), "Change name"));
        QTRY_VERIFY(s.find("edit-text-field"));
        QTest::keyClick(s.find("edit-text-field"), Qt::Key_Escape);
        QTRY_VERIFY(dismissed->done);
        // Still two: Escape ended the editing without a call to the save action.
        QCOMPARE(saves->texts.size(), 2);
    }

    // New typing stops at the limit.
    void typingStopsAtTheLimit()
    {
        ScreenFixture s;
        s.open("/chats/new", s.account());
        auto closed = start(editText(s.page(), QString(), 10, recordingSave(std::make_shared<Saves>()), "Name"));
        auto *field = s.find<QPlainTextEdit>("edit-text-field");
        // Fifteen letters against a limit of ten: a to j stay, k to o are dropped.
        QTest::keyClicks(field, "abcdefghijklmno");
        QCOMPARE(field->toPlainText(), QStringLiteral("abcdefghij"));
    }
};

HALVO_TEST(TextEditorSheetTest)
#include "TextEditorSheetTest.moc"
