#include "design/FirstLoad.h"
#include "design/LoadingView.h"
#include "support/ControllerFixture.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QCoroSignal>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace halvo;
using namespace halvo::test;

namespace {

// An answer that arrives when the test says so: a value, or a failure.
class Gate : public QObject {
    Q_OBJECT
public:
    void answer(int value) { emit opened(value); }
    void fail() { emit opened(-1); }

signals:
    void opened(int value);
};

QCoro::Task<int> answerFrom(Gate *gate)
{
    const int value = co_await qCoro(gate, &Gate::opened);
    if (value < 0)
        throw std::runtime_error("no answer");
    co_return value;
}

enum class LoadLook { page, line, bar };

LoadingView *makeLoading(LoadLook look, QWidget *parent)
{
    switch (look) {
    case LoadLook::page:
        return new LoadingView(Text("Usage not reachable", "Verbrauch nicht erreichbar"),
                               Text("Check the server connection and try again.",
                                    "Prüfe die Serververbindung und versuche es erneut."),
                               QStringLiteral("usage"), parent);
    case LoadLook::line:
        return LoadingView::line(Text("Credentials could not be loaded.", "Zugangsdaten konnten nicht geladen werden."),
                                 QStringLiteral("credentials"), parent);
    case LoadLook::bar:
        return LoadingView::bar(Text("Reload", "Erneut laden"), QStringLiteral("knowledge"), parent);
    }
    return nullptr;
}

// A shown window holding one loading view (with content where the look takes one).
struct LoadingScene {
    QWidget window;
    LoadingView *loading;
    QWidget *content = nullptr;

    explicit LoadingScene(LoadLook look)
    {
        auto *column = new QVBoxLayout(&window);
        loading = makeLoading(look, &window);
        column->addWidget(loading);
        if (look != LoadLook::bar) {
            content = new QWidget;
            loading->setContent(content);
        } else {
            content = new QWidget(&window);   // the panel's content, beside the status line
            column->addWidget(content);
        }
        window.resize(500, 400);
        window.show();
    }
};

// Runs the event loop until a zero-delay timer queued now has fired: what was
// queued for the next turn before it has run by then.
// What a load handed over. (An empty optional<int> assigned to the outcome's
// optional leaves that empty too.)
template <typename Outcome> std::optional<int> handedOver(const Outcome &outcome)
{
    return outcome->value ? *outcome->value : std::optional<int>();
}

bool nextTurnDone()
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; });
}

} // namespace

Q_DECLARE_METATYPE(LoadLook)
Q_DECLARE_METATYPE(halvo::LoadingView::State)

class LoadingViewTest : public QObject {
    Q_OBJECT
private slots:
    // Two loads on their way: whichever ends last, only the newer one decides
    // what is shown, and the older one hands nothing over.
    void anOvertakenLoadChangesNothing_data()
    {
        QTest::addColumn<LoadLook>("look");
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::addColumn<bool>("olderFails");
        QTest::addColumn<bool>("newerFails");
        QTest::addColumn<LoadingView::State>("shown");
        QTest::newRow("older fails after the newer loaded") << LoadLook::page << false << true << false
                                                             << LoadingView::State::content;
        QTest::newRow("older loads after the newer failed") << LoadLook::line << false << false << true
                                                             << LoadingView::State::failed;
        QTest::newRow("older fails while the newer runs, then it loads")
            << LoadLook::bar << true << true << false << LoadingView::State::content;
        QTest::newRow("older loads while the newer runs, then it fails")
            << LoadLook::page << true << false << true << LoadingView::State::failed;
    }
    void anOvertakenLoadChangesNothing()
    {
        QFETCH(LoadLook, look);
        QFETCH(bool, olderEndsFirst);
        QFETCH(bool, olderFails);
        QFETCH(bool, newerFails);
        QFETCH(LoadingView::State, shown);
        LoadingScene scene(look);
        Gate older;
        Gate newer;
        auto olderLoad = start(scene.loading->load(answerFrom(&older)));
        auto newerLoad = start(scene.loading->load(answerFrom(&newer)));
        const auto end = [](Gate &gate, bool fails, int value) { fails ? gate.fail() : gate.answer(value); };

        if (olderEndsFirst) {
            end(older, olderFails, 1);
            QVERIFY(settle([&] { return olderLoad->done; }));
            QCOMPARE(scene.loading->state(), LoadingView::State::loading);
            QVERIFY(scene.loading->indicator()->isVisible());
            end(newer, newerFails, 2);
        } else {
            end(newer, newerFails, 2);
            QVERIFY(settle([&] { return newerLoad->done; }));
            end(older, olderFails, 1);
        }
        QVERIFY(settle([&] { return olderLoad->done && newerLoad->done; }));
        QVERIFY(!olderLoad->failure && !newerLoad->failure);
        QCOMPARE(handedOver(olderLoad), std::nullopt);
        QCOMPARE(handedOver(newerLoad), newerFails ? std::nullopt : std::optional<int>(2));
        QCOMPARE(scene.loading->state(), shown);
        QCOMPARE(scene.loading->retryButton()->isVisible(), shown == LoadingView::State::failed);
        QVERIFY(scene.content->isVisible() == (look == LoadLook::bar || shown == LoadingView::State::content));
    }

