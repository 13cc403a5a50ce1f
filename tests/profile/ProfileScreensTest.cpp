// The profile branch as the user meets it: the profile list, the settings
// page, the two account dialogs, the desktop account page and the guest's
// profile, each against the fake service.
#include "account_screens/AccountScreenFixture.h"
#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "design/CompactRow.h"
#include "design/FormRows.h"
#include "design/PaceBar.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/profile/DesktopAccount.h"
#include "features/profile/GuestProfile.h"
#include "features/profile/ProfileList.h"
#include "features/profile/ProfileScreen.h"
#include "support/TestRegistry.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// A label that is not there gives an empty string and no crash, so this can be polled with
// QTRY_COMPARE. An expected empty text therefore also passes when the label does not exist.
QString labelText(const ScreenFixture &s, const QString &name)
{
    auto *label = s.find<ThemedLabel>(name);
    return label ? label->text() : QString();
}

// The answer has no "percentage". The profile list works the share out itself, so usage(10, 100)
// reads as 10 % there, while the desktop page shows 0 % for the same answer.
Reply usage(int used, int limit)
{
    return Reply::json(200, QJsonObject{{QStringLiteral("used"), used}, {QStringLiteral("limit"), limit}});
}

// The workspace points at the fake service, and the tests set builtInServiceAddress to that same
// origin before they open the page. The one agent and its message are there so that leaving guest
// mode has something to remove.
Workspace guestWorkspace(const ScreenFixture &s, std::optional<QJsonObject> guestUsage = std::nullopt)
{
    Workspace::Data data;
    data.guest = true;
    data.agentServiceUrl = s.service.origin();
    data.apiToken = QStringLiteral("guest-tok");
    data.hasSeenWelcome = true;
    data.onboardingCompleted = true;
    data.guestUsage = std::move(guestUsage);
    data.agents = {makeAgent(QStringLiteral("g1"))};
    data.messages = MessageList({makeMessage(QStringLiteral("m1"), QStringLiteral("g1"), QStringLiteral("Hi"), true)});
    return Workspace(std::move(data));
}

} // namespace

// A function ending in _data fills the table for the test of the same name, which then runs once
// for each row. Each run builds its own ScreenFixture in English, so the expected texts are the
// English ones.
class ProfileScreensTest : public QObject {
    Q_OBJECT
private slots:
    // What the list offers depends on where the workspace is connected.
    void listRowsFollowTheAccount_data()
    {
        // The first two columns are the input: whether a service address and whether an e-mail
        // address is stored. The other three are the texts that follow from them.
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("email");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("accountValue"); // empty: no row
        QTest::addColumn<QString>("information");
        QTest::newRow("signed in") << true << true << "Your connected account" << "ada@example.com"
                                   << "Signed in as ada@example.com. Your agents, chats and tasks belong to this account.";
        // Without an address the explanation falls back to the profile's name, while the row
        // itself says that nobody is signed in.
        QTest::newRow("no e-mail") << true << false << "Your connected account" << "Not signed in"
                                   << "Signed in as Ada. Your agents, chats and tasks belong to this account.";
        // An e-mail address is stored here but no service. The address alone must not bring back
        // the account rows, as the connection decides.
        QTest::newRow("no service") << false << true << "Your local workspace" << "" << "";
    }

    void listRowsFollowTheAccount()
    {
        QFETCH(bool, service);
        QFETCH(bool, email);
        QFETCH(QString, caption);
        QFETCH(QString, accountValue);
        QFETCH(QString, information);
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(10, 100));
        Workspace::Data data;
        data.profileName = QStringLiteral("Ada");
        data.agentServiceUrl = service ? std::optional<QString>(s.service.origin()) : std::nullopt;
        data.apiToken = QStringLiteral("tok-1");
        data.accountEmail = email ? std::optional<QString>(QStringLiteral("ada@example.com")) : std::nullopt;
        // The workspace is stored before build(), so that what is built starts from it.
        s.store(Workspace(data));
        s.build();
        QWidget window;
        // The list is placed in a plain window without the rest of the app, so no router or page
        // width has a say in which rows it shows.
        auto *list = new ProfileList(appContext(s), &window);
        window.resize(500, 900);
        // The window has no layout, so the list has to be given its size by hand.
        list->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A row counts as absent both when it was not created and when it is hidden, so the checks
        // below do not depend on how the list leaves it out.
        auto visible = [&](const char *name) {
            auto *widget = list->findChild<QWidget *>(QLatin1String(name));
            return widget && widget->isVisibleTo(list);
        };
        QCOMPARE(list->findChild<ThemedLabel *>(QStringLiteral("profile-name"))->text(), QStringLiteral("Ada"));
        QCOMPARE(list->findChild<ThemedLabel *>(QStringLiteral("profile-caption"))->text(), caption);
        QCOMPARE(visible("profile-usage-card"), service);
        QCOMPARE(visible("profile-account"), service);
        // These two need the service and the address together. "no e-mail" lacks the second and
        // "no service" the first, so "signed in" is the one row that shows them.
        QCOMPARE(visible("profile-change-password"), service && email);
        QCOMPARE(visible("profile-delete-account"), service && email);
        // Signing out is offered in all three cases, even without a service.
        QVERIFY(visible("profile-sign-out"));
        // The label may appear only with the first reading, so the lambda looks it up anew on each
        // call and returns an empty text until then.
        auto percent = [list] {
            auto *label = list->findChild<ThemedLabel *>(QStringLiteral("token-usage-percent"));
            return label ? label->text() : QString();
        };
        // 10 of 100 tokens are 10 %. Without a service the list must not ask at all, so the
        // recorded requests are looked at in place of the label.
        if (service)
            QTRY_COMPARE(percent(), QStringLiteral("10 % of your monthly volume used"));
        else
            QVERIFY(s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens")).isEmpty());
        // The case without an account row ends here, as there is nothing to click.
        if (accountValue.isEmpty())
            return;
        auto *account = list->findChild<CompactRow *>(QStringLiteral("profile-account"));
        QCOMPARE(account->valueLabel()->text(), accountValue);
        QTest::mouseClick(account, Qt::LeftButton);
        // The explanation is searched for under the window, since it opens over the list and not
        // inside it.
        QTRY_VERIFY(window.findChild<ThemedLabel *>(QStringLiteral("information-body")));
        QCOMPARE(window.findChild<ThemedLabel *>(QStringLiteral("information-body"))->text(), information);
    }

