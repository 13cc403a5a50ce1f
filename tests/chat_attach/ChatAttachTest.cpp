// Attachments and the chat's side panels against the fake service: picking,
// the picture limits and the size limit at their edges, the upload's errors,
// and the agent's views beside the chat, in sheets and on pages.
#include "controller/TurnSupport.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/GlyphButton.h"
#include "design/Overlay.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatAttachments.h"
#include "features/chat/ChatScreen.h"
#include "features/chat/ChatSidePanel.h"
#include "features/chat/messages/ChatMessageList.h"
#include "features/workspace/WorkspaceScreen.h"
#include "navigation/PanelViews.h"
#include "platform/PlatformChannels.h"
#include "support/ScreenFixture.h"
#include "support/TestRegistry.h"
#include "support/TestTimeouts.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

using namespace halvo;
using namespace halvo::test;

namespace {

const QString uploadPath = QStringLiteral("/v1/agents/a1/files/upload");
const QString toolGroupsPath = QStringLiteral("/v1/agents/a1/tool-groups");
const QString tooLargeText = QStringLiteral("The file is too large (at most 20 MB).");
const QString tooManyText = QStringLiteral("At most 3 pictures per message.");
const QString picturesText = QStringLiteral("The pictures of one message may be at most 2.5 MB together.");
const QString uploadFailedText = QStringLiteral("The upload did not work. Please try again.");

// Hands the page the files a test made instead of asking the host.
class FakePicker : public AttachmentPicker {
public:
    QList<PickedFile> files;
    bool fails = false;
    int calls = 0;
    std::optional<AttachSource> source;

    QCoro::Task<QList<PickedFile>> pick(AttachSource from) override
    {
        ++calls;
        source = from;
        if (fails)
            throw PlatformException(QStringLiteral("denied"), QStringLiteral("No access."));
        co_return files;
    }
};

// Answers an upload as the service does: the file's place in "uploads".
Reply stored(const FakeAgentService::Request &request)
{
    const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    return Reply::json(201, QJsonObject{{"path", "uploads/" + name}, {"name", name}});
}

// The failure of a task, running the event loop without the pauses of a
// test wait: 20 MB cross the local socket in many small steps.
template <typename T> std::optional<QString> failureWithoutPauses(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    QTimer wake; // lets the deadline be looked at while nothing else happens
    wake.start(100);
    const QDeadlineTimer deadline(60'000);
    while (!outcome->done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!outcome->done)
        throw std::runtime_error("The task did not finish in time.");
    return outcome->error;
}

} // namespace

class ChatAttachTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> s;
    std::unique_ptr<QTemporaryDir> files;
    std::shared_ptr<FakePicker> picker;

    ChatScreen *openChat(int width = 420, bool signedIn = true)
    {
        Workspace::Data data = s->account().data();
        data.aiConsent = true;
        if (!signedIn) {
            // A guest: the page without the account's address and token.
            data.guest = true;
            data.apiToken.reset();
        }
        s->open(QStringLiteral("/chats/chat/a1"), Workspace(std::move(data)), width);
        auto *page = s->window().findChild<ChatScreen *>();
        if (!page)
            throw std::runtime_error("The chat page is not shown.");
        page->setAttachmentPicker(picker);
        return page;
    }

    // A file of `size` bytes that takes no room on disk (its bytes are a hole).
    PickedFile file(const QString &name, qint64 size) const
    {
        const QString path = files->filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(size))
            throw std::runtime_error("The test file could not be made.");
        return PickedFile::at(path);
    }

    QStringList uploadedNames() const
    {
        QStringList names;
        for (const FakeAgentService::Request &request : s->service.requestsTo("PUT", uploadPath))
            names << request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        return names;
    }

    // Opens the attach menu and chooses a row; waits for the run to end.
    void attachFrom(ChatScreen *page, const QString &row)
    {
        QVERIFY(s->click(QStringLiteral("attach-menu")));
        QTRY_VERIFY(s->find(row));
        s->shot(QStringLiteral("chat-attach-menu"));
        QVERIFY(s->click(row));
        QTRY_COMPARE(picker->calls, 1);
        // Megabytes through the sanitised build can take a while on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isAttaching(), 30000);
    }

