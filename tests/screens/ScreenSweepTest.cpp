// Every page the app registers, opened at a sample location of its route:
// it opens without a warning, keeps itself and what was typed through a
// switch to German, shows every bound text in German afterwards, names its
// controls for screen readers and carries an object name. A screen joins by
// being registered; a registered route without a sample below fails here.
#include "navigation/Routes.h"
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

using namespace halvo;
using namespace halvo::test;
using Reply = FakeAgentService::Reply;

namespace {

// Who is at the device when the page opens.
enum class Session {
    signedOut, // the account pages
    settingUp, // signed in, no agent made yet
    team,      // signed in with agents, tasks and approvals
};

struct Sample {
    QString location;
    Session session = Session::team;
    // A widget that shows once what the page loads has arrived; empty when
    // the page loads nothing.
    QString loaded;
    // The same on a desktop-wide window.
    QString loadedOnDesktop = loaded;
};

// A sample location for every route of the route table. A route that
// redirects away for every session has none, so registering it fails here
// until it can be reached.
const QHash<QString, Sample> &samples()
{
    static const QHash<QString, Sample> table{
        {routes::welcome, {"/welcome", Session::signedOut, {}}},
        {routes::registration, {"/register", Session::signedOut, {}}},
        {routes::login, {"/login?registered=1", Session::signedOut, {}}},
        {routes::forgot, {"/forgot", Session::signedOut, {}}},
        {routes::verify, {"/verify?email=ada%40example.com", Session::signedOut, {}}},
        {routes::setup, {"/setup", Session::settingUp, {}}},
        {routes::workspaceFiles, {"/workspaces/a1?runId=r1&tab=files", Session::team, {}}},
        {routes::responseUsage, {"/usage/r1", Session::team, "usage-input"}},
        {routes::avatarLibrary, {"/avatars?agent=a1", Session::team, {}}},
        {routes::avatarNew, {"/avatars/new?agent=a1", Session::team, {}}},
        {routes::avatarEdit, {"/avatars/p1/edit", Session::team, {}}},
        // On the desktop the list is the compact rail, which shows no notices.
        {routes::chats, {"/chats", Session::team, "notice-n1", {}}},
        {routes::createAgent, {"/chats/new", Session::team, {}}},
        {routes::chat, {"/chats/chat/a1", Session::team, "tools-menu"}},
        {routes::agentProfile, {"/chats/agent/a1", Session::team, {}}},
        {routes::tasks, {"/tasks", Session::team, {}}},
        {routes::approvals, {"/approvals", Session::team, {}}},
        {routes::profile, {"/profile", Session::team, {}}},
        {routes::settings, {"/profile/settings", Session::team, {}}},
        {routes::knowledge, {"/knowledge", Session::team, {}}},
        {routes::calendar, {"/calendar", Session::team, {}}},
    };
    return table;
}

Agent agent(const QString &id, const QString &name, AgentType type, std::optional<QString> conversation)
{
    Agent::Data data;
    data.id = id;
    data.name = name;
    data.role = QStringLiteral("Research");
    data.agentType = type;
    data.conversationId = std::move(conversation);
    return Agent(std::move(data));
}

Workspace workspaceFor(Session session, const ScreenFixture &s)
{
    switch (session) {
    case Session::signedOut: {
        Workspace::Data data;
        data.profileName = QStringLiteral("Ada");
        data.accountEmail = QStringLiteral("ada@example.com");
        data.hasSeenWelcome = true;
        return Workspace(data);
    }
    case Session::settingUp:
        return s.signedIn();
    case Session::team:
        break;
    }
    Workspace::Data data;
    data.aiConsent = true;
    data.agents = {agent(QStringLiteral("a1"), QStringLiteral("Ada"), AgentType::assistant, QStringLiteral("c1")),
                   agent(QStringLiteral("b2"), QStringLiteral("Bea"), AgentType::chat, QStringLiteral("c2"))};
    data.messages = MessageList({makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("Hello"), true),
                                 makeMessage(QStringLiteral("m2"), QStringLiteral("a1"), QStringLiteral("Hi there"), false)});
    data.tasks = {AgentTask{QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("Write the report"),
                            QStringLiteral("Today"), TaskStatus::inProgress},
                  AgentTask{QStringLiteral("t2"), QStringLiteral("b2"), QStringLiteral("Book the trip"), {},
                            TaskStatus::planned}};
    Approval mail;
    mail.id = QStringLiteral("ap1");
    mail.agentId = QStringLiteral("a1");
    mail.recipient = QStringLiteral("ben@example.com");
    mail.subject = QStringLiteral("Invoice");
    mail.body = QStringLiteral("Dear Ben,\nthe invoice is attached.");
    mail.tool = QStringLiteral("mail.send");
    data.approvals = {mail};
    data.avatarPresets = {{QStringLiteral("p1"), QStringLiteral("Rosie"), AvatarDesign::defaultFor(AvatarKind::emma)}};
    return s.account(data);
}

