/*
 * Builds settings rows, a busy button and a confirmation as a page would, clicks them and reads
 * back what they show and report. Widgets are searched for by the key they were given, and
 * callbacks write into local variables that the checks compare. Titles come as an English and a
 * German wording, so the tests that compare them set a LanguageScope first. Each test makes its
 * own widgets and shares no state with the others.
 */
#include "design/BusyButton.h"
#include "design/CompactRow.h"
#include "design/DialogOverlay.h"
#include "design/FormRows.h"
#include "design/IconView.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/Shots.h"
#include "support/TestRegistry.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace halvo;
using namespace halvo::test;

class FormRowsTest : public QObject {
    Q_OBJECT
private slots:
    // A settings page written as rows: each row finds its key, binds its
    // title for both languages and runs its own tap.
    void rowsTapAndFollowTheLanguage()
    {
        // Set before the rows are made, so that their first titles are English whatever language
        // the machine uses.
        const LanguageScope english("en");
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QStringList taps;
        CompactRow *language = makeValueRow(QStringLiteral("profile-language"), QStringLiteral("language"),
                                            Text("Language", "Sprache"), QStringLiteral("English"),
                                            [&] { taps << QStringLiteral("language"); });
        CompactRow *remove = makeDangerRow(QStringLiteral("delete-account"), QStringLiteral("delete"),
                                           Text("Delete account", "Konto löschen"), [&] { taps << QStringLiteral("delete"); });
        auto *group = new FormGroup(Text("Account", "Konto"), {language, remove});
        column->addWidget(group);
        window.resize(500, 400);
        window.show();

        // Clicked in the opposite order to the layout, so the list matches only if each click ran
        // its own row's callback, and ran it once.
        QTest::mouseClick(window.findChild<CompactRow *>(QStringLiteral("delete-account")), Qt::LeftButton);
        QTest::mouseClick(window.findChild<CompactRow *>(QStringLiteral("profile-language")), Qt::LeftButton);
        QCOMPARE(taps, (QStringList{QStringLiteral("delete"), QStringLiteral("language")}));
        QVERIFY(language->chevronView());
        QVERIFY(!remove->chevronView());
        QVERIFY(remove->isDanger());
        QCOMPARE(language->valueLabel()->text(), QStringLiteral("English"));

        // The rows exist already, so reapplyTexts() has to follow the switch of language. The
        // value “English” is a plain string and has no German wording.
        const LanguageScope german("de");
        reapplyTexts();
        QCOMPARE(language->titleLabel()->text(), QStringLiteral("Sprache"));
        QCOMPARE(language->accessibleName(), QStringLiteral("Sprache"));
        QCOMPARE(remove->titleLabel()->text(), QStringLiteral("Konto löschen"));
        QCOMPARE(group->titleLabel()->text(), QStringLiteral("Konto"));
    }

    // A tap asks for the change; only the stored state moves the mark or the switch.
    void choiceAndSwitchShowTheStoredState()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QString asked;
        auto *light = new ChoiceRow(QStringLiteral("appearance-light"), QStringLiteral("light_mode"),
                                    Text("Light", "Hell"), false, [&] { asked = QStringLiteral("light"); });
        auto *pause = new SwitchRow(QStringLiteral("pause"), QStringLiteral("pause"), Text("Pause", "Pausieren"), false);
        // There for the picture only: a chosen row without an icon, its text 14 * 1.125 = 15.75 in
        // size, its callback empty.
        auto *size = new ChoiceRow(QStringLiteral("chat-text-size-1.125"), QString(), Text("Large", "Groß"), true, {},
                                   currentTheme().text.bodyMedium.withSize(14 * 1.125).withLineHeight(0));
        column->addWidget(new FormGroup(Text("Appearance", "Darstellung"), {light, size}, GroupLook::card));
        column->addWidget(new FormGroup(Text("Account", "Konto"),
                                        {pause, makeValueRow(QStringLiteral("profile-language"), QStringLiteral("language"),
                                                      Text("Language", "Sprache"), QStringLiteral("English"), {}),
                                         makeActionRow(QStringLiteral("sign-out"), QStringLiteral("logout"),
                                                       Text("Sign out", "Abmelden"), {}),
                                         makeDangerRow(QStringLiteral("delete-account"), QStringLiteral("delete"),
                                                       Text("Delete account", "Konto löschen"), {})}));
        column->addStretch(1);
        window.resize(500, 520);
        window.show();
        saveShots(&window, QStringLiteral("form-rows"));
        QSignalSpy toggles(pause, &SwitchRow::toggled);

