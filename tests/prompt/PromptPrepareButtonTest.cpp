/*
 * Follows a refine button from the click to the changed field. The button sends the field's text
 * to a fake service, offers the suggestion in a draft sheet, and on accept writes it back and
 * shows Undo. Two callbacks tell the caller when to lock and when the button has changed the text;
 * the tests count both. A run must report busy true and then false however it ends, and a failed,
 * discarded or outdated suggestion must leave the field as the user left it.
 */
#include "design/PromptDraftSheet.h"
#include "design/PromptPrepareButton.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/FakeAgentService.h"
#include "support/TestRegistry.h"

#include "PromptTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

const QString preparePath = QStringLiteral("/v1/prompts/prepare");

// A chat-composer-like field with its refine button, on the fake service.
struct ButtonFixture {
    // Must be declared before w: members are initialised in declaration order, and w is built from
    // service.origin(). Destruction runs the other way, so the service outlives the window that
    // talks to it.
    FakeAgentService service;
    PromptWindow w;
    QPlainTextEdit *field;
    PromptPrepareButton *prepare;
    QList<bool> busyReports;
    int changes = 0;

    explicit ButtonFixture(std::optional<QString> token = QStringLiteral("token"), bool enabled = true)
        : w(signedInWorkspace(service.origin(), std::move(token)))
    {
        field = new QPlainTextEdit(&w.window);
        field->setObjectName(QStringLiteral("composer"));
        w.column->addWidget(field);
        // The limit of 1500 is what the oversized suggestion in failuresKeepTheDraft is measured
        // against. Both callbacks capture this, so a fixture must stay where it was built and not
        // be copied or moved.
        prepare = new PromptPrepareButton(
            field, 1500, QStringLiteral("message"), QStringLiteral("agent-1"), enabled,
            [this](bool busy) { busyReports << busy; }, [this] { ++changes; }, &w.window);
        w.column->addWidget(prepare);
        w.show();
    }

    QAbstractButton *refineButton() const { return button(&w.window, QStringLiteral("prepare-prompt")); }
    QAbstractButton *undoButton() const { return button(prepare, QStringLiteral("prepare-prompt-undo")); }

    // Types `draft`, taps refine and waits for the suggestion sheet.
    PromptDraftSheet *openSheet(const QString &draft)
    {
        field->setPlainText(draft);
        refineButton()->click();
        // A timeout gives nullptr instead of failing here, because QVERIFY would leave just this
        // helper and not the test. Callers therefore have to check the result.
        if (!QTest::qWaitFor([this] { return w.sheet() != nullptr; }, 5000))
            return nullptr;
        return w.sheet();
    }
};

} // namespace