    // The view goes while its load runs: the answer lands nowhere, and a
    // view that decides the outcome itself finds its ticket stale.
    void aLoadEndingAfterTheViewIsGoneChangesNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("an answer") << false;
        QTest::newRow("a failure") << true;
    }
    void aLoadEndingAfterTheViewIsGoneChangesNothing()
    {
        QFETCH(bool, fails);
        auto scene = std::make_unique<LoadingScene>(LoadLook::page);
        Gate gate;
        auto load = start(scene->loading->load(answerFrom(&gate)));
        scene.reset();
        fails ? gate.fail() : gate.answer(7);
        QVERIFY(settle([&] { return load->done; }));
        QVERIFY(!load->failure);
        QCOMPARE(handedOver(load), std::nullopt);

        auto panel = std::make_unique<LoadingScene>(LoadLook::bar);
        const NewestLoad::Ticket ticket = panel->loading->startLoad();
        QVERIFY(ticket.current());
        panel.reset();
        QVERIFY(!ticket.current());
    }

    // A sheet that keeps its list while it reloads shows the ring only for
    // the first load; a page shows it for every load.
    void aReloadKeepsWhatIsShownWhereAsked_data()
    {
        QTest::addColumn<bool>("keeps");
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("page after content") << false << false;
        QTest::newRow("page after a failure") << false << true;
        QTest::newRow("sheet after content") << true << false;
        QTest::newRow("sheet after a failure") << true << true;
    }
    void aReloadKeepsWhatIsShownWhereAsked()
    {
        QFETCH(bool, keeps);
        QFETCH(bool, firstFails);
        LoadingScene scene(LoadLook::line);
        scene.loading->setKeepsShownWhileReloading(keeps);
        Gate first;
        auto firstLoad = start(scene.loading->load(answerFrom(&first)));
        QCOMPARE(scene.loading->state(), LoadingView::State::loading);
        QVERIFY(scene.loading->indicator()->isVisible());
        firstFails ? first.fail() : first.answer(1);
        QVERIFY(settle([&] { return firstLoad->done; }));
        const LoadingView::State ended = firstFails ? LoadingView::State::failed : LoadingView::State::content;
        QCOMPARE(scene.loading->state(), ended);

        Gate second;
        auto secondLoad = start(scene.loading->load(answerFrom(&second)));
        QCOMPARE(scene.loading->state(), keeps ? ended : LoadingView::State::loading);
        QCOMPARE(scene.loading->indicator()->isVisible(), !keeps);
        second.answer(2);
        QVERIFY(settle([&] { return secondLoad->done; }));
        QCOMPARE(scene.loading->state(), LoadingView::State::content);
        QVERIFY(scene.content->isVisible());
    }

    // Each look's failure in its own words, and its button asks for another load.
    void aFailureOffersAnotherLoad_data()
    {
        QTest::addColumn<LoadLook>("look");
        QTest::addColumn<QString>("buttonKey");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("page") << LoadLook::page << QStringLiteral("usage-retry") << QStringLiteral("Try again");
        QTest::newRow("line") << LoadLook::line << QStringLiteral("credentials-retry") << QStringLiteral("Try again");
        QTest::newRow("bar") << LoadLook::bar << QStringLiteral("knowledge-reload") << QStringLiteral("Reload");
    }
    void aFailureOffersAnotherLoad()
    {
        QFETCH(LoadLook, look);
        QFETCH(QString, buttonKey);
        QFETCH(QString, buttonText);
        const LanguageScope english("en");
        LoadingScene scene(look);
        QSignalSpy retries(scene.loading, &LoadingView::retryRequested);
        QVERIFY(!scene.loading->retryButton()->isVisible());
        Gate gate;
        auto load = start(scene.loading->load(answerFrom(&gate)));
        gate.fail();
        QVERIFY(settle([&] { return load->done; }));
        QVERIFY(!scene.loading->indicator()->isVisible());
        QPushButton *button = scene.loading->retryButton();
        QVERIFY(button->isVisible());
        QCOMPARE(button->objectName(), buttonKey);
        QCOMPARE(button->text(), buttonText);
        QCOMPARE(button->accessibleName(), buttonText);
        if (look != LoadLook::bar)
            QVERIFY(scene.loading->failure()->isVisible());
        // The bar look's panel keeps its content through the failure.
        QCOMPARE(scene.content->isVisible(), look == LoadLook::bar);
        button->click();
        QCOMPARE(retries.size(), 1);
    }

    // The first load waits for the view's first show and then for the next
    // turn of the event loop (the frame comes first), and runs once.
    void theFirstLoadStartsOnceAfterTheFirstShow()
    {
        QWidget window;
        auto *view = new QWidget(&window);
        view->hide();
        int loads = 0;
        bool shownWhenLoaded = false;
        whenFirstShown(view, [&] {
            ++loads;
            shownWhenLoaded = view->isVisible();
        });
        window.show();
        QVERIFY(nextTurnDone());
        QCOMPARE(loads, 0);   // not shown yet

        view->show();
        QCOMPARE(loads, 0);   // not within the show itself
        QTRY_COMPARE(loads, 1);
        QVERIFY(shownWhenLoaded);

        view->hide();
        view->show();
        window.hide();
        window.show();
        QVERIFY(nextTurnDone());
        QCOMPARE(loads, 1);
    }

    // A view that goes between its show and its turn loads nothing.
    void aViewGoneBeforeItsTurnLoadsNothing()
    {
        QWidget window;
        QPointer<QWidget> view = new QWidget(&window);
        int loads = 0;
        whenFirstShown(view, [&loads] { ++loads; });
        window.show();
        QVERIFY(view->isVisible());
        delete view;
        QVERIFY(nextTurnDone());
        QCOMPARE(loads, 0);
    }
};

HALVO_TEST(LoadingViewTest)
#include "LoadingViewTest.moc"