// What the pages load, answered; every other request is noted so that a
// page whose loads the sweep does not answer is found. The workspace's own
// reads find the service unreachable at once (the connection closes before
// any answer): the pages show the stored workspace, offline, without waiting
// for a read's time-out first. A chat's page of messages stays unanswered.
void serveTeam(FakeAgentService &service, QStringList &unanswered)
{
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        service.on(QString::fromLatin1(method), QStringLiteral(".*"),
                   [&unanswered](const FakeAgentService::Request &request) {
                       unanswered << request.method + QLatin1Char(' ') + request.path;
                       return Reply::json(404, QByteArray("{}"));
                   });
    // The workspace reads fail at once, so a signed-in page shows what it
    // holds without waiting for the read's time-out.
    for (const char *read : {"/v1/auth/me", "/v1/agents", "/v1/tasks", "/v1/approvals"})
        service.on("GET", QString::fromLatin1(read), Reply::json(503, QByteArray("{}")));
    service.on("GET", "/v1/conversations/[^/]+/messages", Reply::stalled());
    service.on("GET", "/v1/usage/tokens", Reply::json(200, QJsonObject{{"limit", 100}, {"percentage", 60}}));
    service.on("GET", "/v1/conversations/c1/context", Reply::json(200, QJsonObject{{"mode", "full"}}));
    service.on("GET", "/v1/notifications",
               Reply::json(200, QJsonObject{{"notifications", QJsonArray{QJsonObject{{"id", "n1"},
                                                                                    {"agentId", "b2"},
                                                                                    {"title", "Report ready"},
                                                                                    {"body", "Ada finished it."}}}}}));
    service.on("GET", "/v1/agents/a1/tool-groups",
               Reply::json(200, QJsonObject{{"groups", QJsonArray{QJsonObject{{"id", "web"},
                                                                              {"label", "Web"},
                                                                              {"tools", QJsonArray{"web.search"}},
                                                                              {"status", "active"}}}}}));
    service.on("GET", "/v1/runs/r1/usage",
               Reply::json(200, QJsonObject{{"runId", "r1"},
                                            {"agentId", "a1"},
                                            {"inputTokens", 1200},
                                            {"outputTokens", 345},
                                            {"toolCalls", 2},
                                            {"settled", true}}));
}

// Every warning and critical message while it lives, still passed on.
class WarningTrap {
public:
    WarningTrap()
    {
        messages().clear();
        previous() = qInstallMessageHandler(&WarningTrap::handle);
    }
    ~WarningTrap() { qInstallMessageHandler(previous()); }
    WarningTrap(const WarningTrap &) = delete;
    WarningTrap &operator=(const WarningTrap &) = delete;

    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The offscreen platform's own, on showing any window.
        static const QString platformNote = QStringLiteral("This plugin does not support propagateSizeHints()");
        if ((type == QtWarningMsg || type == QtCriticalMsg) && message != platformNote)
            messages() << message;
        if (previous())
            previous()(type, context, message);
    }
};

// A widget as a reader of the check's output can find it.
QString describe(const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            path.prepend(w->objectName());
            if (path.size() == 3)
                break;
        }
    }
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" in ") + path.join(u'/');
}

bool isEditable(const QWidget *widget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

// What a user works: buttons and switches, fields, lists, choices and
// sliders.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || isEditable(widget)
        || qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

// The visible controls under `root` with neither an accessible name nor a
// text of their own (a tool tip or a placeholder names nothing).
QStringList unnamedControls(QWidget *root, const QWidget *window)
{
    QStringList unnamed;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // A scroll bar is read out by its role and its scroll area.
        if (!widget->isVisibleTo(window) || !isControl(widget) || qobject_cast<QScrollBar *>(widget))
            continue;
        auto *button = qobject_cast<QAbstractButton *>(widget);
        const QString text = button ? button->text() : QString();
        if (widget->accessibleName().trimmed().isEmpty() && text.trimmed().isEmpty())
            unnamed << describe(widget);
    }
    return unnamed;
}

// The first field on the page a user can type into, in the order it was built.
QWidget *firstField(QWidget *page, const QWidget *window)
{
    for (QWidget *widget : page->findChildren<QWidget *>())
        if (isEditable(widget) && widget->isEnabled() && widget->isVisibleTo(window))
            return widget;
    return nullptr;
}

QString fieldText(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *text = qobject_cast<const QTextEdit *>(field))
        return text->toPlainText();
    return qobject_cast<const QPlainTextEdit *>(field)->toPlainText();
}

// The bound texts under `root` whose slot shows something else.
QStringList staleTexts(const QWidget *root)
{
    QStringList stale;
    for (const BoundText &bound : boundTexts(root))
        if (bound.shown != bound.text)
            stale << QStringLiteral("%1 shows \"%2\" for \"%3\"").arg(describe(bound.widget), bound.shown, bound.text);
    return stale;
}

} // namespace

