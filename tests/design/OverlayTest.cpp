/*
 * Drives sheets, dialogs, pickers and the message bar through a real window, using synthetic mouse
 * and key events, and checks both what is on screen and what the waiting caller receives. A
 * typical case opens an overlay from a content widget, finds it under the window by object name,
 * acts on it and then reads the result through a callback or a task. Answers can arrive after the
 * action, so the event loop has to run before they are checked. Cases that expect nothing to
 * happen use a bounded wait instead, and the message bar's time is turned by hand.
 */
#include "design/BottomSheet.h"
#include "design/DialogOverlay.h"
#include "design/Information.h"
#include "design/MessageBar.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTime>
#include <QVBoxLayout>

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// The content fills the window as a child, so tests can open overlays from a nested widget, as a
// screen would, and check that they land on the window itself. The window owns the content through
// Qt's parent link, so only the window needs to go out of scope.
struct Window {
    QWidget widget;
    QWidget *content;
    Window()
    {
        widget.resize(800, 600);
        content = new QWidget(&widget);
        content->resize(800, 600);
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
    }
};

// The widget comes back without a parent, so the caller must hand it on to something that owns it.
// The label needs no parent of its own: the layout gives it one.
QWidget *sheetContent(const QString &text)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(new ThemedLabel(text, TextRole::bodyLarge));
    return content;
}

