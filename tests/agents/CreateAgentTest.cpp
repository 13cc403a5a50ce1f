#include "agents/AgentsTestSupport.h"
#include "design/AgentAvatar.h"
#include "design/ThemedLabel.h"
#include "features/agents/CreateAgentScreen.h"
#include "features/avatars/AvatarLibraryScreen.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// A signed-in account that has not made its first agent yet.
Workspace newAccount(const ScreenFixture &s)
{
    return s.signedIn();
}

CreateAgentScreen *createPage(ScreenFixture &s)
{
    return qobject_cast<CreateAgentScreen *>(s.page());
}

} // namespace

class CreateAgentTest : public QObject {
    Q_OBJECT
private slots:
    void modes_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("firstAgent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("createLabel");
        QTest::newRow("first agent") << "/setup" << true << "" << "Your first agent" << "Create agent & open chat";
        QTest::newRow("normal") << "/chats/new" << false << "Mika" << "Create new agent" << "Create agent";
    }
    // First-agent mode starts empty with a way to sign out; normal mode
    // suggests a name and has a way back.
    void modes()
    {
        QFETCH(QString, location);
        QFETCH(bool, firstAgent);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, createLabel);
        ScreenFixture s("en");
        s.open(location, firstAgent ? newAccount(s) : s.account());
        QCOMPARE(s.location(), location);
        QVERIFY(createPage(s));
        QCOMPARE(createPage(s)->firstAgent(), firstAgent);
        QCOMPARE(s.find<QLineEdit>("agent-name")->text(), name);
        QCOMPARE(s.find<ThemedLabel>("screen-title")->text(), title);
        auto *create = s.find<QPushButton>("create-agent");
        QCOMPARE(create->text().replace("&&", "&"), createLabel);
        QCOMPARE(create->isEnabled(), !firstAgent);
        QCOMPARE(s.find("sign-out") != nullptr, firstAgent);
        QCOMPARE(s.find("back") != nullptr, !firstAgent);
        // The chosen face is Atlas, ringed; the others are not.
        QVERIFY(s.find<QAbstractButton>("face-atlas")->isChecked());
        QVERIFY(!s.find<QAbstractButton>("face-emma")->isChecked());
        QCOMPARE(s.find("face-nova")->accessibleName(), QStringLiteral("Avatar nova"));
        s.shot(firstAgent ? "setup" : "create-agent");
    }

    // Blank names wait; Return does not create; the name goes out trimmed with
    // the chosen face, and the new agent's chat opens.
    void createsWithTrimmedName()
    {
        ScreenFixture s;
        s.service.on("POST", "/v1/agents", echoCreatedAgent);
        s.open("/chats/new", s.account(), 1280);
        auto *name = s.find<QLineEdit>("agent-name");
        name->clear();
        QVERIFY(s.type("agent-name", "   "));
        QVERIFY(!s.find<QPushButton>("create-agent")->isEnabled());
        name->clear();
        QVERIFY(s.type("agent-name", "  Ada  "));
        QVERIFY(s.tap("face-nova"));
        // A create would have made the page busy before the key press returned.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!createPage(s)->isBusy());
        QVERIFY(s.find<QPushButton>("create-agent")->isEnabled());

        QVERIFY(s.tap("create-agent"));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/srv-1"));
        const auto posts = s.service.requestsTo("POST", "/v1/agents");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().json().toObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Ada"));
        QCOMPARE(body.value("avatar").toString(), QStringLiteral("nova"));
        QVERIFY(body.value("avatarDesign").isNull() || body.value("avatarDesign").isUndefined());
        QVERIFY(s.saved().agent("srv-1"));
    }

    void refusals_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("agent limit") << Reply::json(409, QByteArray(R"({"error":"Dein Agentenlimit ist erreicht. Entferne einen bestehenden Agenten, um einen neuen anzulegen."})"))
                                     << "Dein Agentenlimit ist erreicht. Entferne einen bestehenden Agenten, um einen neuen anzulegen.";
        QTest::newRow("no id in the answer") << Reply::json(201, QByteArray(R"({"name":"Ada"})"))
                                             << "Das hat nicht geklappt. Deine Änderung wurde nicht gespeichert. Bitte versuche es erneut.";
    }
    // A refused creation says why and leaves the form as it was, ready again.
    void refusals()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, shown);
        ScreenFixture s("de");
        s.service.on("POST", "/v1/agents", reply);
        s.open("/setup", newAccount(s));
        QVERIFY(s.type("agent-name", "Ada"));
        QVERIFY(s.tap("face-sage"));
        QVERIFY(s.tap("create-agent"));
        QVERIFY(!s.find<QPushButton>("create-agent")->isEnabled());
        QTRY_VERIFY(!createPage(s)->isBusy());
        QCOMPARE(s.messageBarText(), shown);
        QCOMPARE(s.location(), QStringLiteral("/setup"));
        QCOMPARE(s.find<QLineEdit>("agent-name")->text(), QStringLiteral("Ada"));
        QCOMPARE(createPage(s)->chosenFace(), AvatarKind::sage);
        QVERIFY(s.find<QPushButton>("create-agent")->isEnabled());
        QVERIFY(!s.saved().onboardingCompleted());
    }

    // A template from the studio names the button, shows its face large and
    // rings its base; a face of the user's own drops it again, and leaving the
    // studio without a choice keeps it.
    void studioPick()
    {
        ScreenFixture s("en");
        AvatarPreset own{QStringLiteral("p1"), QStringLiteral("Tom & Jerry"),
                         {AvatarKind::emma, EyeShape::round, MouthShape::calm, EyeTone::rose, false}};
        Workspace::Data data;
        data.avatarPresets = {own};
        s.open("/setup", s.signedIn(data));
        auto *studio = s.find<QPushButton>("open-studio");
        QCOMPARE(studio->text(), QStringLiteral("Design in the avatar studio"));
        QVERIFY(!studio->icon().isNull());

        QVERIFY(s.tap("open-studio"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars?pick=true"));
        QVERIFY(s.tap("use-avatar-p1"));
        QTRY_COMPARE(s.location(), QStringLiteral("/setup"));
        QTRY_VERIFY(createPage(s)->studioPick());
        // The name shows as typed: its "&" marks no keyboard shortcut.
        QCOMPARE(studio->text(), QStringLiteral("Studio: Tom && Jerry"));
        QVERIFY(QKeySequence::mnemonic(studio->text()).isEmpty());
        QCOMPARE(s.find<AgentAvatar>("agent-face")->shownDesign(), own.design);
        QVERIFY(s.find<QAbstractButton>("face-emma")->isChecked());
        QVERIFY(!s.find<QAbstractButton>("face-atlas")->isChecked());

        // Into the studio and out again without a choice.
        QVERIFY(s.tap("open-studio"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars?pick=true"));
        QVERIFY(s.tap("back"));
        QTRY_COMPARE(s.location(), QStringLiteral("/setup"));
        QTest::qWait(0);
        QCOMPARE(createPage(s)->studioPick()->id, QStringLiteral("p1"));

        QVERIFY(s.tap("face-nova"));
        QVERIFY(!createPage(s)->studioPick());
        QCOMPARE(studio->text(), QStringLiteral("Design in the avatar studio"));
        QCOMPARE(s.find<AgentAvatar>("agent-face")->shownDesign(), AvatarDesign::defaultFor(AvatarKind::nova));
    }

    // A template designed in pick mode comes back through the library to the
    // page and goes out with the new agent.
    void designedTemplateComesBackThroughTheLibrary()
    {
        ScreenFixture s;
        s.service.on("POST", "/v1/agents", echoCreatedAgent);
        s.open("/chats/new", s.account());
        QVERIFY(s.tap("open-studio"));
        QTRY_VERIFY(s.find("new-avatar"));
        QVERIFY(s.tap("new-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars/new?pick=true"));
        QVERIFY(s.tap("robot-sage"));
        QVERIFY(s.tap("tone-mint"));
        QVERIFY(s.tap("save-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/new"));
        QTRY_VERIFY(createPage(s)->studioPick());
        const AvatarPreset pick = *createPage(s)->studioPick();
        QCOMPARE(pick.design.base, AvatarKind::sage);
        QCOMPARE(pick.design.eyeTone, EyeTone::mint);
        QCOMPARE(createPage(s)->chosenFace(), AvatarKind::sage);

        QVERIFY(s.tap("create-agent"));
        QTRY_COMPARE(s.location(), QStringLiteral("/chats/chat/srv-1"));
        const QJsonObject body = s.service.requestsTo("POST", "/v1/agents").first().json().toObject();
        QCOMPARE(body.value("avatar").toString(), QStringLiteral("sage"));
        QCOMPARE(body.value("avatarPresetId").toString(), pick.id);
        QCOMPARE(body.value("avatarDesign").toObject().value("eyeTone").toString(), QStringLiteral("mint"));
    }

    // "Sign out" on the first-agent page signs out; the redirect leaves the page.
    void signOutLeavesSetup()
    {
        ScreenFixture s;
        s.service.on("POST", "/v1/auth/revoke", Reply::json(200, QByteArray("{}")));
        s.open("/setup", newAccount(s));
        QVERIFY(s.tap("sign-out"));
        QTRY_COMPARE(s.location(), QStringLiteral("/login"));
        QCOMPARE(s.service.requestsTo("POST", "/v1/auth/revoke").size(), 1);
    }
};

HALVO_TEST(CreateAgentTest)
#include "CreateAgentTest.moc"