class PromptPrepareButtonTest : public EnglishTest {
    Q_OBJECT
private slots:
    void refineNeedsTextAndPermission_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << QString() << true << false;
        QTest::newRow("only spaces and line breaks") << QStringLiteral("  \n  ") << true << false;
        QTest::newRow("text") << QStringLiteral(" hi ") << true << true;
        // Permission is a condition of its own: the text would do, but a caller that passes
        // enabled as false keeps the button off.
        QTest::newRow("text, but the caller is locked") << QStringLiteral("hi") << false << false;
    }
    void refineNeedsTextAndPermission()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(bool, expected);
        ButtonFixture f(QStringLiteral("token"), enabled);
        f.field->setPlainText(text);
        QCOMPARE(f.refineButton()->isEnabled(), expected);
        QCOMPARE(f.refineButton()->toolTip(), QStringLiteral("Refine prompt"));
        // A disabled button does not refine when asked anyway.
        f.refineButton()->click();
        if (expected) {
            // No reply is registered for the path in this test, so the checks stop at the one
            // request and the busy pair. The extra parentheses keep the macro from splitting the
            // list at its comma.
            QTRY_COMPARE(f.busyReports, (QList<bool>{true, false}));
            QCOMPARE(f.service.requests().size(), 1);
        } else {
            QCoreApplication::processEvents();
            QVERIFY(f.busyReports.isEmpty());
            QVERIFY(f.service.requests().isEmpty());
        }
    }

    void appliedSuggestionCanBeUndone()
    {
        ButtonFixture f;
        FakeAgentService::Reply reply = suggestionReply(QStringLiteral("  Write Mia a short thank-you note. "));
        // Delays the reply so that the busy report, the disabled button and its changed tooltip
        // can be checked before the sheet appears.
        reply.headDelayMs = 50;
        f.service.on(QStringLiteral("POST"), preparePath, reply);

        f.field->setPlainText(QStringLiteral("thank mia"));
        f.refineButton()->click();
        QCOMPARE(f.busyReports, QList<bool>{true});
        QVERIFY(!f.refineButton()->isEnabled());
        QCOMPARE(f.refineButton()->toolTip(), QStringLiteral("Refining …"));

        QTRY_VERIFY(f.w.sheet());
        PromptDraftSheet *sheet = f.w.sheet();
        // Offered exactly as it came, with the draft it replaces folded away.
        QCOMPARE(sheet->text(), QStringLiteral("  Write Mia a short thank-you note. "));
        auto *original = sheet->findChild<QLabel *>(QStringLiteral("prepared-prompt-original-text"));
        QVERIFY(original && !original->isVisible());
        QCOMPARE(original->text(), QStringLiteral("thank mia"));
        // The request is over, but the caller stays locked while the sheet is open.
        QVERIFY(!f.prepare->isBusy());
        QCOMPARE(f.busyReports, QList<bool>{true});

        button(sheet, QStringLiteral("prepared-prompt-accept"))->click();
        QTRY_COMPARE(f.busyReports, (QList<bool>{true, false}));
        // The spaces around the suggestion were still there in the sheet; they are dropped on
        // accept, and the cursor goes to the end of the new text.
        QCOMPARE(f.field->toPlainText(), QStringLiteral("Write Mia a short thank-you note."));
        QCOMPARE(f.field->textCursor().position(), int(f.field->toPlainText().size()));
        QCOMPARE(f.changes, 1);
        QVERIFY(f.undoButton()->isVisible());
        QCOMPARE(f.undoButton()->toolTip(), QStringLiteral("Undo"));

        // Any edit makes the applied text the user's own; taking it back restores Undo.
        f.field->moveCursor(QTextCursor::End);
        QTest::keyClick(f.field, Qt::Key_X);
        QVERIFY(!f.undoButton()->isVisible());
        QTest::keyClick(f.field, Qt::Key_Backspace);
        // Undo depends on whether the field still equals the applied text, not on whether it was
        // edited: x hides the button, and removing x makes the texts equal again.
        QVERIFY(f.undoButton()->isVisible());

        f.undoButton()->click();
        QCOMPARE(f.field->toPlainText(), QStringLiteral("thank mia"));
        QCOMPARE(f.field->textCursor().position(), 9);
        // One change for applying and one for undoing. The x and the Backspace in between are the
        // user's own edits and are not reported through this callback.
        QCOMPARE(f.changes, 2);
        QVERIFY(!f.undoButton()->isVisible());
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.w.messageBar(), QString());
    }

    void editWhileTheSheetIsOpenIsNeverOverwritten()
    {
        ButtonFixture f;
        f.service.on(QStringLiteral("POST"), preparePath, suggestionReply(QStringLiteral("Polished draft")));
        PromptDraftSheet *sheet = f.openSheet(QStringLiteral("rough draft"));
        QVERIFY(sheet);

        // The field now differs from the draft the suggestion was made for. Accepting must notice
        // this, or the added thought would be lost.
        f.field->setPlainText(QStringLiteral("rough draft, and one more thought"));
        button(sheet, QStringLiteral("prepared-prompt-accept"))->click();

        QTRY_COMPARE(f.busyReports, (QList<bool>{true, false}));
        QCOMPARE(f.field->toPlainText(), QStringLiteral("rough draft, and one more thought"));
        // Nothing was applied, so there is neither a change to report nor anything to undo; the
        // message bar explains why accepting had no effect.
        QCOMPARE(f.changes, 0);
        QVERIFY(!f.undoButton()->isVisible());
        QCOMPARE(f.w.messageBar(),
                 QStringLiteral("Your text has changed in the meantime. Refine the current draft again."));
    }

    void discardedSheetChangesNothing()
    {
        ButtonFixture f;
        f.service.on(QStringLiteral("POST"), preparePath, suggestionReply(QStringLiteral("Polished draft")));
        PromptDraftSheet *sheet = f.openSheet(QStringLiteral("rough draft"));
        QVERIFY(sheet);
        button(sheet, QStringLiteral("prepared-prompt-discard"))->click();

        // Discarding is a normal end of the run: the caller is unlocked as after an accept, but
        // the message bar stays empty.
        QTRY_COMPARE(f.busyReports, (QList<bool>{true, false}));
        QCOMPARE(f.field->toPlainText(), QStringLiteral("rough draft"));
        QCOMPARE(f.changes, 0);
        QVERIFY(!f.undoButton()->isVisible());
        QVERIFY(f.refineButton()->isEnabled());
        QCOMPARE(f.w.messageBar(), QString());
    }

    void failuresKeepTheDraft_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<FakeAgentService::Reply>("reply");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bar");

        // Fills the reply column in rows that send no request; if one were sent after all, the
        // test would find a sheet and a request count other than 0.
        const FakeAgentService::Reply unused = suggestionReply(QStringLiteral("never asked"));
        QTest::newRow("no token: nothing is sent")
            << false << unused << "en" << QStringLiteral("Connect to your Halvo server to refine the prompt.");
        QTest::newRow("no token, German")
            << false << unused << "de"
            << QStringLiteral("Verbinde dich mit deinem Halvo-Server, um den Prompt aufzubereiten.");
        // The body carries the message twice, and the bar must show the text under error, not the
        // one under errorSource.
        QTest::newRow("service text")
            << true
            << FakeAgentService::Reply::json(
                   503, QByteArray(R"({"error":"The AI model is not reachable right now. Please try again.",)"
                                   R"("errorSource":"Das KI-Modell ist gerade nicht erreichbar. Bitte erneut versuchen."})"))
            << "en" << QStringLiteral("The AI model is not reachable right now. Please try again.");
        QTest::newRow("service failure without text")
            << true << FakeAgentService::Reply::text(500, "oops") << "en"
            << QStringLiteral("The draft could not be refined. Your text is kept. Please try again.");
        QTest::newRow("service failure without text, German")
            << true << FakeAgentService::Reply::text(502, "oops") << "de"
            << QStringLiteral("Der Entwurf konnte nicht aufbereitet werden. Dein Text bleibt erhalten. Versuche es erneut.");
        // 1501 characters are one more than the fixture's limit of 1500. The request itself
        // succeeds, so this failure is found in the reply, and the suggestion is turned away
        // before a sheet opens.
        QTest::newRow("suggestion over the limit")
            << true << suggestionReply(QString(1501, QLatin1Char('a'))) << "en"
            << QStringLiteral("The suggestion could not be applied. Please try again.");
    }
    void failuresKeepTheDraft()
    {
        QFETCH(bool, withToken);
        QFETCH(FakeAgentService::Reply, reply);
        QFETCH(QString, language);
        QFETCH(QString, bar);
        // Set before the fixture is built, so that the button and its messages work in the row's
        // language from the start.
        applyAppLocale(QLocale(language));
        ButtonFixture f(withToken ? std::optional<QString>(QStringLiteral("token")) : std::nullopt);
        f.service.on(QStringLiteral("POST"), preparePath, reply);

        f.field->setPlainText(QStringLiteral("my draft"));
        f.refineButton()->click();
        // Holds for the rows without a token too: the run still reports busy and then idle,
        // although no request leaves.
        QTRY_COMPARE(f.busyReports, (QList<bool>{true, false}));
        QCOMPARE(f.w.messageBar(), bar);
        QCOMPARE(f.field->toPlainText(), QStringLiteral("my draft"));
        QVERIFY(!f.w.sheet());
        QCOMPARE(f.changes, 0);
        QVERIFY(!f.prepare->isBusy());
        // After a failure the button must be usable again, with the unchanged draft ready for
        // another try.
        QVERIFY(f.refineButton()->isEnabled());
        QCOMPARE(f.service.requests().size(), withToken ? 1 : 0);
    }

    void worksOnSingleLineFields()
    {
        FakeAgentService service;
        service.on(QStringLiteral("POST"), preparePath, suggestionReply(QStringLiteral("Plan the trip to Lisbon")));
        PromptWindow w(signedInWorkspace(service.origin(), QStringLiteral("token")));
        auto *field = new QLineEdit(QStringLiteral("lisbon"), &w.window);
        w.column->addWidget(field);
        // The same button on a QLineEdit, without an agent. The nullopt makes the agentId key
        // disappear from the request body checked below instead of being sent as null or empty.
        auto *prepare = new PromptPrepareButton(field, 120, QStringLiteral("context"), std::nullopt, true,
                                                [](bool) {}, [] {}, &w.window);
        w.column->addWidget(prepare);
        w.show();

        button(prepare, QStringLiteral("prepare-prompt"))->click();
        QTRY_VERIFY(w.sheet());
        button(w.sheet(), QStringLiteral("prepared-prompt-accept"))->click();
        // The sheet hands its text back asynchronously, so the field is polled rather than read
        // right after the click.
        QTRY_COMPARE(field->text(), QStringLiteral("Plan the trip to Lisbon"));
        QCOMPARE(service.requests().at(0).body,
                 QByteArray(R"({"text":"lisbon","purpose":"context","maxLength":120})"));
        // Undo brings back the text the field had before the suggestion, on this field type as
        // well.
        button(prepare, QStringLiteral("prepare-prompt-undo"))->click();
        QCOMPARE(field->text(), QStringLiteral("lisbon"));
    }
};

HALVO_TEST(PromptPrepareButtonTest)
#include "PromptPrepareButtonTest.moc"
