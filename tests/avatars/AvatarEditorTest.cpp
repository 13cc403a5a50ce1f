#include "agents/AgentsTestSupport.h"
#include "design/AgentAvatar.h"
#include "design/RobotPortrait.h"
#include "design/ThemedLabel.h"
#include "features/avatars/AvatarEditorScreen.h"
#include "design/AvatarStudio.h"
#include "design/ScrollColumn.h"
#include "design/Overlay.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPaintEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

Q_DECLARE_METATYPE(halvo::AvatarDesign)

namespace {

AvatarEditorScreen *editor(ScreenFixture &s)
{
    return qobject_cast<AvatarEditorScreen *>(s.page());
}

// Sets every control by clicking, as a user would.
void design(ScreenFixture &s, const AvatarDesign &d)
{
    QVERIFY(s.tap("robot-" + enumName(d.base)));
    QVERIFY(s.tap("eyes-" + enumName(d.eyes)));
    QVERIFY(s.tap("mouth-" + enumName(d.mouth)));
    QVERIFY(s.tap("tone-" + enumName(d.eyeTone)));
    if (s.find<QAbstractButton>("rosy-cheeks")->isChecked() != d.cheeks)
        QVERIFY(s.tap("rosy-cheeks"));
}

// The design as our writer puts it into the workspace file and request bodies.
QByteArray designJson(const AvatarDesign &d)
{
    return QStringLiteral(R"({"base":"%1","eyes":"%2","mouth":"%3","eyeTone":"%4","cheeks":%5})")
        .arg(enumName(d.base), enumName(d.eyes), enumName(d.mouth), enumName(d.eyeTone),
             d.cheeks ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// Collects, in window coordinates, what the window's widgets repaint while it lives.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *window) : _window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    QRegion painted;
    bool portraitPainted = false;
    QWidget *portrait = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != _window)
            return false;
        portraitPainted |= widget == portrait;
        const QRegion region = static_cast<QPaintEvent *>(event)->region();
        painted += region.translated(widget->mapTo(_window, QPoint()));
        return false;
    }

private:
    QWidget *_window;
};

QRegion inWindow(QWidget *widget)
{
    return QRegion(QRect(widget->mapTo(widget->window(), QPoint()), widget->size()));
}

} // namespace

class AvatarEditorTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<AvatarDesign>("d");
        QTest::newRow("emma, the default look")
            << AvatarDesign{AvatarKind::emma, EyeShape::smile, MouthShape::smile, EyeTone::ivory, true};
        QTest::newRow("atlas, round, amazed, ice, no cheeks")
            << AvatarDesign{AvatarKind::atlas, EyeShape::round, MouthShape::surprised, EyeTone::ice, false};
        QTest::newRow("nova, focused, calm, mint")
            << AvatarDesign{AvatarKind::nova, EyeShape::focused, MouthShape::calm, EyeTone::mint, true};
        QTest::newRow("sage, smiling, calm, rose, no cheeks")
            << AvatarDesign{AvatarKind::sage, EyeShape::smile, MouthShape::calm, EyeTone::rose, false};
        QTest::newRow("emma, focused, amazed, gold")
            << AvatarDesign{AvatarKind::emma, EyeShape::focused, MouthShape::surprised, EyeTone::gold, true};
    }
    // What the controls say goes to the service and into the workspace file
    // byte for byte, and comes back from the file as the same design.
    void roundTrip()
    {
        QFETCH(AvatarDesign, d);
        ScreenFixture s;
        s.service.on("PATCH", "/v1/agents/a1", echoAgent);
        s.open("/chats", s.account(), 1280);
        auto pushed = start(s.router().push("/avatars/new?agent=a1"));
        design(s, d);
        QCOMPARE(editor(s)->design(), d);
        QCOMPARE(editor(s)->preview()->shownDesign(), d);
        QVERIFY(s.tap("save-avatar"));
        QTRY_VERIFY(pushed->done);
        const std::optional<AvatarPreset> saved = presetFromResult(*pushed->value);
        QVERIFY(saved);
        QCOMPARE(saved->design, d);

        const auto patches = s.service.requestsTo("PATCH", "/v1/agents/a1");
        QCOMPARE(patches.size(), 1);
        QVERIFY2(patches.first().body.contains("\"avatarDesign\":" + designJson(d)), patches.first().body.constData());
        QFile file(s.workspacePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // Once in the template, once in the agent.
        QVERIFY(stored.contains("\"design\":" + designJson(d)));
        QVERIFY(stored.contains("\"avatarDesign\":" + designJson(d)));

        const Workspace reread = s.saved();
        QCOMPARE(reread.avatarPresets().first().design, d);
        QCOMPARE(reread.agent("a1")->avatarDesign(), std::optional<AvatarDesign>(d));
        QCOMPARE(reread.agent("a1")->avatarPresetId(), std::optional<QString>(saved->id));

        // Opened again, the editor shows exactly that design.
        auto again = start(s.router().push(avatarEditorLocation(saved->id, {})));
        QCOMPARE(editor(s)->design(), d);
        QCOMPARE(s.find<QAbstractButton>("tone-" + enumName(d.eyeTone))->isChecked(), true);
        QCOMPARE(s.find<QAbstractButton>("rosy-cheeks")->isChecked(), d.cheeks);
    }

    // A built-in template starts a new template of the user's own.
    void builtInStartsANewTemplate()
    {
        ScreenFixture s("en");
        s.open("/avatars", s.account(), 1280);
        QVERIFY(s.tap("edit-avatar-builtin:nova"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars/builtin%3Anova/edit"));
        QCOMPARE(editor(s)->design(), AvatarDesign::defaultFor(AvatarKind::nova));
        QCOMPARE(s.find<QLineEdit>("avatar-name")->text(), QStringLiteral("My robot"));
        QCOMPARE(s.find<QPushButton>("save-avatar")->text(), QStringLiteral("Save avatar"));
        QVERIFY(s.find("avatar-copies-note"));
        s.shot("avatar-editor");
        QVERIFY(s.tap("save-avatar"));
        QTRY_COMPARE(s.location(), QStringLiteral("/avatars"));
        const QList<AvatarPreset> own = s.saved().avatarPresets();
        QCOMPARE(own.size(), 1);
        QVERIFY(!own.first().builtIn());
        QCOMPARE(own.first().name, QStringLiteral("My robot"));
        QCOMPARE(builtInAvatarPresets().at(2).design, AvatarDesign::defaultFor(AvatarKind::nova));
    }

    // An own template saved unchanged keeps its id and place.
    void ownTemplateKeepsItsPlace()
    {
        ScreenFixture s;
        Workspace::Data data;
        data.avatarPresets = {{"p1", "One", AvatarDesign::defaultFor(AvatarKind::emma)},
                              {"p2", "Two", AvatarDesign::defaultFor(AvatarKind::sage)}};
        s.open("/chats", s.account(data));
        auto pushed = start(s.router().push("/avatars/p2/edit"));
        QVERIFY(!editor(s)->isDirty());
        QCOMPARE(s.find<QLineEdit>("avatar-name")->text(), QStringLiteral("Two"));
        QVERIFY(s.tap("save-avatar"));
        QTRY_VERIFY(pushed->done);
        QCOMPARE(presetFromResult(*pushed->value)->id, QStringLiteral("p2"));
        const QList<AvatarPreset> own = s.saved().avatarPresets();
        QCOMPARE(own.size(), 2);
        QCOMPARE(own.at(1).id, QStringLiteral("p2"));
    }

    // Changes that come back to the start leave nothing to discard; a dirty
    // editor asks once, stays on "Keep designing" and leaves on "Discard".
    void leaving()
    {
        ScreenFixture s;
        s.open("/chats", s.account());
        auto pushed = start(s.router().push("/avatars/new"));
        const AvatarDesign initial = editor(s)->design();
        editor(s)->shuffle();
        design(s, initial);
        QVERIFY(!editor(s)->isDirty());
        QVERIFY(s.tap("eyes-round"));
        QVERIFY(editor(s)->isDirty());

        QVERIFY(s.tap("back"));
        QTRY_VERIFY(s.find("keep-designing"));
        QVERIFY(s.tap("back"));
        QTest::qWait(0);
        QCOMPARE(s.window().findChildren<QWidget *>("discard-design-dialog").size(), 1);
        QVERIFY(s.tap("keep-designing"));
        QTRY_VERIFY(!s.find("keep-designing"));
        QVERIFY(!pushed->done);
        QTRY_VERIFY(!editor(s)->isAsking());

        QVERIFY(s.tap("back"));
        QTRY_VERIFY(s.find("discard-design"));
        QVERIFY(s.tap("discard-design"));
        QTRY_VERIFY(pushed->done);
        QVERIFY(!pushed->value->isValid());
        QVERIFY(s.saved().avatarPresets().isEmpty());

        // Nothing to lose: Escape leaves at once.
        auto clean = start(s.router().push("/avatars/new"));
        QTRY_VERIFY(Overlay::openOverlays(&s.window()).isEmpty());
        QTest::keyClick(editor(s), Qt::Key_Escape);
        QTRY_VERIFY(clean->done);
        QVERIFY(!s.find("discard-design"));
    }

    void layout_data()
    {
        QTest::addColumn<int>("columnWidth");
        QTest::addColumn<bool>("beside");
        QTest::newRow("760") << 760 << true;
        QTest::newRow("759") << 759 << false;
    }
    // The preview stands beside the controls from a column of 760 pixels on;
    // crossing that width moves the two columns, it builds nothing anew.
    void layout()
    {
        QFETCH(int, columnWidth);
        QFETCH(bool, beside);
        ScreenFixture s;
        s.open("/avatars/new", s.account(), 900);
        QWidget *column = editor(s)->findChild<ScrollColumn *>()->columnWidget();
        QTRY_VERIFY(column->width() < 880);
        const QList<QWidget *> before = editor(s)->findChildren<QWidget *>();
        // The page's scroll bar can come or go as it lays out at a new width:
        // the window follows until the column has the width asked for.
        QTRY_VERIFY([&] {
            if (column->width() != columnWidth)
                s.window().resize(s.window().width() - (column->width() - columnWidth), 800);
            return column->width() == columnWidth;
        }());
        QTRY_COMPARE(editor(s)->previewBeside(), beside);
        s.shot("avatar-editor-new");
        s.window().resize(beside ? 420 : 1280, 800);
        QTRY_COMPARE(editor(s)->previewBeside(), !beside);
        QCOMPARE(editor(s)->findChildren<QWidget *>(), before);
        s.shot("avatar-editor-new");
    }

    // The robot tiles are announced as robots, in the app's language.
    void robotTilesAreAnnounced_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("nova");
        QTest::newRow("English") << "en" << "Robot Nova";
        QTest::newRow("German") << "de" << "Roboter Nova";
    }
    void robotTilesAreAnnounced()
    {
        QFETCH(QString, language);
        QFETCH(QString, nova);
        ScreenFixture s(language.toLatin1().constData());
        s.open("/avatars/new", s.account(), 900);
        QCOMPARE(s.find<QAbstractButton>("robot-nova")->accessibleName(), nova);
        QCOMPARE(s.find<QAbstractButton>("robot-nova")->text(), QStringLiteral("Nova"));
    }

    // With reduced motion the note shows and the preview stays still.
    void reducedMotion()
    {
        ScreenFixture s;
        s.open("/avatars/new", s.account());
        QVERIFY(!s.find("reduce-motion-note"));
        setReduceMotion(true);
        QVERIFY(s.tap("test-blinking"));
        QVERIFY(editor(s)->isBlinking());
        QVERIFY(s.find("reduce-motion-note"));
        QVERIFY(!editor(s)->preview()->portrait()->isBlinking());
        setReduceMotion(false);
        QTRY_VERIFY(editor(s)->preview()->portrait()->isBlinking());
        QVERIFY(!s.find("reduce-motion-note"));
    }

    // A change repaints the preview and the control that changed; the page is
    // never built again.
    void changesRepaintOnlyThePreview()
    {
        ScreenFixture s;
        s.open("/avatars/new", s.account(), 1280);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QList<QWidget *> before = editor(s)->findChildren<QWidget *>();
        QWidget *previous = nullptr;
        for (const QString &control : QStringList{"tone-gold", "eyes-focused", "mouth-calm", "robot-nova", "rosy-cheeks"}) {
            auto *clicked = s.find<QAbstractButton>(control);
            // What may repaint: the preview, the choices of the control that
            // changed, and the control the pointer just left.
            QRegion allowed = inWindow(editor(s)->preview());
            if (previous)
                allowed += inWindow(previous);
            previous = clicked;
            if (clicked->group())
                for (QAbstractButton *choice : clicked->group()->buttons())
                    allowed += inWindow(choice);
            else
                allowed += inWindow(clicked);
            PaintRecorder paints(&s.window());
            paints.portrait = editor(s)->preview()->portrait();
            QVERIFY(s.tap(control));
            QTRY_VERIFY(paints.portraitPainted);
            QCoreApplication::processEvents();
            QVERIFY2((paints.painted - allowed).isEmpty(), qPrintable(control));
        }
        QCOMPARE(editor(s)->findChildren<QWidget *>(), before);
    }
};

HALVO_TEST(AvatarEditorTest)
#include "AvatarEditorTest.moc"