private slots:
    void init()
    {
        s = std::make_unique<ScreenFixture>("en");
        files = std::make_unique<QTemporaryDir>();
        picker = std::make_shared<FakePicker>();
        s->service.on("PUT", uploadPath, stored);
    }
    void cleanup()
    {
        s.reset();
        picker.reset();
        files.reset();
    }

    // --- Attachments ---------------------------------------------------------

    void fourPicturesGiveThreeUploadsAndTheMessage()
    {
        ChatScreen *page = openChat(1280);
        picker->files = {file("a.png", 10), file("b.jpg", 10), file("c.webp", 10), file("d.jpeg", 10),
                         file("notes.txt", 10)};
        attachFrom(page, QStringLiteral("attach-photos"));

        QCOMPARE(picker->source, std::optional(AttachSource::photos));
        QCOMPARE(uploadedNames(), QStringList({"a.png", "b.jpg", "c.webp"}));
        QCOMPARE(page->attached().size(), 3);
        QCOMPARE(page->attached().first(), (ChatAttachment{"uploads/a.png", "a.png", 10}));
        QTRY_VERIFY(s->find(QStringLiteral("attached-uploads/c.webp")));
        QCOMPARE(s->messageBarTexts(), QStringList{tooManyText});
        const FakeAgentService::Request first = s->service.requestsTo("PUT", uploadPath).first();
        QCOMPARE(first.query.queryItemValue(QStringLiteral("folder")), QStringLiteral("uploads"));
        QCOMPARE(first.header("authorization"), QByteArray("Bearer tok-1"));
        s->shot(QStringLiteral("chat-attached"));
    }

    // Each run picks one file after two waiting pictures (or three), then a
    // document: the picture limits decide the first, never the document,
    // unless the picture count stops the run.
    void pictureLimits_data()
    {
        QTest::addColumn<int>("waiting");     // pictures of `waitingSize` bytes already in the composer
        QTest::addColumn<qint64>("waitingSize");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("uploaded");
        QTest::addColumn<QString>("message");
        QTest::newRow("exactly 2.5 MB together") << 2 << qint64(1'000'000) << "third.png" << qint64(621'440)
                                                 << QStringList{"third.png", "doc.pdf"} << QString();
        QTest::newRow("one byte more") << 2 << qint64(1'000'000) << "third.png" << qint64(621'441)
                                       << QStringList{"doc.pdf"} << picturesText;
        QTest::newRow("capital JPG is a picture") << 2 << qint64(1'000'000) << "THIRD.JPG" << qint64(621'441)
                                                  << QStringList{"doc.pdf"} << picturesText;
        QTest::newRow("gif is a document") << 3 << qint64(10) << "anim.gif" << qint64(5'000'000)
                                           << QStringList{"anim.gif", "doc.pdf"} << QString();
        QTest::newRow("fourth picture stops the run")
            << 3 << qint64(10) << "four.webp" << qint64(10) << QStringList() << tooManyText;
    }
    void pictureLimits()
    {
        QFETCH(int, waiting);
        QFETCH(qint64, waitingSize);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QStringList, uploaded);
        QFETCH(QString, message);
        ChatScreen *page = openChat();
        for (int i = 0; i < waiting; ++i)
            page->addAttachment({QStringLiteral("uploads/p%1.png").arg(i), QStringLiteral("p%1.png").arg(i), waitingSize});
        picker->files = {file(name, size), file("doc.pdf", 3'000'000)};
        attachFrom(page, QStringLiteral("attach-files"));

        QCOMPARE(picker->source, std::optional(AttachSource::files));
        QCOMPARE(uploadedNames(), uploaded);
        QCOMPARE(page->attached().size(), waiting + uploaded.size());
        // The bar shows what was refused once the attaching has ended, on a later turn.
        QTRY_COMPARE(s->messageBarTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // The size on disk is checked before a byte is read; what is sent is
    // what was checked.
    void fileSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("changedTo"); // -1: unchanged after picking
        QTest::addColumn<bool>("sent");
        QTest::newRow("exactly 20 MB") << qint64(20'971'520) << qint64(-1) << true;
        QTest::newRow("one byte more") << qint64(20'971'521) << qint64(-1) << false;
        // Read whole, this would take 8 GB of memory.
        QTest::newRow("8 GB") << (qint64(1) << 33) << qint64(-1) << false;
        QTest::newRow("grew after picking") << qint64(1000) << qint64(1001) << false;
        QTest::newRow("grew past the limit") << qint64(20'971'520) << qint64(20'971'521) << false;
        QTest::newRow("shrank after picking") << qint64(1000) << qint64(999) << false;
    }
    void fileSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, changedTo);
        QFETCH(bool, sent);
        // 20 MB through the fake service take longer than its usual limits.
        const auto runtime = std::make_shared<AgentRuntime>(uniformTimeouts(std::chrono::seconds(60)));
        const PickedFile picked = file("big.bin", size);
        if (changedTo >= 0)
            QVERIFY(QFile::resize(picked.path, changedTo));

        const std::optional<QString> failure =
            failureWithoutPauses(uploadAttachment(runtime, "a1", s->service.url(), picked, QStringLiteral("tok-1")));
        QCOMPARE(failure.value_or(QStringLiteral("sent")), sent ? QStringLiteral("sent") : tooLargeText);
        const QList<FakeAgentService::Request> puts = s->service.requestsTo("PUT", uploadPath);
        QCOMPARE(puts.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(puts.first().body.size(), size);
            QCOMPARE(puts.first().header("content-type"), QByteArray("application/octet-stream"));
        }
    }

    void uploadFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("413 with its text") << Reply::json(413, QJsonObject{{"error", "Uploads stop at 5 MB here."}})
                                           << true << "Uploads stop at 5 MB here.";
        QTest::newRow("500 without text") << Reply::json(500, QJsonObject{}) << true << uploadFailedText;
        QTest::newRow("answer without path") << Reply::json(201, QJsonObject{{"name", "a.txt"}}) << true
                                             << uploadFailedText;
        QTest::newRow("signed out") << Reply::json(201, QJsonObject{{"path", "uploads/a.txt"}}) << false
                                    << uploadFailedText;
    }
    void uploadFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        s->service.clearRoutes();
        s->service.on("PUT", uploadPath, reply);
        ChatScreen *page = openChat(420, signedIn);
        picker->files = {file("a.txt", 10), file("b.txt", 10)};
        attachFrom(page, QStringLiteral("attach-files"));

        // The run stops at the first failure.
        QCOMPARE(s->service.requestsTo("PUT", uploadPath).size(), signedIn ? 1 : 0);
        QVERIFY(page->attached().isEmpty());
        QCOMPARE(s->messageBarTexts(), QStringList{message});
        QVERIFY(s->find(QStringLiteral("attach-menu"))->isEnabled());
    }

    void pickingThatDoesNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled") << false << QStringList();
        QTest::newRow("no access") << true
                                   << QStringList{"Picking did not work. Please check access to photos or camera "
                                                  "in Settings."};
    }
    void pickingThatDoesNothing()
    {
        QFETCH(bool, fails);
        QFETCH(QStringList, messages);
        ChatScreen *page = openChat();
        picker->fails = fails;
        attachFrom(page, QStringLiteral("attach-photos"));
        QCOMPARE(s->messageBarTexts(), messages);
        QCOMPARE(s->service.requestsTo("PUT", uploadPath).size(), 0);
    }

    // The host's picker hands over paths; nothing is read while picking.
    void hostPickerAsksForPathsOnly()
    {
        PlatformChannels channels;
        QVariantMap asked;
        const PickedFile made = file("photo.png", 42);
        channels.registerHandler(QString::fromLatin1(channels::fileSelector),
                                 [&](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                                     asked = arguments.toMap();
                                     asked.insert(QStringLiteral("method"), method);
                                     co_return QStringList{made.path};
                                 });
        HostAttachmentPicker host(&channels);
        const QList<PickedFile> picked = await(host.pick(AttachSource::photos));
        QCOMPARE(asked.value("method").toString(), QStringLiteral("openFiles"));
        QCOMPARE(asked.value("images").toBool(), true);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().name, QStringLiteral("photo.png"));
        QCOMPARE(picked.first().size, 42);
        QVERIFY(failureOf(host.pick(AttachSource::camera)));
    }

    void attachedFilesGoWithTheMessage()
    {
        s->service.on("POST", pagePath, Reply::text(200, sse({step("1", "done", json(R"({"reply": {"text": "Got it."}})"))}),
                                                    "text/event-stream"));
        ChatScreen *page = openChat();
        picker->files = {file("photo.png", 10), file("report.pdf", 20)};
        attachFrom(page, QStringLiteral("attach-files"));
        QCOMPARE(page->attached().size(), 2);
        QVERIFY(s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(page->attached().isEmpty());
        const QJsonObject body = s->service.requestsTo("POST", pagePath).first().json().toObject();
        QCOMPARE(body.value(u"attachments").toArray(), QJsonArray({"uploads/photo.png"}));
        QCOMPARE(body.value(u"files").toArray(), QJsonArray({"uploads/report.pdf"}));
    }

    // --- Side panels -----------------------------------------------------------

    void desktopPanelOpensAndCloses()
    {
        ChatScreen *page = openChat(1280);
        QVERIFY(s->click(QStringLiteral("chat-panel-workspace")));
        auto *panel = s->find<ChatSidePanel>(QStringLiteral("chat-side-panel"));
        QVERIFY(panel);
        QCOMPARE(panel->viewKey(), QStringLiteral("panel-workspace-a1"));
        QCOMPARE(s->find<ThemedLabel>(QStringLiteral("chat-panel-title"))->text(),
                 QStringLiteral("Workspace · ") + s->saved().agent(QStringLiteral("a1"))->name());
        // The agent's workspace, embedded: at its root it offers no way out of the chat.
        auto *workspace = panel->findChild<WorkspaceScreen *>();
        QVERIFY(workspace && workspace->isVisibleTo(panel));
        QVERIFY(!workspace->findChild<QWidget *>(QStringLiteral("workspace-back"))->isVisibleTo(panel));
        const int row = panel->parentWidget()->width();
        QCOMPARE(panel->width(), ChatScreen::rowWidths(row).panel);
        QCOMPARE(bool(s->find(QStringLiteral("chat-column"))), ChatScreen::rowWidths(row).chat > 0);
        s->shot(QStringLiteral("chat-panel-workspace"));

        // The same button closes it; another opens its own view.
        QVERIFY(s->click(QStringLiteral("chat-panel-workspace")));
        QVERIFY(!s->find(QStringLiteral("chat-side-panel")));
        QVERIFY(s->click(QStringLiteral("chat-panel-memory")));
        QCOMPARE(s->find<ChatSidePanel>(QStringLiteral("chat-side-panel"))->viewKey(), QStringLiteral("panel-memory-a1"));

        // Each settings link renews the settings view.
        emit page->messageList()->settingsRequested(QStringLiteral("Fähigkeiten"), QStringLiteral("web.search"));
        QCOMPARE(panel->viewKey(), QStringLiteral("panel-settings-a1-1"));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("panel-settings-a1-1")));
        emit page->messageList()->settingsRequested(QStringLiteral("Fähigkeiten"), QStringLiteral("mail.send"));
        QCOMPARE(panel->viewKey(), QStringLiteral("panel-settings-a1-2"));
        QVERIFY(!panel->findChild<QWidget *>(QStringLiteral("panel-settings-a1-1")));
        QVERIFY(s->find(QStringLiteral("chat-panel-settings")));
        QVERIFY(static_cast<GlyphButton *>(s->find(QStringLiteral("chat-panel-settings")))->isSelected());

        QVERIFY(s->click(QStringLiteral("chat-panel-close")));
        QVERIFY(!s->find(QStringLiteral("chat-side-panel")));
        QCOMPARE(s->find(QStringLiteral("chat-column"))->width(), s->find(QStringLiteral("chat-column"))->parentWidget()->width());
        QCOMPARE(page->panel(), std::nullopt);
    }

    // A registered view is what the chat shows, in the desktop panel, in the
    // sheet and on the page of narrow windows, with this agent, the tab and
    // tool asked for and the other agents.
    void registeredPanelViewsShowWithTheirArguments()
    {
        QList<std::pair<QString, PanelArguments>> built;
        for (const char *name : {panels::settings, panels::memory, panels::abilities}) {
            const QString panel = QString::fromLatin1(name);
            s->screens.addPanel(panel, [&built, panel](const PanelArguments &arguments, const AppContext &) {
                built.append({panel, arguments});
                auto *view = new QLabel(panel);
                view->setObjectName(QStringLiteral("registered-") + panel);
                return view;
            });
        }
        Workspace::Data data = s->account().data();
        data.aiConsent = true;
        data.agents.prepend(makeAgent(QStringLiteral("a0"), QStringLiteral("c0")));
        data.agents.append(makeAgent(QStringLiteral("a2"), QStringLiteral("c2")));
        // A builder that makes no view counts as none registered.
        s->screens.addPanel(panels::workspace, [](const PanelArguments &, const AppContext &) -> QWidget * {
            return nullptr;
        });
        s->screens.add(routes::chat, screen<ChatScreen>());
        s->open(QStringLiteral("/chats/chat/a1"), Workspace(std::move(data)), 1280);
        ChatScreen *page = s->window().findChild<ChatScreen *>();
        QVERIFY(page);
        const auto agentIds = [](const QList<Agent> &agents) {
            QStringList ids;
            for (const Agent &agent : agents)
                ids << agent.id();
            return ids;
        };

        emit page->messageList()->settingsRequested(QStringLiteral("Google"), QStringLiteral("google.calendar"));
        QVERIFY(s->find(QStringLiteral("registered-settings")));
        QCOMPARE(built.size(), 1);
        QCOMPARE(built.last().second.agentId, QStringLiteral("a1"));
        QCOMPARE(built.last().second.tab, std::optional<QString>(QStringLiteral("Google")));
        QCOMPARE(built.last().second.tool, QStringLiteral("google.calendar"));
        QCOMPARE(agentIds(built.last().second.otherAgents), (QStringList{"a0", "a2"}));
        // Without a registered view the place says so.
        QVERIFY(s->click(QStringLiteral("chat-panel-workspace")));
        auto *panel = s->find<ChatSidePanel>(QStringLiteral("chat-side-panel"));
        QCOMPARE(panel->viewKey(), QStringLiteral("panel-workspace-a1"));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("panel-unavailable")));

        s->window().resize(420, 800);
        QTRY_VERIFY(!s->find(QStringLiteral("chat-side-panel")));
        emit page->messageList()->memoryRequested();
        QTRY_VERIFY(s->find(QStringLiteral("registered-memory")));
        QCOMPARE(built.last().first, QStringLiteral("memory"));
        QCOMPARE(built.last().second.agentId, QStringLiteral("a1"));
        QVERIFY(s->click(QStringLiteral("close-memory-sheet")));
        QTRY_VERIFY(!s->find(QStringLiteral("registered-memory")));

        // The narrow page holds the one tab asked for.
        emit page->messageList()->settingsRequested(QStringLiteral("Fähigkeiten"), QStringLiteral("web.search"));
        QTRY_VERIFY(s->find(QStringLiteral("registered-abilities")));
        QVERIFY(s->find(QStringLiteral("agent-settings-page")));
        QCOMPARE(built.last().first, QStringLiteral("abilities"));
        QCOMPARE(built.last().second.tab, std::optional<QString>(QStringLiteral("Fähigkeiten")));
        QCOMPARE(built.last().second.tool, QStringLiteral("web.search"));
    }

    // On narrow windows every opening pushes a page or shows a sheet; pages
    // about tools load the tool groups again when they close.
    void narrowWindowsPushAndShowSheets()
    {
        s->service.on("GET", toolGroupsPath, Reply::json(200, QJsonObject{{"groups", QJsonArray()}}));
        ChatScreen *page = openChat(420);
        QTRY_COMPARE(s->service.requestsTo("GET", toolGroupsPath).size(), 1);

        // The knowledge in a sheet, closed with its button.
        QVERIFY(s->type(QStringLiteral("message-input"), QStringLiteral("/wissen")));
        QVERIFY(s->click(QStringLiteral("send-message")));
        QTRY_VERIFY(s->find(QStringLiteral("close-memory-sheet")));
        QVERIFY(!page->panel());
        s->shot(QStringLiteral("chat-memory-sheet"));
        QVERIFY(s->click(QStringLiteral("close-memory-sheet")));
        QTRY_VERIFY(Overlay::openOverlays(&s->window()).isEmpty());

        // A tab pushes the agent's settings page; closing it reloads the tools.
        emit page->messageList()->settingsRequested(QStringLiteral("Google"), QString());
        QTRY_VERIFY(s->find(QStringLiteral("agent-settings-page")));
        s->shot(QStringLiteral("chat-settings-page"));
        QVERIFY(s->click(QStringLiteral("agent-settings-back")));
        QTRY_COMPARE(s->service.requestsTo("GET", toolGroupsPath).size(), 2);

        // So does the mailbox sheet.
        emit page->messageList()->mailboxRequested();
        QTRY_VERIFY(s->find(QStringLiteral("credentials-sheet")));
        Overlay::openOverlays(&s->window()).last()->dismiss();
        QTRY_COMPARE(s->service.requestsTo("GET", toolGroupsPath).size(), 3);

        // Without a tab, the agent's profile page.
        emit page->messageList()->settingsRequested(QString(), QString());
        QTRY_COMPARE(s->location(), QStringLiteral("/chats/agent/a1"));
    }

    void narrowWithoutAccountFallsBack()
    {
        ChatScreen *page = openChat(420, false);
        emit page->messageList()->mailboxRequested();
        QTRY_COMPARE(s->messageBarTexts(), QStringList{"Sign in to connect a mailbox."});
        // The profile page instead (a guest is sent on to the chats from there).
        emit page->messageList()->settingsRequested(QStringLiteral("Fähigkeiten"), QStringLiteral("web.search"));
        QTRY_COMPARE(s->location(), QStringLiteral("/chats"));
        QVERIFY(!s->find(QStringLiteral("agent-settings-page")));
    }
};

HALVO_TEST(ChatAttachTest)
#include "ChatAttachTest.moc"