class ScreenSweepTest : public QObject {
    Q_OBJECT
private slots:
    void everyRegisteredPage_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("width");
        const QStringList registered = appScreens().routeNames();
        QVERIFY(!registered.isEmpty());
        for (const QString &route : registered)
            for (const int width : {420, 1280})
                QTest::addRow("%s, %d", qPrintable(route), width) << route << width;
    }
    void everyRegisteredPage()
    {
        QFETCH(QString, route);
        QFETCH(int, width);
        const auto sample = samples().constFind(route);
        if (sample == samples().cend())
            QFAIL(qPrintable(QStringLiteral("The route \"%1\" is registered without a sample location.").arg(route)));
        const std::optional<RouteMatch> sampled = matchRoute(sample->location);
        QVERIFY(sampled && sampled->name == route);

        QStringList unanswered;
        ScreenFixture s("en");
        serveTeam(s.service, unanswered);
        const WarningTrap warnings;
        s.open(sample->location, workspaceFor(sample->session, s), width);
        const QString loaded = width < 900 ? sample->loaded : sample->loadedOnDesktop;
        if (!loaded.isEmpty())
            QTRY_VERIFY2(s.find(loaded), qPrintable(loaded));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();

        const std::optional<RouteMatch> shown = matchRoute(s.location());
        QVERIFY2(shown && shown->name == route, qPrintable(QStringLiteral("Went on to ") + s.location()));
        QPointer<QWidget> page = s.page();
        QVERIFY(page);
        QVERIFY2(!page->objectName().isEmpty(), page->metaObject()->className());
        QVERIFY2(WarningTrap::messages().isEmpty(), qPrintable(WarningTrap::messages().join(u'\n')));
        QVERIFY2(unanswered.isEmpty(), qPrintable(unanswered.join(u'\n')));
        const QStringList unnamed = unnamedControls(&s.window(), &s.window());
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("Controls without a name:\n") + unnamed.join(u'\n')));
        // A bound slot set directly would lose its text at the next language change.
        const QStringList overwritten = staleTexts(&s.window());
        QVERIFY2(overwritten.isEmpty(), qPrintable(QStringLiteral("Bound texts set directly:\n") + overwritten.join(u'\n')));

        QPointer<QWidget> field = firstField(page, &s.window());
        QString typed;
        if (field) {
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("Sweep"));
            typed = fieldText(field);
            QVERIFY(typed.contains(QStringLiteral("Sweep")));
        }

        s.switchLanguage("de");
        QCoreApplication::processEvents();
        QCOMPARE(s.page(), page.data());
        QCOMPARE(s.location(), shown->location);
        if (!typed.isEmpty()) {
            QVERIFY2(field, "The field typed into is gone.");
            QCOMPARE(fieldText(field), typed);
        }
        const QStringList stale = staleTexts(&s.window());
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("Bound texts not in German:\n") + stale.join(u'\n')));
        QVERIFY2(WarningTrap::messages().isEmpty(), qPrintable(WarningTrap::messages().join(u'\n')));
    }

    // A desktop page lies on the page's ground from edge to edge in both
    // looks; the shell's own surface around it must not show through its
    // heading, nor beside a page that stops at its widest.
    void pagesPaintTheirGround_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("brightness");
        for (const char *location : {"/tasks", "/approvals", "/calendar"})
            for (const Brightness brightness : {Brightness::light, Brightness::dark})
                QTest::addRow("%s, %s", location, brightness == Brightness::dark ? "dark" : "light")
                    << QString::fromLatin1(location) << int(brightness);
    }
    void pagesPaintTheirGround()
    {
        QFETCH(QString, location);
        QFETCH(int, brightness);
        ScreenFixture s("en");
        s.open(location, s.account(), 1400);
        applyTheme(halvoTheme(Brightness(brightness)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QWidget *page = s.page();
        QVERIFY(page);
        // The whole window, so that whatever lies below the page shows where it paints nothing.
        const QImage shot = s.window().grab().toImage();
        const QRect area(page->mapTo(&s.window(), QPoint()), page->size());
        const QColor ground = themeColor(ColorRole::pageBackground);
        applyTheme(halvoTheme(Brightness::light));
        QCOMPARE(shot.pixelColor(area.topLeft() + QPoint(2, 2)), ground);
        QCOMPARE(shot.pixelColor(area.topRight() + QPoint(-2, 2)), ground);
        const QPoint beside = area.topRight() + QPoint(4, 2);
        QVERIFY2(beside.x() < shot.width(), "The window leaves no room beside the page.");
        QCOMPARE(shot.pixelColor(beside), ground);
    }
};

HALVO_TEST(ScreenSweepTest)
#include "ScreenSweepTest.moc"