    // The reading follows every added or removed message; an answer that
    // comes after a newer one was asked for is dropped.
    void usageFollowsMessagesAndKeepsTheNewest()
    {
        ScreenFixture s("en");
        // The flag is shared with the held answer below, which stays back until the test sets it
        // to true.
        auto open = std::make_shared<bool>(false);
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(20, 100));
        // The final 1 limits this answer to one request. The first reading therefore gets the held
        // 10 %, and later ones fall through to the 20 % registered above, which lets the second
        // answer overtake the first.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"),
                     Reply::heldJson(200, R"({"used": 10, "limit": 100})", open), 1);
        s.service.on(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/b2"), Reply::json(200, QJsonObject{}));
        Workspace::Data data;
        // Each of the two agents has one message, so deleting "b2" takes exactly one message away
        // and leaves the other.
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1")), makeAgent(QStringLiteral("b2"), QStringLiteral("c2"))};
        data.messages = MessageList({makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("Hi"), true),
                                     makeMessage(QStringLiteral("m2"), QStringLiteral("b2"), QStringLiteral("Hey"), true)});
        s.open(QStringLiteral("/profile"), s.account(data), 600);
        QTRY_COMPARE(s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens")).size(), 1);
        // The first answer is still held back, so the page has no number to show yet.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-loading")), QStringLiteral("Loading usage …"));

        // Removing an agent removes its message: the reading is asked for again.
        await(AgentOperations::of(*s.controller).deleteAgent(QStringLiteral("b2")));
        // The second request goes out although the first is still open: a waiting answer does not
        // block a new reading.
        QTRY_COMPARE(s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens")).size(), 2);
        QTRY_COMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("20 % of your monthly volume used"));
        *open = true;
        // Both answers must have been delivered before the label is looked at. Checked earlier,
        // the label would show 20 % merely because the older answer had not come yet.
        QVERIFY(delivered(s.service, QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), 2));
        // The late 10 % has arrived by now and must not replace the newer 20 %.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("20 % of your monthly volume used"));

        // A failed reading says so until the next one; refresh asks again.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), Reply::json(500, QJsonObject{}), 1);
        QVERIFY(s.tap(QStringLiteral("token-usage-refresh")));
        QTRY_COMPARE(labelText(s, QStringLiteral("token-usage-failed")),
                     QStringLiteral("Usage not reachable. Please try again."));
        // The failure was registered for one request, so this second refresh gets the 20 % again
        // and the error text has to go.
        QVERIFY(s.tap(QStringLiteral("token-usage-refresh")));
        QTRY_COMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("20 % of your monthly volume used"));
    }

    // Each choice is stored and marked; "/settings" leads to the page.
    void settingsStoreEachChoice_data()
    {
        // The first column names the row to tap, and the other three tell what the saved workspace
        // must hold afterwards. An empty language means that none is stored.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("scale");
        // Each line changes one setting, and its other columns keep the defaults "system", empty
        // and 1.0. A tap that touched a neighbouring setting would fail here.
        QTest::newRow("dark") << "appearance-dark" << "dark" << "" << 1.0;
        QTest::newRow("light") << "appearance-light" << "light" << "" << 1.0;
        QTest::newRow("English") << "language-en" << "system" << "en" << 1.0;
        QTest::newRow("German") << "language-de" << "system" << "de" << 1.0;
        QTest::newRow("small") << "chat-text-size-0.875" << "system" << "" << 0.875;
        QTest::newRow("medium") << "chat-text-size-0.9375" << "system" << "" << 0.9375;
        QTest::newRow("large") << "chat-text-size-1.125" << "system" << "" << 1.125;
    }

    void settingsStoreEachChoice()
    {
        QFETCH(QString, row);
        QFETCH(QString, appearance);
        QFETCH(QString, language);
        QFETCH(double, scale);
        ScreenFixture s("en");
        s.service.on(QStringLiteral("PATCH"), QStringLiteral("/v1/auth/me"), Reply::json(200, QJsonObject{}));
        s.open(QStringLiteral("/profile"), 600);
        s.router().go(QStringLiteral("/settings"));
        // The short path is redirected to the page's place inside the profile branch, and the
        // check does not wait, so the router must have settled when go() returns.
        QCOMPARE(s.location(), QStringLiteral("/profile/settings"));
        // Nothing stored: the device's row and the default size carry the checks.
        QVERIFY(s.find<ChoiceRow>(QStringLiteral("language-device"))->isChosen());
        QVERIFY(s.find<ChoiceRow>(QStringLiteral("appearance-system"))->isChosen());
        QVERIFY(s.find<ChoiceRow>(QStringLiteral("chat-text-size-1.0"))->isChosen());
        if (QByteArray(QTest::currentDataTag()) == "dark")
            s.shot(QStringLiteral("settings"));
        QVERIFY(s.tap(row));
        // The mark is awaited first, and then the workspace is read from storage, so a row that is
        // marked without its choice being saved fails below.
        QTRY_VERIFY(s.find<ChoiceRow>(row)->isChosen());
        const Workspace saved = s.saved();
        // The table holds the appearance as text, so the enum is translated back. A value outside
        // these three gives an empty string, which matches no row of the table.
        const QHash<Appearance, QString> names{{Appearance::system, QStringLiteral("system")},
                                               {Appearance::light, QStringLiteral("light")},
                                               {Appearance::dark, QStringLiteral("dark")}};
        QCOMPARE(names.value(saved.appearance()), appearance);
        QCOMPARE(saved.language(), language);
        QCOMPARE(saved.chatTextScale(), scale);
        // Choosing a language has to take the check from the device's row. Rows that leave the
        // language alone have an empty column and skip this.
        if (row != QLatin1String("language-device") && !language.isEmpty())
            QVERIFY(!s.find<ChoiceRow>(QStringLiteral("language-device"))->isChosen());
    }

    void passwordDialogEnablement_data()
    {
        // The first three columns are typed, and the rest is the dialog's answer: whether the
        // button is enabled, the hint below the new password and the remark below the repeated
        // one.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("mismatch");
        const QString rule = QStringLiteral("At least 12 characters");
        const QString differ = QStringLiteral("The passwords do not match");
        // An empty field shows the general rule and no count of what is lacking. The same rule
        // comes back once enough has been typed.
        QTest::newRow("nothing typed") << "" << "" << "" << false << rule << "";
        // Eleven of twelve characters leave 12 - 11 = 1 to go, so the hint counts down and the
        // button stays disabled although both entries agree.
        QTest::newRow("eleven characters") << "old" << "abcdefghijk" << "abcdefghijk" << false
                                           << "1 more characters" << "";
        // One character leaves 12 - 1 = 11. The repeat field is still empty, which is not yet
        // reported as a difference.
        QTest::newRow("one character") << "old" << "a" << "" << false << "11 more characters" << "";
        QTest::newRow("twelve, repeated") << "old" << "abcdefghijkl" << "abcdefghijkl" << true << rule << "";
        // The difference is reported as soon as something is typed, even if it could still become
        // the right password.
        QTest::newRow("repeat still a prefix") << "old" << "abcdefghijkl" << "abcdef" << false << rule << differ;
        // The button waits for the current password too, but no text points this out: both
        // messages are as in the accepted case.
        QTest::newRow("no current password") << "" << "abcdefghijkl" << "abcdefghijkl" << false << rule << "";
        // Ten letters with a space on each side make 12 characters. If the dialog trimmed them,
        // the count would be 10 and the button would stay disabled.
        QTest::newRow("spaces count") << "old" << " abcdefghij " << " abcdefghij " << true << rule << "";
        // The comparison is exact, so one more space at the end is a difference.
        QTest::newRow("a trailing space differs") << "old" << "abcdefghijkl" << "abcdefghijkl " << false << rule
                                                  << differ;
    }

    void passwordDialogEnablement()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, repeat);
        QFETCH(bool, enabled);
        QFETCH(QString, hint);
        QFETCH(QString, mismatch);
        applyTheme(halvoTheme(Brightness::light)); // the app's style hides typed secrets
        ScreenFixture s("en");
        s.open(QStringLiteral("/profile"), 600);
        QVERIFY(s.tap(QStringLiteral("profile-change-password")));
        QTRY_VERIFY(s.find(QStringLiteral("change-password-dialog")));
        QVERIFY(s.type(QStringLiteral("password-current"), current));
        QVERIFY(s.type(QStringLiteral("password-new"), fresh));
        QVERIFY(s.type(QStringLiteral("password-repeat"), repeat));
        // The state is read straight after typing, without waiting, so the dialog must follow each
        // change at once.
        QCOMPARE(s.find<QPushButton>(QStringLiteral("change-password-confirm"))->isEnabled(), enabled);
        QCOMPARE(labelText(s, QStringLiteral("password-new-error")), hint);
        QCOMPARE(labelText(s, QStringLiteral("password-repeat-error")), mismatch);
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("password-new"))->echoMode(), QLineEdit::Password);
        // One bullet is shown for each character, so twelve typed characters give twelve bullets.
        // The bullet comes from the style, which is why the theme is applied at the start.
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("password-new"))->displayText(),
                 QString(fresh.size(), QChar(0x2022)));
        QCOMPARE(s.find<ThemedLabel>(QStringLiteral("dialog-title"))->textStyle().weight, 800);
        if (QByteArray(QTest::currentDataTag()) == "repeat still a prefix")
            s.shot(QStringLiteral("password-dialog"));
        // Enter in the repeat field sends only what the button would.
        QTest::keyClick(s.find<QLineEdit>(QStringLiteral("password-repeat")), Qt::Key_Return);
        // The dialog must be gone exactly when the button was enabled. There is no wait here, so
        // it has to close while the key press is being handled.
        QCOMPARE(!s.find(QStringLiteral("change-password-dialog")), enabled);
    }

    // The passwords go to the service as typed, and nowhere else.
    void passwordChangeSendsAsTyped()
    {
        ScreenFixture s("en");
        s.service.on(QStringLiteral("POST"), QStringLiteral("/v1/account/password"), Reply::json(200, QJsonObject{}));
        s.open(QStringLiteral("/profile"), 600);
        QVERIFY(s.tap(QStringLiteral("profile-change-password")));
        QTRY_VERIFY(s.find(QStringLiteral("change-password-dialog")));
        // The outer spaces are deliberate: a password may contain them, and trimming would send
        // another password than the one typed.
        QVERIFY(s.type(QStringLiteral("password-current"), QStringLiteral(" old secret ")));
        QVERIFY(s.type(QStringLiteral("password-new"), QStringLiteral("new secret 12345 ")));
        QVERIFY(s.type(QStringLiteral("password-repeat"), QStringLiteral("new secret 12345 ")));
        QVERIFY(s.tap(QStringLiteral("change-password-confirm")));
        // The message comes after the service's answer, so when it shows the request has been
        // recorded and the checks below need no wait.
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("Password changed. Other devices were signed out."));
        const auto sent = s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/account/password"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("currentPassword"), QStringLiteral(" old secret ")},
                              {QStringLiteral("newPassword"), QStringLiteral("new secret 12345 ")}}));
        // The words are searched for without their outer spaces, so a trimmed copy in the saved
        // files would be found as well.
        QVERIFY(!savedBytesIn(s.folder.path()).contains("new secret"));
        QVERIFY(!savedBytesIn(s.folder.path()).contains("old secret"));
    }

    // Cancel and a click outside send nothing.
    void passwordDialogDismissed()
    {
        ScreenFixture s("en");
        s.open(QStringLiteral("/profile"), 600);
        // Both ways out run in the same fixture, so the second pass also shows that the dialog
        // opens again after it was cancelled.
        for (const bool outside : {false, true}) {
            QVERIFY(s.tap(QStringLiteral("profile-change-password")));
            QTRY_VERIFY(s.find(QStringLiteral("change-password-dialog")));
            // All three fields are filled so that the form could be sent. With an incomplete form
            // the absence of a request would prove nothing about dismissing.
            QVERIFY(s.type(QStringLiteral("password-current"), QStringLiteral("old")));
            QVERIFY(s.type(QStringLiteral("password-new"), QStringLiteral("abcdefghijkl")));
            QVERIFY(s.type(QStringLiteral("password-repeat"), QStringLiteral("abcdefghijkl")));
            // The dialog's widget reaches beyond its visible panel, so a point two pixels from its
            // corner counts as outside.
            if (outside)
                QTest::mouseClick(s.find(QStringLiteral("change-password-dialog")), Qt::LeftButton, {}, QPoint(2, 2));
            else
                QVERIFY(s.tap(QStringLiteral("change-password-cancel")));
            QTRY_VERIFY(!s.find(QStringLiteral("change-password-dialog")));
        }
        // A request leaves asynchronously, so a round trip to the service comes first. One that
        // had been sent would then be on record when the list is checked.
        QVERIFY(s.roundTrip());
        QVERIFY(s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/account/password")).isEmpty());
    }

    void deleteNeedsTheAddress_data()
    {
        // The typed address is compared without regard to case or outer spaces, but otherwise in
        // full.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("the address") << "ada@example.com" << true;
        QTest::newRow("other case, spaces around") << "  ADA@Example.COM " << true;
        // The beginning of the address is not enough, even when just the last letter is lacking.
        QTest::newRow("one letter short") << "ada@example.co" << false;
        // Spaces are ignored at the ends and not inside, so this is another address.
        QTest::newRow("a space inside") << "ada @example.com" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void deleteNeedsTheAddress()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        ScreenFixture s("en");
        s.open(QStringLiteral("/profile"), 600);
        QVERIFY(s.tap(QStringLiteral("profile-delete-account")));
        QTRY_VERIFY(s.find(QStringLiteral("delete-account-dialog")));
        // The dialog names the address to type, which is the one stored in the workspace that
        // open() uses when it is given none.
        QCOMPARE(labelText(s, QStringLiteral("delete-account-ask")),
                 QStringLiteral("To confirm, enter your e-mail address: ada@example.com"));
        QCOMPARE(s.find<ThemedLabel>(QStringLiteral("dialog-title"))->textStyle().weight, 800);
        QVERIFY(s.type(QStringLiteral("delete-account-email"), typed));
        QCOMPARE(s.find<QPushButton>(QStringLiteral("delete-account-confirm"))->isEnabled(), enabled);
        if (QByteArray(QTest::currentDataTag()) == "other case, spaces around")
            s.shot(QStringLiteral("delete-dialog"));
        // Return in the field answers as the button would.
        QTest::keyClick(s.find<QLineEdit>(QStringLiteral("delete-account-email")), Qt::Key_Return);
        // A refused entry leaves the dialog open and an accepted one closes it, again without a
        // wait.
        QCOMPARE(!s.find(QStringLiteral("delete-account-dialog")), enabled);
    }

    // The stored address is sent, whatever was typed; a refusal keeps everything.
    void deleteSendsTheStoredAddress()
    {
        ScreenFixture s("en");
        // The refusal is limited to one request. The success for the second attempt is registered
        // in the loop, after the first has been refused.
        s.service.on(QStringLiteral("DELETE"), QStringLiteral("/v1/account"),
                     Reply::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("No.")}}), 1);
        s.open(QStringLiteral("/profile"), 600);
        // The first pass is refused and the second succeeds, both through a newly opened dialog,
        // so a refusal must leave the page able to try again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(s.tap(QStringLiteral("profile-delete-account")));
            QTRY_VERIFY(s.find(QStringLiteral("delete-account-dialog")));
            QVERIFY(s.type(QStringLiteral("delete-account-email"), QStringLiteral(" ADA@EXAMPLE.COM")));
            QVERIFY(s.tap(QStringLiteral("delete-account-confirm")));
            // Requests are counted over both passes: one after the first and two after the second.
            // A double sending would break the count.
            QTRY_COMPARE(s.service.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/v1/account")).size(), attempt + 1);
            if (attempt == 0) {
                // The message bar tells that the refusal has been handled. Only then does it mean
                // something that the address and the page are unchanged.
                QTRY_VERIFY(!s.messageBarText().isEmpty());
                QCOMPARE(s.saved().accountEmail(), QStringLiteral("ada@example.com"));
                QCOMPARE(s.location(), QStringLiteral("/profile"));
                s.service.on(QStringLiteral("DELETE"), QStringLiteral("/v1/account"), Reply::json(200, QJsonObject{}));
            }
        }
        const auto sent = s.service.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/v1/account"));
        // The typed text was in capitals with a leading space, but the body holds the address as
        // it is stored.
        QCOMPARE(sent.last().json().toObject(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("ada@example.com")}}));
        QTRY_COMPARE(s.location(), QStringLiteral("/login"));
        QVERIFY(!s.saved().apiToken());
        QCOMPARE(s.saved().accountEmail(), std::nullopt);
    }

    // Crossing 900 pixels moves between the list and the account page; each
    // keeps what it holds. A guest sees the guest's page at every width.
    void widthSwitchesPagesAndKeepsThem()
    {
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(10, 100));
        // An unconfirmed address makes the desktop page show its code field, which serves below as
        // the place for half-typed text.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
                     Reply::json(200, QJsonObject{{QStringLiteral("emailVerified"), false}}));
        s.open(QStringLiteral("/profile"), 600);
        QVERIFY(s.find<ProfileList>(QStringLiteral("profile-list")));
        QVERIFY(!s.find(QStringLiteral("desktop-account")));
        QTRY_VERIFY(s.find(QStringLiteral("token-usage-percent")));
        s.shot(QStringLiteral("profile-list"));
        s.window().resize(1000, 800);
        QTRY_VERIFY(s.find<DesktopAccount>(QStringLiteral("desktop-account")));
        // A QPointer turns null when its object is deleted. If the page were rebuilt on the way
        // back, the comparison further down would fail and not compare with a dangling address.
        QPointer<DesktopAccount> desktop = s.find<DesktopAccount>(QStringLiteral("desktop-account"));
        QTRY_VERIFY(s.find(QStringLiteral("account-verify-code")));
        // 10 of 100 are used, yet this page shows 0 %, because it goes by the "percentage" of the
        // answer and usage() sends none.
        QTRY_COMPARE(labelText(s, QStringLiteral("account-usage-status")), QStringLiteral("0 % used"));
        // The number of account reads is noted once the page has loaded, so that any further read
        // caused by resizing can be told apart.
        const qsizetype reads = s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/auth/me")).size();
        s.shot(QStringLiteral("desktop-account-confirm"));
        // Half a code is left in the field. It would be lost if the page were created again.
        QVERIFY(s.type(QStringLiteral("account-verify-code"), QStringLiteral("12")));
        // 899 is the widest window that still shows the list, and 900 below is the narrowest that
        // shows the account page, so the two steps pin the limit from both sides.
        s.window().resize(899, 800);
        QTRY_VERIFY(s.find<ProfileList>(QStringLiteral("profile-list")));
        QVERIFY(!s.find(QStringLiteral("desktop-account")));
        s.window().resize(900, 800);
        QTRY_VERIFY(s.find(QStringLiteral("desktop-account")));
        // The same object must come back, not just another page with the same name.
        QCOMPARE(s.find<DesktopAccount>(QStringLiteral("desktop-account")), desktop.data());
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("account-verify-code"))->text(), QStringLiteral("12"));
        // The page loaded once, when it was first shown (the sidebar reads the
        // usage on its own, the account only this page does).
        QVERIFY(s.roundTrip());
        // Going to the list and back must not read the account again. The round trip before it
        // gives such a request the time to be recorded.
        QCOMPARE(s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/auth/me")).size(), reads);
    }

    // A switch between light and dark with the usage and its pace on screen
    // gives the bar the new theme's colour and keeps the rest as it is.
    void appearanceSwitchRecoloursTheUsage_data()
    {
        // Each page has its own bar and summary, so their names are part of the table along with
        // the width that brings up the page.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("summary");
        QTest::newRow("account page") << 1000 << "account-usage-bar" << "account-usage-summary";
        QTest::newRow("profile list") << 600 << "token-usage-bar" << "token-usage-summary";
    }

    void appearanceSwitchRecoloursTheUsage()
    {
        QFETCH(int, width);
        QFETCH(QString, bar);
        QFETCH(QString, summary);
        ScreenFixture s("en");
        // 40 % are used where 50 % would be expected by now, so the page has a pace to show beside
        // the plain share.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"),
                     Reply::json(200, QJsonObject{{QStringLiteral("used"), 40},
                                                  {QStringLiteral("limit"), 100},
                                                  {QStringLiteral("percentage"), 40},
                                                  {QStringLiteral("expectedPercentage"), 50},
                                                  {QStringLiteral("periodStart"), QStringLiteral("2026-03-01T00:00:00Z")}}));
        s.open(QStringLiteral("/profile"), width);
        QTRY_VERIFY(s.find(summary));
        // This is the colour to return to at the end, read while the light theme is in force.
        const QColor light = s.find<PaceBar>(bar)->color();
        applyTheme(halvoTheme(Brightness::dark));
        // The bar may be absent after the switch, and then an invalid colour is kept for the check
        // below. Nothing is checked yet, because a failed QVERIFY leaves the function at once and
        // the dark theme would stay on for the tests that follow.
        const QColor dark = s.find<PaceBar>(bar) ? s.find<PaceBar>(bar)->color() : QColor();
        applyTheme(halvoTheme(Brightness::light));
        QVERIFY(dark.isValid());
        // An unchanged colour would mean that the bar kept the one it was first given.
        QVERIFY(dark != light);
        QVERIFY(s.find(summary));
        // Back in the light theme the bar has exactly its first colour, so the switch leaves no
        // trace.
        QCOMPARE(s.find<PaceBar>(bar)->color(), light);
    }

    void guestSeesTheGuestPageAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        // The two widths lie on either side of 900, where a signed-in user would get different
        // pages.
        QTest::newRow("narrow") << 600;
        QTest::newRow("desktop") << 1200;
    }

    void guestSeesTheGuestPageAtEveryWidth()
    {
        QFETCH(int, width);
        ScreenFixture s("en");
        // The guest's workspace carries this same address, so it is set before the page is opened.
        s.builtInServiceAddress = s.service.origin();
        auto open = std::make_shared<bool>(false);
        // Every reading waits until the test opens it.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), [open](const FakeAgentService::Request &) {
            // A function is registered here and not a single answer, so each request gets a held
            // reply of its own. They share one flag and are all released together.
            return Reply::heldJson(200, R"({"used": 150000, "limit": 200000, "dailyUsed": 20000, "dailyLimit": 50000})",
                                   open);
        });
        s.open(QStringLiteral("/profile"), guestWorkspace(s), width);
        QVERIFY(s.find<GuestProfile>(QStringLiteral("guest-profile")));
        QVERIFY(!s.find(QStringLiteral("desktop-account")));
        QVERIFY(!s.find(QStringLiteral("profile-list")));
        // The default allowance until the service tells the guest's own.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("0 % of your guest allowance used"));
        // The daily share starts at zero as well, so both lines are there before any answer has
        // come.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-daily")), QStringLiteral("Today 0 %"));
        // (On the desktop the sidebar reads the usage too.)
        QTRY_VERIFY(!s.service.requestsTo(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens")).isEmpty());
        *open = true;
        // 150000 of 200000 tokens are 75 %.
        QTRY_COMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("75 % of your guest allowance used"));
        // 20000 of the day's 50000 are 40 %. Both numbers come from one answer, so the second
        // needs no wait.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-daily")), QStringLiteral("Today 40 %"));
        s.shot(QStringLiteral("guest-profile"));
        // The window goes to the other width of the table and so crosses 900 in one direction or
        // the other.
        s.window().resize(width == 600 ? 1200 : 600, 800);
        // The other width's page would be chosen as the resize is laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The posted layout requests were handled just before, and this runs what they caused.
        // Without both steps the check below could pass before the page had reacted to its new
        // width.
        QCoreApplication::processEvents();
        QVERIFY(s.find<GuestProfile>(QStringLiteral("guest-profile")));
    }

    // Cancelling keeps the guest; leaving ends guest mode and its chats.
    void guestLeaves()
    {
        ScreenFixture s("en");
        s.builtInServiceAddress = s.service.origin();
        // The usage is refused for the whole test, so the page has to manage with its default
        // numbers.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), Reply::json(500, QJsonObject{}));
        s.service.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/revoke"), Reply::json(200, QJsonObject{}));
        s.open(QStringLiteral("/profile"), guestWorkspace(s), 600);
        QVERIFY(s.tap(QStringLiteral("guest-leave")));
        QTRY_VERIFY(s.find(QStringLiteral("leave-guest-dialog")));
        QVERIFY(s.tap(QStringLiteral("dialog-cancel")));
        QTRY_VERIFY(!s.find(QStringLiteral("leave-guest-dialog")));
        // The saved workspace is asked and not the page, so cancelling is shown to have left the
        // stored guest alone.
        QVERIFY(s.saved().guest());
        QCOMPARE(s.location(), QStringLiteral("/profile"));
        // A failed refresh left the default numbers.
        QCOMPARE(labelText(s, QStringLiteral("token-usage-percent")), QStringLiteral("0 % of your guest allowance used"));

        QVERIFY(s.tap(QStringLiteral("guest-leave")));
        QTRY_VERIFY(s.find(QStringLiteral("leave-guest-dialog")));
        QVERIFY(s.tap(QStringLiteral("leave-guest-confirm")));
        // Leaving goes through the service and storage, so the saved state is awaited before the
        // messages are checked.
        QTRY_VERIFY(!s.saved().guest());
        QVERIFY(s.saved().messages().isEmpty());
        // What matters here is that the guest's page is left.
        QTRY_VERIFY(s.location() != QLatin1String("/profile"));
    }

    void desktopGreetingAndNameRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("value");
        // "Dein Profil" is the stored default name and counts as no name, even when the app speaks
        // English. The page then greets without a name and says "Not set".
        QTest::newRow("no name set") << "Dein Profil" << "My account" << "Not set";
        QTest::newRow("a name") << "Ada" << "Hello Ada" << "Ada";
    }

    void desktopGreetingAndNameRow()
    {
        QFETCH(QString, name);
        QFETCH(QString, greeting);
        QFETCH(QString, value);
        ScreenFixture s("en");
        Workspace::Data data;
        data.profileName = name;
        // The name goes through account(), which adds the signed-in account to the data given. The
        // address checked below comes from there.
        s.open(QStringLiteral("/profile"), s.account(data), 1000);
        QCOMPARE(labelText(s, QStringLiteral("account-greeting")), greeting);
        QCOMPARE(labelText(s, QStringLiteral("account-name-value")), value);
        QCOMPARE(labelText(s, QStringLiteral("account-email")), QStringLiteral("ada@example.com"));
        // The name sheet opens empty for the default name.
        QVERIFY(s.tap(QStringLiteral("account-name")));
        QTRY_VERIFY(s.find(QStringLiteral("edit-text-field")));
        QCOMPARE(s.find<QPlainTextEdit>(QStringLiteral("edit-text-field"))->toPlainText(),
                 name == QLatin1String("Dein Profil") ? QString() : name);
    }

    void desktopUsageStatus_data()
    {
        // The service's status and body are the input. The last two columns are the text and the
        // bar's filled part, from 0 to 1.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("bar");
        // A share above zero but below one is shown as 1 %, so 0.4 gives 1 % and a bar of 0.01.
        // The reset date is added because it can be read as a date.
        QTest::newRow("below one percent")
            << 200 << QByteArray(R"({"limit": 100, "used": 0, "percentage": 0.4, "expectedPercentage": 20, "resetAt": "2026-04-01T12:00:00Z"})")
            << "1 % used · reset on April 1" << 0.01;
        // 42.5 is rounded to 43, and the bar follows the rounded number with 0.43, not 0.425.
        // "soon" is no date, so the part about the reset is left out.
        QTest::newRow("reset not a date") << 200 << QByteArray(R"({"limit": 100, "percentage": 42.5, "resetAt": "soon"})")
                                          << "43 % used" << 0.43;
        // Without a limit there is nothing to take a share of, so a sentence replaces the number
        // and the bar stays empty although 5 tokens are used.
        QTest::newRow("no limit") << 200 << QByteArray(R"({"used": 5})") << "No fixed monthly volume" << 0.0;
        // A failure gets a text of its own and an empty bar, so it cannot be taken for a usage of
        // 0 %.
        QTest::newRow("failed") << 500 << QByteArray("{}") << "Not available" << 0.0;
    }

    void desktopUsageStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QFETCH(double, bar);
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), Reply::json(status, answer));
        s.open(QStringLiteral("/profile"), 1000);
        // The answer cannot have been handled yet, as the event loop has not run since the
        // request, so the waiting text must be there from the start.
        QCOMPARE(labelText(s, QStringLiteral("account-usage-status")), QStringLiteral("Loading …"));
        QTRY_COMPARE(labelText(s, QStringLiteral("account-usage-status")), shown);
        QCOMPARE(s.find<PaceBar>(QStringLiteral("account-usage-bar"))->value(), bar);
        if (QByteArray(QTest::currentDataTag()) == "below one percent")
            s.shot(QStringLiteral("desktop-account"));
        // A failed account read keeps the confirmation card hidden.
        QVERIFY(!s.find(QStringLiteral("account-verify")));
    }

    // A code confirms the address: the card goes once the service says so.
    void desktopConfirmsTheAddress()
    {
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(1, 100));
        // The card for the code depends on this field: it shows while the service reports the
        // address as unconfirmed.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
                     Reply::json(200, QJsonObject{{QStringLiteral("emailVerified"), false}}));
        s.service.on(QStringLiteral("POST"), QStringLiteral("/v1/account/verify"), Reply::json(200, QJsonObject{}));
        s.open(QStringLiteral("/profile"), 1000);
        QTRY_VERIFY(s.find(QStringLiteral("account-verify")));
        // An empty field is sent as it is; the service answers.
        QVERIFY(s.tap(QStringLiteral("account-verify-resend")));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("New code is on its way."));
        QVERIFY(s.type(QStringLiteral("account-verify-code"), QStringLiteral("123456")));
        // This takes the place of the earlier answer and has to be registered before the tap,
        // because the page reads the account again after a confirmed code.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
                     Reply::json(200, QJsonObject{{QStringLiteral("emailVerified"), true}}));
        QVERIFY(s.tap(QStringLiteral("account-verify-confirm")));
        QTRY_COMPARE(s.messageBarText(), QStringLiteral("E-mail confirmed."));
        // The card goes after the new reading has come in, which can be later than the message, so
        // this waits by itself.
        QTRY_VERIFY(!s.find(QStringLiteral("account-verify")));
        const auto sent = s.service.requestsTo(QStringLiteral("POST"), QStringLiteral("/v1/account/verify"));
        // Asking for a new code and confirming one use the same path, and the body tells them
        // apart: the first is an empty object and the second carries the code.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].json().toObject(), QJsonObject{});
        QCOMPARE(sent[1].json().toObject(), (QJsonObject{{QStringLiteral("code"), QStringLiteral("123456")}}));
        QCOMPARE(s.find<QLineEdit>(QStringLiteral("account-verify-code")), nullptr);
    }

    // Without a connection the page shows the account rows it can and asks nothing.
    void desktopWithoutService()
    {
        // The data is put together by hand, since an account from the fixture would bring a
        // service address along.
        ScreenFixture s("en");
        Workspace::Data data;
        data.onboardingCompleted = true;
        data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
        // A token and an e-mail address are stored but no service address, so the missing
        // connection alone must hide the rows that need the service.
        data.apiToken = QStringLiteral("tok-1");
        data.accountEmail = QStringLiteral("ada@example.com");
        s.open(QStringLiteral("/profile"), Workspace(data), 1000);
        QVERIFY(s.find(QStringLiteral("desktop-account")));
        QVERIFY(!s.find(QStringLiteral("account-usage")));
        QVERIFY(!s.find(QStringLiteral("account-change-password")));
        QVERIFY(!s.find(QStringLiteral("account-delete")));
        // Signing out stays possible, as it is in the profile list without a service.
        QVERIFY(s.find(QStringLiteral("account-sign-out")));
        QVERIFY(s.roundTrip());
        // No request of any kind may have gone out, which covers the usage, the account and the
        // sidebar together. The round trip before it gives a late one time to arrive.
        QVERIFY(s.service.requests().isEmpty());
    }

    // The drop-downs store their choice.
    // Opened straight at a desktop width, the account page takes its column's
    // full width, as it does when reached by widening the window.
    void desktopPageFillsItsColumn_data()
    {
        // The width is the final one. With "widened" set, the page is opened at 600 first and
        // reaches that width by a resize.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("widened");
        QTest::newRow("opened at 1000") << 1000 << false;
        QTest::newRow("opened at 1300") << 1300 << false;
        QTest::newRow("widened to 1300") << 1300 << true;
    }

    void desktopPageFillsItsColumn()
    {
        QFETCH(int, width);
        QFETCH(bool, widened);
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(10, 100));
        // At 600 the list is shown, so the widened case creates the account page during the resize
        // and not on opening.
        s.open(QStringLiteral("/profile"), widened ? 600 : width);
        if (widened)
            s.window().resize(width, 800);
        QTRY_VERIFY(s.find(QStringLiteral("account-rows")));
        auto *page = s.find<DesktopAccount>(QStringLiteral("desktop-account"));
        // The page's width means something only once it is on screen, so its visibility is awaited
        // before anything is measured.
        QTRY_VERIFY(page->isVisible());
        // The page takes the room beside the sidebar (about 260 wide), up to
        // the shell's 1000; its column is at most 820 wide with 40 on either side.
        QTRY_VERIFY(page->width() >= qMin(1000, s.window().width() - 300));
        // For a page 700 wide the column is 700 - 80 = 620, and the rows must reach 600. For a
        // page of 1000 the limit of 820 applies, and they must reach 800. The 20 pixels leave room
        // for small differences in the layout.
        const int column = qMin(820, page->width() - 80);
        QTRY_VERIFY(s.find(QStringLiteral("account-rows"))->width() >= column - 20);
        QVERIFY(s.find(QStringLiteral("account-usage"))->width() >= column - 20);
    }

    // The confirmation's buttons grow with a longer label after a switch of
    // language: all of it shows.
    void desktopButtonsFitTheirLabelsAfterALanguageSwitch()
    {
        // With the app's style, whose buttons carry their padding.
        applyTheme(halvoTheme(Brightness::light));
        ScreenFixture s("en");
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/usage/tokens"), usage(1, 100));
        // The two buttons belong to the confirmation card, which needs an unconfirmed address to
        // show.
        s.service.on(QStringLiteral("GET"), QStringLiteral("/v1/auth/me"),
            Reply::json(200, QJsonObject { { QStringLiteral("emailVerified"), false } }));
        s.open(QStringLiteral("/profile"), 1000);
        QTRY_VERIFY(s.find(QStringLiteral("account-verify-confirm")));
        QTRY_VERIFY(s.find(QStringLiteral("account-verify-confirm"))->isVisible());
        // The page was laid out with English labels first. The scope lasts to the end of the test,
        // so the German texts stay in force while the buttons are measured.
        const LanguageScope german("de");
        // Changing the language does not by itself touch labels already on screen, so their texts
        // are set again here.
        reapplyTexts();
        QTRY_COMPARE(
            s.find<QPushButton>(QStringLiteral("account-verify-confirm"))->text(), QStringLiteral("Bestätigen"));
        for (const QString &name :
            { QStringLiteral("account-verify-confirm"), QStringLiteral("account-verify-resend") }) {
            // The needed width is measured from the button's own font and present text, so the
            // check holds whatever font the machine uses.
            auto *button = s.find<QPushButton>(name);
            // The label and the least padding of a text button.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 24;
            // The layout may give the new width a moment later, so this waits. On failure it
            // prints the button's name with both widths.
            QTRY_VERIFY2(button->width() >= needed,
                qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(button->width()).arg(needed)));
        }
        s.shot(QStringLiteral("desktop-account-german"));
    }

    void desktopDropDowns()
    {
        ScreenFixture s("en");
        s.service.on(QStringLiteral("PATCH"), QStringLiteral("/v1/auth/me"), Reply::json(200, QJsonObject{}));
        s.open(QStringLiteral("/profile"), 1000);
        auto *size = s.find<QComboBox>(QStringLiteral("desktop-chat-text-size"));
        QCOMPARE(size->currentText(), QStringLiteral("Default"));
        // There are four sizes, so index 3, used next, is the last entry.
        QCOMPARE(size->count(), 4);
        // QComboBox sends activated when the user picks an entry. Sending it by hand does not move
        // the current entry, so the "Large" below must come from the page following the stored
        // choice.
        emit size->activated(3);
        QTRY_COMPARE(s.saved().chatTextScale(), 1.125);
        QCOMPARE(size->currentText(), QStringLiteral("Large"));
        auto *language = s.find<QComboBox>(QStringLiteral("desktop-language"));
        // The entry's data is checked before it is used, so a changed order of languages fails
        // here and not as a puzzling saved value.
        QCOMPARE(language->itemData(1).toString(), QStringLiteral("de"));
        emit language->activated(1);
        // The stored value is the code held in the entry's data, not the text shown in the list.
        QTRY_COMPARE(s.saved().language(), QStringLiteral("de"));
    }
};

HALVO_TEST(ProfileScreensTest)
#include "ProfileScreensTest.moc"
