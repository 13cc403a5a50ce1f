/*
 * Drives the sheet that shows a prepared text for editing and hands back either the trimmed text
 * or nullopt. The tests open it through OpenSheet, which keeps the asynchronous result, then press
 * its buttons and watch its state. Covered are the length limit, an optional save step that can
 * hold the sheet open, discarding, literal display of markup, and the sheet's own refine button.
 * That last path talks to a fake service and stacks a second sheet on the first.
 */
#include "design/Overlay.h"
#include "design/PromptDraftSheet.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTest>

#include <stdexcept>

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;

namespace {

// The ways the accept callback can behave. With none, onAccept stays unset and the sheet closes
// without a save step; answersFalse and throws are both failures and must leave the sheet in the
// same state.
enum class SaveAction { none, answersTrue, answersFalse, throws };

// Opens a sheet over `w` and keeps what it closes with. The outcome is shared
// with the waiting task, which may finish after the test has ended.
struct OpenSheet {
    // closed is kept apart from result because a discarded sheet also yields nullopt; without the
    // flag it would look the same as one that is still open.
    struct Outcome {
        bool closed = false;
        std::optional<QString> result;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    PromptDraftSheet *sheet = nullptr;

    OpenSheet(PromptWindow &w, const QString &content, int maxLength, PromptDraftOptions options = {})
    {
        PromptDraftSheet::open(&w.window, content, maxLength, std::move(options))
            .then([outcome = outcome](const std::optional<QString> &value) {
                outcome->result = value;
                outcome->closed = true;
            });
        // Looked up right after the call, so open must have put the sheet into the window before
        // it first suspends. The pointer serves while the sheet is open; once closed() is true the
        // tests read just the outcome.
        sheet = w.sheet();
    }
    bool closed() const { return outcome->closed; }
    std::optional<QString> result() const { return outcome->result; }
    QPlainTextEdit *field() const { return sheet->findChild<QPlainTextEdit *>(QStringLiteral("prepared-prompt")); }
    QAbstractButton *acceptButton() const { return button(sheet, QStringLiteral("prepared-prompt-accept")); }
    QAbstractButton *discardButton() const { return button(sheet, QStringLiteral("prepared-prompt-discard")); }
};

} // namespace

// The macro specialises a template from the global namespace, so it has to stand outside the
// unnamed namespace above.
Q_DECLARE_METATYPE(SaveAction)

class PromptDraftSheetTest : public EnglishTest {
    Q_OBJECT
private slots:
    void acceptFollowsTheText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("typed"); // typed at the end; "\b" is Backspace
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("acceptEnabled");
        QTest::newRow("fits") << "Buy milk" << 10 << "" << "Buy milk" << true;
        QTest::newRow("only spaces") << "   \n " << 10 << "" << "   \n " << false;
        QTest::newRow("longer draft is shown whole, not accepted") << "abcdefgh" << 5 << "" << "abcdefgh" << false;
        // Three characters against a limit of 5: d and e still fit, f and g are refused, which
        // leaves abcde.
        QTest::newRow("typing stops at the limit") << "abc" << 5 << "defg" << "abcde" << true;
        // Eight characters against a limit of 5: x is refused, but nothing is cut off either, so
        // accept stays disabled.
        QTest::newRow("a longer draft never grows") << "abcdefgh" << 5 << "x" << "abcdefgh" << false;
        // Six characters are one too many. A single Backspace brings the length to 5, and a length
        // equal to the limit is acceptable. The row also relies on the cursor starting at the end,
        // since Backspace elsewhere would not leave abcde.
        QTest::newRow("shortened to the limit") << "abcdef" << 5 << "\b" << "abcde" << true;
    }
    void acceptFollowsTheText()
    {
        QFETCH(QString, content);
        QFETCH(int, maxLength);
        QFETCH(QString, typed);
        QFETCH(QString, expectedText);
        QFETCH(bool, acceptEnabled);
        PromptWindow w(std::nullopt);
        w.show();
        OpenSheet open(w, content, maxLength);
        QVERIFY(open.sheet);
        for (QChar c : typed) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(open.field(), Qt::Key_Backspace);
            else
                QTest::keyClicks(open.field(), QString(c));
        }
        QCOMPARE(open.sheet->text(), expectedText);
        QCOMPARE(open.acceptButton()->isEnabled(), acceptEnabled);
        // click() does nothing on a disabled button, so in the refused rows this press must have
        // no effect.
        open.acceptButton()->click();
        if (acceptEnabled) {
            QTRY_VERIFY(open.closed());
            QCOMPARE(open.result(), std::optional(expectedText.trimmed()));
        } else {
            // Lets pending events run first, so that a close queued by the click would show up in
            // the check.
            QCoreApplication::processEvents();
            QVERIFY(!open.closed());
        }
    }

    void closesWithTheSavedText_data()
    {
        QTest::addColumn<SaveAction>("save");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no save action") << SaveAction::none << true;
        QTest::newRow("save succeeds") << SaveAction::answersTrue << true;
        QTest::newRow("save fails") << SaveAction::answersFalse << false;
        QTest::newRow("save throws") << SaveAction::throws << false;
    }
    void closesWithTheSavedText()
    {
        QFETCH(SaveAction, save);
        QFETCH(bool, closes);
        PromptWindow w(std::nullopt);
        w.show();
        QStringList saved;
        PromptDraftOptions options;
        options.title = QStringLiteral("Edit memory");
        options.acceptLabel = QStringLiteral("Save");
        if (save != SaveAction::none) {
            // The captures belong to the closure, not to the coroutine frame. As save is read
            // again after the sleep, the sheet has to keep its copy of the callback until the save
            // has ended.
            options.onAccept = [&saved, save](QString text) -> QCoro::Task<bool> {
                saved << text;
                // Keeps the save pending after click() has returned, which gives the checks of the
                // locked sheet below a state to look at.
                co_await QCoro::sleepFor(20ms);
                if (save == SaveAction::throws)
                    throw std::runtime_error("disk full");
                co_return save == SaveAction::answersTrue;
            };
        }
        OpenSheet open(w, QStringLiteral("  Mia likes green tea.\n"), 800, options);
        QVERIFY(open.sheet);
        QCOMPARE(open.acceptButton()->text(), QStringLiteral("Save"));

        open.acceptButton()->click();
        if (save != SaveAction::none) {
            // While the save runs nothing else may close or change the sheet.
            QVERIFY(open.sheet->isSaving());
            QCOMPARE(open.acceptButton()->text(), QStringLiteral("Saving …"));
            QVERIFY(!open.acceptButton()->isEnabled());
            QVERIFY(!open.discardButton()->isEnabled());
            QVERIFY(!open.field()->isEnabled());
            QTest::keyClick(open.sheet, Qt::Key_Escape);
            QVERIFY(!open.closed());
        }
        if (closes) {
            QTRY_VERIFY(open.closed());
            QCOMPARE(open.result(), std::optional<QString>(QStringLiteral("Mia likes green tea.")));
        } else {
            // A false answer and an exception end alike: the sheet unlocks, stays open and still
            // holds the text with its outer whitespace, so saving can be tried again.
            QTRY_VERIFY(!open.sheet->isSaving());
            QVERIFY(!open.closed());
            QCOMPARE(open.sheet->text(), QStringLiteral("  Mia likes green tea.\n"));
            QCOMPARE(open.acceptButton()->text(), QStringLiteral("Save"));
            QVERIFY(open.acceptButton()->isEnabled());
            QVERIFY(open.discardButton()->isEnabled());
        }
        // One entry means the callback ran once. It received the trimmed text, the same value the
        // sheet closes with on success.
        if (save != SaveAction::none)
            QCOMPARE(saved, QStringList{QStringLiteral("Mia likes green tea.")});
    }

    void discardClosesWithoutResult()
    {
        PromptWindow w(std::nullopt);
        w.show();
        OpenSheet open(w, QStringLiteral("Draft"), 100);
        QCOMPARE(open.discardButton()->text(), QStringLiteral("Discard"));
        open.discardButton()->click();
        QTRY_VERIFY(open.closed());
        QCOMPARE(open.result(), std::nullopt);
    }

    void showsUntrustedTextAsPlainText()
    {
        applyAppLocale(QLocale(QStringLiteral("de")));
        PromptWindow w(std::nullopt);
        w.show();
        PromptDraftOptions options;
        options.original = QStringLiteral("<b>bold</b> & <a href=\"x\">link</a>");
        OpenSheet open(w, QStringLiteral("<i>not italic</i>"), 100, options);
        QCOMPARE(open.sheet->text(), QStringLiteral("<i>not italic</i>"));
        QCOMPARE(open.acceptButton()->text(), QStringLiteral("Übernehmen"));
        auto *toggle = button(open.sheet, QStringLiteral("prepared-prompt-original"));
        QCOMPARE(toggle->text(), QStringLiteral("Ursprünglicher Text"));
        auto *original = open.sheet->findChild<QLabel *>(QStringLiteral("prepared-prompt-original-text"));
        // isVisible() also depends on the parents being shown, which is why the window is shown
        // first; the change after the click is then due to the toggle alone.
        QVERIFY(!original->isVisible());
        toggle->click();
        QVERIFY(original->isVisible());
        // text() returns the source string whichever way a QLabel renders it, so comparing the
        // text would not notice interpreted markup. The default format, Qt::AutoText, would detect
        // the tags and render them.
        QCOMPARE(original->textFormat(), Qt::PlainText);
        QCOMPARE(original->text(), *options.original);
    }

    void ownRefineButtonBlocksAccepting()
    {
        FakeAgentService service;
        FakeAgentService::Reply reply = suggestionReply(QStringLiteral("Mia prefers green tea in the morning."));
        // Holds the reply back so that the refining state can be checked while the request is
        // still under way.
        reply.headDelayMs = 100;
        service.on(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"), reply);
        PromptWindow w(signedInWorkspace(service.origin(), QStringLiteral("token")));
        w.show();
        PromptDraftOptions options;
        options.preparePurpose = QStringLiteral("memory");
        options.agentId = QStringLiteral("agent-3");
        OpenSheet open(w, QStringLiteral("mia tea morning"), 800, options);

        button(open.sheet, QStringLiteral("prepare-prompt"))->click();
        QVERIFY(open.sheet->isRefining());
        QVERIFY(!open.acceptButton()->isEnabled());

        // The suggestion comes in a second sheet over the first.
        PromptDraftSheet *inner = nullptr;
        // Polls until the window has a draft sheet other than the outer one and stores it in inner
        // on the way; each failed attempt assigns nullptr again.
        QTRY_VERIFY((inner = [&]() -> PromptDraftSheet * {
            for (auto *sheet : w.window.findChildren<PromptDraftSheet *>()) {
                if (sheet != open.sheet)
                    return sheet;
            }
            return nullptr;
        }()));
        button(inner, QStringLiteral("prepared-prompt-accept"))->click();
        QTRY_VERIFY(!open.sheet->isRefining());
        // Accepting the inner sheet replaces the outer sheet's text but does not close the outer
        // one, which still waits for its own accept.
        QCOMPARE(open.sheet->text(), QStringLiteral("Mia prefers green tea in the morning."));
        QVERIFY(open.acceptButton()->isEnabled());
        // Compared byte for byte, so key order and compact spacing count too. The purpose and
        // agent come from the options, the limit of 800 from the call that opened the sheet.
        QCOMPARE(service.requests().at(0).body,
                 QByteArray(R"({"text":"mia tea morning","purpose":"memory","maxLength":800,"agentId":"agent-3"})"));
        QVERIFY(!open.closed());
    }
};

HALVO_TEST(PromptDraftSheetTest)
#include "PromptDraftSheetTest.moc"