// Lets queued resumptions run.
void settle()
{
    // A resumed coroutine may post further events, so one pass could leave a chain half run. The
    // number of passes is fixed because the callers check that something did not happen: there is
    // no condition to wait for, and the call must return all the same.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The class has no members, so tests share nothing through it and each builds its own window. A
// slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs once
// per row.
class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void sheetClosesWithItsResult()
    {
        Window w;
        auto *sheet = BottomSheet::open(w.content, sheetContent(QStringLiteral("Hello")), QStringLiteral("test-sheet"));
        // The sheet was opened from the content but belongs to the window around it, so it covers
        // everything, not just the widget that asked.
        QCOMPARE(sheet->parentWidget(), &w.widget);
        QCOMPARE(sheet->geometry(), w.widget.rect());
        QVERIFY(w.widget.findChild<BottomSheet *>(QStringLiteral("test-sheet")));
        QVariant result;
        bool done = false;
        sheet->result().then([&](const QVariant &value) {
            result = value;
            done = true;
        });
        // Closing has three effects, checked in turn: the sheet is hidden as soon as finish
        // returns, the result reaches the callback, and the sheet is deleted. The last two may
        // need the event loop, so they are waited for. The QPointer turns null on deletion, which
        // makes that visible without touching a dead object.
        QPointer<BottomSheet> alive(sheet);
        sheet->finish(QStringLiteral("chosen"));
        QVERIFY(!sheet->isVisible());
        QTRY_VERIFY(done);
        QCOMPARE(result.toString(), QStringLiteral("chosen"));
        QTRY_VERIFY(!alive);
    }

    void dismissedByEscapeOrOutsideUnlessBlocked_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("escape") << true << false;
        QTest::newRow("click outside") << false << false;
        QTest::newRow("escape while blocked") << true << true;
        QTest::newRow("click outside while blocked") << false << true;
    }
    void dismissedByEscapeOrOutsideUnlessBlocked()
    {
        QFETCH(bool, escape);
        QFETCH(bool, blocked);
        Window w;
        auto *sheet = BottomSheet::open(w.content, sheetContent(QStringLiteral("Busy")));
        sheet->setBlocked(blocked);
        bool done = false;
        // A valid value to start with: only a callback that really delivered an empty result can
        // make it invalid.
        QVariant result = QStringLiteral("unset");
        sheet->result().then([&](const QVariant &value) {
            done = true;
            result = value;
        });
        // The panel hugs the bottom edge; the top of the window is scrim.
        QVERIFY(sheet->sheetPanel()->geometry().bottom() == w.widget.height() - 1);
        // Makes sure the click at y = 20 further down hits the scrim and not the panel.
        QVERIFY(sheet->sheetPanel()->geometry().top() > 100);
        if (escape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 20));
        // A click on the panel itself never dismisses.
        QTest::mouseClick(sheet->sheetPanel(), Qt::LeftButton, {}, QPoint(20, 20));
        // A bounded wait serves both outcomes: it lets a dismissal arrive, and in the blocked rows
        // gives a wrong one the chance to show.
        settle();
        QCOMPARE(done, !blocked);
        QCOMPARE(sheet->isVisible(), blocked);
        if (!blocked)
            QVERIFY(!result.isValid());
        if (blocked) {
            // Shows that the block alone held the sheet open. It also ends the wait while done and
            // result still exist: the callback refers to both, and they are destroyed before the
            // window is.
            sheet->setBlocked(false);
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(done);
        }
    }

    void tallContentScrollsInsideTheWindow()
    {
        Window w;
        auto *content = new QWidget;
        content->setMinimumHeight(2000);
        auto *sheet = BottomSheet::open(w.content, content);
        // The content asks for 2000 pixels in a window 600 high, so the panel must stop at 600
        // instead of growing past the top edge.
        QCOMPARE(sheet->sheetPanel()->height(), w.widget.height());
        QVERIFY(sheet->sheetPanel()->width() <= BottomSheet::defaultMaximumWidth);
        sheet->finish();
    }

    // The panel is centred, as wide as the window up to the sheet's limit.
    void sheetWidthKeepsToItsLimit_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("limit"); // 0: the default
        QTest::addColumn<int>("expected");
        QTest::newRow("default limit") << 800 << 0 << 640;
        QTest::newRow("narrower limit") << 800 << 560 << 560;
        QTest::newRow("window narrower than the limit") << 400 << 560 << 400;
    }
    void sheetWidthKeepsToItsLimit()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, limit);
        QFETCH(int, expected);
        QWidget window;
        window.resize(windowWidth, 600);
        window.show();
        // A limit of 0 is never passed on; the argument is left out so that the default one
        // applies.
        auto *sheet = limit ? BottomSheet::open(&window, sheetContent(QStringLiteral("x")), {}, limit)
                            : BottomSheet::open(&window, sheetContent(QStringLiteral("x")));
        const QRect panel = sheet->sheetPanel()->geometry();
        QCOMPARE(panel.width(), expected);
        // Equal margins on both sides: (800 - 640) / 2 = 80 for the default limit, (800 - 560) / 2
        // = 120 for the narrower one, and 0 where the window itself sets the width.
        QCOMPARE(panel.left(), (windowWidth - expected) / 2);
        // A later resize keeps the limit.
        window.resize(1000, 600);
        // 1000 is wider than every limit in the rows, so the limit decides again: the sheet
        // squeezed to 400 grows to its 560.
        QTRY_COMPARE(sheet->sheetPanel()->width(), limit ? limit : int(BottomSheet::defaultMaximumWidth));
        sheet->finish();
    }

    // The wait completes when the window closes under an open sheet, also
    // when the app ends before its event loop delivers the completion (the
    // posted call is then dropped with the app).
    void closingTheWindowCompletesTheWait_data()
    {
        QTest::addColumn<bool>("appEnds");
        QTest::newRow("event loop runs on") << false;
        QTest::newRow("app ends first") << true;
    }
    void closingTheWindowCompletesTheWait()
    {
        QFETCH(bool, appEnds);
        auto *window = new QWidget;
        window->resize(400, 300);
        window->show();
        auto *sheet = BottomSheet::open(window, sheetContent(QStringLiteral("x")));
        bool done = false;
        QVariant result = QStringLiteral("unset");
        sheet->result().then([&](const QVariant &value) {
            done = true;
            result = value;
        });
        // The sheet is a child of the window and is destroyed with it, without finish ever being
        // called. The window is on the heap so that the test can choose this moment.
        delete window;
        if (appEnds) {
            // Queued calls travel as MetaCall events, so removing those posted to the application
            // drops the completion before it is delivered. The check that follows does not run the
            // event loop: the wait must have completed by the time the removal returns.
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QVERIFY(done);
        }
        QTRY_VERIFY(done);
        QVERIFY(!result.isValid());
    }

    void informationSheetClosesWithGotIt()
    {
        // The button's text depends on the language, so it is fixed here before the sheet is
        // built.
        const test::LanguageScope english("en");
        Window w;
        showInformation(w.content, QStringLiteral("Abilities"), QStringLiteral("<b>not bold</b>"));
        auto *sheet = w.widget.findChild<BottomSheet *>(QStringLiteral("information-sheet"));
        QVERIFY(sheet && sheet->isVisible());
        auto *body = sheet->findChild<ThemedLabel *>(QStringLiteral("information-body"));
        QCOMPARE(body->text(), QStringLiteral("<b>not bold</b>"));
        auto *button = sheet->findChild<QPushButton *>(QStringLiteral("information-close"));
        QCOMPARE(button->text(), QStringLiteral("Got it"));
        // The button spans the sheet's width less its insets.
        QCOMPARE(button->width(), sheet->sheetPanel()->width() - 48);
        QPointer<BottomSheet> alive(sheet);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!alive);
    }

    void confirmationAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("expected");
        // The first column is either a way to dismiss the dialog or the object name of the button
        // to press; the test looks the button up by that string.
        QTest::newRow("named action") << "dialog-confirm" << false << true;
        QTest::newRow("cancel") << "dialog-cancel" << false << false;
        QTest::newRow("escape") << "escape" << false << false;
        QTest::newRow("outside") << "outside" << false << false;
        QTest::newRow("named action, blocked") << "dialog-confirm" << true << true;
        QTest::newRow("cancel, blocked") << "dialog-cancel" << true << false;
        // Only the answers close a blocked question: it is still open for one.
        QTest::newRow("escape, blocked") << "escape" << true << true;
        QTest::newRow("outside, blocked") << "outside" << true << true;
    }
    void confirmationAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, blocked);
        QFETCH(bool, expected);
        Window w;
        Confirmation ask;
        ask.title = QStringLiteral("Delete agent?");
        ask.text = QStringLiteral("The agent and its chat will be removed.");
        ask.action = QStringLiteral("Delete");
        ask.danger = true;
        ask.blocked = blocked;
        // A QCoro task starts running when it is called and goes on until its first real wait, so
        // the dialog can be looked up right after this line.
        auto task = confirmAction(w.content, std::move(ask));
        auto *dialog = w.widget.findChild<DialogOverlay *>(QStringLiteral("confirm-dialog"));
        QVERIFY(dialog && dialog->isVisible());
        // No language is set in this test, and the button's own text is expected in German, while
        // title, text and action are the caller's words.
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("dialog-cancel"))->text(), QStringLiteral("Abbrechen"));
        const bool dismissal = how == QLatin1String("escape") || how == QLatin1String("outside");
        if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(dialog->findChild<QPushButton *>(how), Qt::LeftButton);
        // A blocked dialog ignores the dismissal, so it has to be answered with its main button;
        // otherwise the wait below would never end. This is why those rows expect true.
        if (blocked && dismissal) {
            QPointer<DialogOverlay> open(dialog);
            settle();
            QVERIFY(open && open->isVisible());
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialog-confirm")), Qt::LeftButton);
        }
        // Runs the event loop until the task has finished, then gives its value.
        QCOMPARE(QCoro::waitFor(task), expected);
    }

    void timePickerGivesTheChosenTime()
    {
        Window w;
        auto task = pickTime(w.content, QTime(19, 0));
        auto *picker = w.widget.findChild<DialogOverlay *>(QStringLiteral("time-picker"));
        QVERIFY(picker);
        auto *hour = picker->findChild<QSpinBox *>(QStringLiteral("time-picker-hour"));
        auto *minute = picker->findChild<QSpinBox *>(QStringLiteral("time-picker-minute"));
        QCOMPARE(hour->value(), 19);
        // The text is padded to two digits while the value stays a plain number: 0 reads "00", and
        // 5 reads "05" further down.
        QCOMPARE(minute->text(), QStringLiteral("00"));
        hour->setValue(7);
        minute->setValue(5);
        QCOMPARE(minute->text(), QStringLiteral("05"));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("dialog-confirm")), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), std::optional<QTime>(QTime(7, 5)));

        // Dismissing must give an empty optional and not the time the picker started with, so a
        // caller can tell "no choice" from "unchanged".
        auto dismissed = pickTime(w.content, QTime(8, 0));
        QTest::keyClick(w.widget.findChild<DialogOverlay *>(QStringLiteral("time-picker")), Qt::Key_Escape);
        QCOMPARE(QCoro::waitFor(dismissed), std::optional<QTime>());
    }

    // Return answers a dialog with its main action: the last button of the
    // row, or the button the keyboard has reached. Fields pass it on once they
    // have taken what was typed.
    void returnPressesTheMainAction_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("question") << "confirm" << QString() << QString() << QVariant(true);
        QTest::newRow("question, cancel reached with Tab")
            << "confirm" << "dialog-cancel" << QString() << QVariant(false);
        // Only the hour is typed. The picker starts at 19:00, so 7 with the untouched minutes
        // gives 7:00.
        QTest::newRow("time typed into the hour") << "time" << "time-picker-hour" << "7" << QVariant(QTime(7, 0));
    }
    void returnPressesTheMainAction()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(QVariant, expected);
        Window w;
        QVariant answer;
        bool done = false;
        if (dialog == QLatin1String("confirm")) {
            confirmAction(w.content, QStringLiteral("Delete agent?"), QString(), QStringLiteral("Delete"))
                .then([&](bool yes) {
                    answer = yes;
                    done = true;
                });
        } else {
            pickTime(w.content, QTime(19, 0)).then([&](std::optional<QTime> time) {
                // A dismissal becomes an invalid variant, which equals none of the expected
                // values, so closing without an answer cannot pass as one.
                answer = time ? QVariant(*time) : QVariant();
                done = true;
            });
        }
        auto *overlay = w.widget.findChild<DialogOverlay *>();
        QVERIFY(overlay && overlay->isVisible());
        if (!focus.isEmpty())
            overlay->findChild<QWidget *>(focus)->setFocus(Qt::TabFocusReason);
        // The application may have no focused widget, for instance when the window is not active;
        // the key then goes to the overlay itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : overlay;
        if (!typed.isEmpty()) {
            // Selects the old number first, so the typed 7 replaces 19 instead of being added to
            // its digits.
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(target, typed);
        }
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_VERIFY(done);
        QCOMPARE(answer, expected);
    }

    // Return does nothing while the main action is disabled, and a field of
    // several lines keeps it for its line break; in a dialog and in a sheet.
    void returnWaitsForAReadyMainAction_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("dialog") << false;
        QTest::newRow("sheet") << true;
    }
    void returnWaitsForAReadyMainAction()
    {
        QFETCH(bool, sheet);
        Window w;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *field = new QLineEdit(content);
        auto *note = new QPlainTextEdit(content);
        column->addWidget(field);
        column->addWidget(note);
        auto *save = new QPushButton(QStringLiteral("Save"), content);
        column->addWidget(save);
        Overlay *overlay = nullptr;
        // Both branches leave save pointing at the overlay's main action. A sheet has to be told
        // which button that is, and the click handler here closes it with true. A dialog has its
        // own button row, so the content's button is hidden and the pointer moves to the one the
        // dialog made.
        if (sheet) {
            overlay = BottomSheet::open(w.content, content);
            overlay->setMainAction(save);
            QObject::connect(save, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
        } else {
            auto *dialog = new DialogOverlay(w.content, QStringLiteral("Note"));
            dialog->setContent(content);
            dialog->addButton(QStringLiteral("Cancel"), false, QStringLiteral("cancel"));
            QPushButton *main = dialog->addButton(QStringLiteral("Save"), true, QStringLiteral("save"));
            save->hide();
            save = main;
            dialog->open();
            overlay = dialog;
        }
        QVariant answer = QStringLiteral("open");
        overlay->result().then([&](const QVariant &value) { answer = value; });
        // textChanged fires only on a change, so the empty field does not disable the button by
        // itself; the starting state is set by hand below.
        QObject::connect(field, &QLineEdit::textChanged, save,
                         [save](const QString &text) { save->setEnabled(!text.isEmpty()); });
        save->setEnabled(false);
        QPointer<Overlay> alive(overlay);

        field->setFocus();
        // The field is empty and the button disabled, so this Return must leave the overlay open.
        // The one sent to the note must end up as text: "a" becomes "a\n".
        QTest::keyClick(field, Qt::Key_Return);
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("a"));
        QTest::keyClick(note, Qt::Key_Return);
        settle();
        QVERIFY(alive && alive->isVisible());
        QCOMPARE(note->toPlainText(), QStringLiteral("a\n"));

        field->setFocus();
        // Typing enables the button through the connection above, so the same key that did nothing
        // before now closes the overlay with true.
        QTest::keyClicks(field, QStringLiteral("ready"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(answer, QVariant(true));
    }

    void datePickerStaysInItsRange()
    {
        Window w;
        const QDate today(2025, 3, 10);
        auto task = pickDate(w.content, QDate(2024, 1, 1), today, QDate(2100, 1, 1));
        auto *picker = w.widget.findChild<DialogOverlay *>(QStringLiteral("date-picker"));
        auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("date-picker-calendar"));
        QCOMPARE(calendar->selectedDate(), today);
        // This day lies before the range's start, 1 January 2024, so the selection must stay where
        // it was and not move to the nearest allowed day. The next date is inside the range and is
        // taken.
        calendar->setSelectedDate(QDate(2020, 5, 5));
        QCOMPARE(calendar->selectedDate(), today);
        calendar->setSelectedDate(QDate(2025, 4, 1));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("dialog-confirm")), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), std::optional<QDate>(QDate(2025, 4, 1)));
    }

    void messageBarFloatsWithPlainText()
    {
        // Declared before the window, so it is destroyed after it.
        test::ManualClock clock;
        Window w;
        auto *bar = MessageBarHost::of(w.content);
        bar->setClock(clock);
        // Asking from the content or from the window gives the same host, so texts from different
        // widgets share one bar.
        QCOMPARE(MessageBarHost::of(&w.widget), bar);
        bar->showText(QStringLiteral("two <i>plain</i>"));
        QCOMPARE(bar->currentText(), QStringLiteral("two <i>plain</i>"));
        QCOMPARE(bar->findChild<ThemedLabel *>()->text(), QStringLiteral("two <i>plain</i>"));
        QVERIFY(bar->isVisible());
        // A floating bar near the bottom edge, inside the window.
        QVERIFY(bar->geometry().bottom() < w.widget.height() - 8);
        QVERIFY(bar->geometry().left() >= 16);
        // Pins the exact limit: still there after 3999 ms, gone at 4000 ms. Time moves only when
        // the clock is advanced, so a slow machine cannot change the outcome.
        clock.advance(3999ms);
        QVERIFY(bar->isVisible());
        clock.advance(1ms);
        QVERIFY(bar->currentText().isEmpty());
        QVERIFY(!bar->isVisible());
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
HALVO_TEST(OverlayTest)
#include "OverlayTest.moc"