        // The callback has run, yet the row stays unchosen until setChosen() is called, as a page
        // would do once the choice is stored.
        QTest::mouseClick(light, Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("light"));
        QVERIFY(!light->isChosen());
        QCOMPARE(light->mark()->iconName(), QStringLiteral("radio_button_unchecked"));
        light->setChosen(true);
        QVERIFY(light->isChosen());
        QCOMPARE(light->mark()->iconName(), QStringLiteral("check_circle"));

        // A click on the row's title flips the switch like one on the switch.
        QTest::mouseClick(pause->titleLabel(), Qt::LeftButton);
        // Unlike the choice row, the switch row is on straight after the click, and toggled
        // carries the new state as its first argument.
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(toggles.first().first().toBool(), true);
        QVERIFY(pause->isOn());
        pause->setOn(false);
        // Still 1: setOn() sends no signal, so a handler that writes a stored value back does not
        // set off another toggle.
        QCOMPARE(toggles.size(), 1);
        QVERIFY(!pause->isOn());
    }

    // A QPushButton takes a single & as the mark of a shortcut letter and draws && as one &. The
    // table holds the doubled form, though the button is given single ones.
    void busyButtonShowsItsTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("idle");
        QTest::addColumn<QString>("busy");
        QTest::newRow("English") << "en" << "Create agent && open chat" << "Saving …";
        QTest::newRow("German") << "de" << "Agent erstellen && Chat öffnen" << "Wird gespeichert …";
    }
    void busyButtonShowsItsTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, idle);
        QFETCH(QString, busy);
        const LanguageScope inLanguage(language);
        BusyButton button(QStringLiteral("auto_awesome"), Text("Create agent & open chat", "Agent erstellen & Chat öffnen"));
        QCOMPARE(button.text(), idle);
        // No busy text was passed in, so the button supplies its own, in the current language.
        button.setBusy(true);
        QCOMPARE(button.text(), busy);
        button.setBusy(false);
        QCOMPARE(button.text(), idle);
        // The accessible name is not drawn, so its & stands single: “Create agent && open chat”
        // becomes “Create agent & open chat”.
        QCOMPARE(button.accessibleName(), QString(idle).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }

    void confirmTakesItsOwnWordsAndKeys_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("expected");
        QTest::newRow("keep") << "keep-template" << false;
        QTest::newRow("delete") << "delete-template" << true;
    }
    void confirmTakesItsOwnWordsAndKeys()
    {
        QFETCH(QString, press);
        QFETCH(bool, expected);
        QWidget window;
        window.resize(600, 500);
        window.show();
        Confirmation ask;
        ask.title = QStringLiteral("Delete template?");
        ask.text = QStringLiteral("“Mine” will be removed from your library.");
        ask.action = QStringLiteral("Delete template");
        ask.danger = true;
        ask.cancel = QStringLiteral("Keep");
        ask.dialogKey = QStringLiteral("delete-template-dialog");
        ask.cancelKey = QStringLiteral("keep-template");
        ask.actionKey = QStringLiteral("delete-template");
        // Starts the question without waiting for the answer. The dialog must be open when this
        // returns, because the test itself presses the button that ends it.
        auto answer = start(confirmAction(&window, std::move(ask)));
        QVERIFY(window.findChild<DialogOverlay *>(QStringLiteral("delete-template-dialog")));
        auto *keep = window.findChild<QPushButton *>(QStringLiteral("keep-template"));
        QVERIFY(keep);
        QCOMPARE(keep->text(), QStringLiteral("Keep"));
        window.findChild<QPushButton *>(press)->click();
        // The answer arrives through the event loop, so it is read only once done is set. “Keep”
        // must give a false that is present; an empty optional would not match.
        QVERIFY(settle([&] { return answer->done; }));
        QCOMPARE(answer->value, std::optional<bool>(expected));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included below
// the class.
HALVO_TEST(FormRowsTest)
#include "FormRowsTest.moc"
