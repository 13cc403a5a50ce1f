// Opening a chat on the desktop with the keyboard alone, through the real
// root view: Tab reaches the chat rail, the rail widens without losing the
// keyboard, and arrows, Tab, Return and Space pick and open a chat.
#include "app/SlimChatList.h"
#include "support/RootRoad.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

class RailKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void opensAChatWithKeysAlone_data();
    void opensAChatWithKeysAlone();
};

void RailKeyboardTest::opensAChatWithKeysAlone_data()
{
    // Keys pressed once the keyboard is on the rail's first chat.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Return on the first chat") << QList<int>{Qt::Key_Return} << "a1";
    QTest::newRow("arrow down, Return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << "a2";
    QTest::newRow("arrow down twice, up, Space") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Space}
                                                 << "a2";
    QTest::newRow("Tab, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << "a2";
    QTest::newRow("Tab, Tab, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << "a3";
}

void RailKeyboardTest::opensAChatWithKeysAlone()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, opened);
    RootRoad road;
    Workspace::Data data;
    data.agents = {makeAgent("a1", "c1"), makeAgent("a2", "c2"), makeAgent("a3", "c3")};
    QVERIFY(road.start(std::move(data), {1200, 760}));
    QVERIFY2(road.at("/chats"), qPrintable(road.location()));
    auto *rail = road.app().findChild<SlimChatList *>(QStringLiteral("slim-chat-rail"));
    QVERIFY(rail);

    // Tab from wherever the keyboard starts until it lands in the rail.
    const auto press = [&](int key) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &road.app();
        QTest::keyClick(target, Qt::Key(key));
    };
    QStringList stops;
    for (int i = 0; i < 40 && !rail->rail()->isAncestorOf(QApplication::focusWidget()); ++i) {
        press(Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        stops << (now ? QString::fromLatin1(now->metaObject()->className()) + QLatin1Char(':') + now->objectName()
                      : QStringLiteral("none"));
    }
    QVERIFY2(rail->rail()->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QStringLiteral("Tab never reached the chat rail: ") + stops.join(QStringLiteral(", "))));

    // The keyboard in the rail widens it, and stays in it on the first chat.
    QVERIFY(QTest::qWaitFor([&] { return rail->isExpanded() && rail->railWidth() == SlimChatList::wideWidth; }));
    QVERIFY(rail->railList()->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(QApplication::focusWidget()->isVisible());
    for (int i = 0; i < 5 && QApplication::focusWidget()->property("chatId").isNull(); ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->property("chatId").toString(), QStringLiteral("a1"));
    QVERIFY(rail->isExpanded());

    for (int key : std::as_const(keys))
        press(key);
    QVERIFY(QTest::qWaitFor(
        [&] { return road.location() == QStringLiteral("/chats/chat/") + opened; }));
}

HALVO_TEST(RailKeyboardTest)
#include "RailKeyboardTest.moc"
