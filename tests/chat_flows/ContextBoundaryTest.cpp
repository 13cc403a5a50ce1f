// The marker of a context change and the nightly memory card: their texts by
// event, the card's lines, and their memory actions.
#include "chat_flows/ChatFlowSupport.h"
#include "design/ThemedLabel.h"
#include "features/chat/ContextBoundary.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// Checks the two views made from a message's context event, the marker of a context change and the
// dream card. Most tests build a ContextBoundary without a page, from a JSON event, a callback and
// the message text, and read its labels back by object name with texts(). The callback is what the
// memory buttons run, so a counter in it shows that a press arrives. The last test puts both kinds
// of message into a real chat and follows their buttons to the memory sheet.
QJsonObject contextEvent(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Collects labels of both classes, because the views mix them: a dream heading is a ThemedLabel, a
// dream item a QLabel. The order is that of the view only within one class, as all ThemedLabels
// come first. With no match the list is empty.
QStringList texts(const QWidget &view, const QString &name)
{
    QStringList out;
    for (auto *label : view.findChildren<ThemedLabel *>(name))
        out << label->text();
    for (auto *label : view.findChildren<QLabel *>(name))
        out << label->text();
    return out;
}

} // namespace

class ContextBoundaryTest : public EnglishTest {
    Q_OBJECT
private slots:
    // memorySaved brings the memory button. The line about switched-off memory is expected only
    // when the context was condensed automatically and memorySaved is missing; a condensing by the
    // user without memorySaved shows neither.
    void markerTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("memoryButton");
        QTest::addColumn<QString>("memoryOff");
        const QString condensedNote = "From here the conversation note applies. Older messages stay visible.";
        const QString newNote = "From here the new context begins. Older messages stay visible.";
        const QString off = "Memory switched off · only conversation note saved";
        QTest::newRow("condensed by itself, no memory")
            << "en" << R"({"mode": "compact", "automatic": true})" << "bedtime" << "Context condensed automatically"
            << condensedNote << false << off;
        QTest::newRow("condensed by itself, memory saved")
            << "en" << R"({"mode": "compact", "automatic": true, "memorySaved": true})" << "bedtime"
            << "Context condensed automatically" << condensedNote << true << "";
        QTest::newRow("condensed by the user") << "en" << R"({"mode": "compact"})" << "bedtime" << "Context condensed"
                                               << condensedNote << false << "";
        // An event without a mode reads like "clear": same glyph, title and note.
        QTest::newRow("no mode") << "en" << "{}" << "restart_alt" << "New context" << newNote << false << "";
        QTest::newRow("reset") << "en" << R"({"mode": "clear", "memorySaved": true})" << "restart_alt"
                               << "New context" << newNote << true << "";
        // Only a real JSON true sets a flag. The text "true" here and the number 1 in the next row
        // both count as false, so the title loses "automatically" and the button is missing.
        QTest::newRow("flags as text count as not set")
            << "en" << R"({"mode": "compact", "automatic": "true", "memorySaved": "true"})" << "bedtime"
            << "Context condensed" << condensedNote << false << "";
        QTest::newRow("flags as numbers count as not set")
            << "en" << R"({"mode": "compact", "automatic": 1, "memorySaved": 1})" << "bedtime" << "Context condensed"
            << condensedNote << false << "";
        QTest::newRow("German") << "de" << R"({"mode": "compact", "automatic": true})" << "bedtime"
                                << "Kontext automatisch verdichtet"
                                << "Ab hier gilt die Gesprächsnotiz. Ältere Nachrichten bleiben sichtbar." << false
                                << "Gedächtnis ausgeschaltet · Nur Gesprächsnotiz gespeichert";
        QTest::newRow("German reset") << "de" << R"({"mode": "clear"})" << "restart_alt" << "Neuer Kontext"
                                      << "Ab hier beginnt der neue Kontext. Ältere Nachrichten bleiben sichtbar."
                                      << false << "";
    }

    void markerTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, event);
        QFETCH(QString, glyph);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(bool, memoryButton);
        QFETCH(QString, memoryOff);
        // The language has to be set before the view is made, since its texts are compared in the
        // row's language.
        applyAppLocale(QLocale(language));
        // The UTF-8 bytes are a temporary that lives to the end of this statement; contextEvent()
        // has parsed them by then, so no pointer to them is kept.
        const ContextMarkerView view = contextMarkerView(contextEvent(event.toUtf8().constData()));
        QCOMPARE(view.glyph, glyph);
        QCOMPARE(view.title, title);
        QCOMPARE(view.note, note);
        QCOMPARE(view.memoryButton, memoryButton);
        QCOMPARE(view.memoryOff, memoryOff);

        // The view shows the same, and the memory button shows the memory.
        int shown = 0;
        // The title must come from the event even though a message text is handed over too. The
        // counter is declared before the boundary, so it outlives the callback that refers to it.
        ContextBoundary boundary(contextEvent(event.toUtf8().constData()), [&shown] { ++shown; }, QStringLiteral("ignored"));
        QCOMPARE(texts(boundary, "context-title"), QStringList{title});
        // Where nothing is to be said there must be no such label at all; an empty one would give
        // a list with one empty text and fail.
        QCOMPARE(texts(boundary, "context-memory-off"), memoryOff.isEmpty() ? QStringList() : QStringList{memoryOff});
        auto *memory = boundary.findChild<QPushButton *>(QStringLiteral("context-memory"));
        QCOMPARE(memory != nullptr, memoryButton);
        if (memory) {
            memory->click();
            QCOMPARE(shown, 1);
        }
    }

    // The first line is the title. Of the others, a line beginning with a bullet is an item, a
    // line of white space alone is dropped and the rest are headings. Items of all headings are
    // compared as one list in the order of the card.
    void dreamLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("title only") << "Overnight" << "Overnight" << QStringList() << QStringList();
        QTest::newRow("items and headings, blank lines dropped")
            << "What I learned\n\nPeople\n• Ben likes tea\n   \n• Ada runs\nPlaces\n• Berlin"
            << "What I learned" << QStringList{"• Ben likes tea", "• Ada runs", "• Berlin"}
            << QStringList{"People", "Places"};
        // The "\r" goes with the line break, but blanks at either end of a line stay.
        QTest::newRow("lines are kept as written") << "Night\r\n  Indented heading \r\n• item  "
                                                   << "Night" << QStringList{"• item  "}
                                                   << QStringList{"  Indented heading "};
        // The bullet has to be the very first character; one blank before it makes the line a
        // heading.
        QTest::newRow("an indented bullet is a heading") << "Night\n • not an item" << "Night" << QStringList()
                                                         << QStringList{" • not an item"};
    }

    void dreamLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QFETCH(QStringList, headings);
        // These rows never press the button, so an empty callback will do.
        ContextBoundary boundary(contextEvent(R"({"mode": "dream"})"), {}, text);
        QVERIFY(boundary.findChild<QWidget *>(QStringLiteral("dream-card")));
        QCOMPARE(texts(boundary, "dream-title"), QStringList{title});
        QCOMPARE(texts(boundary, "dream-item"), items);
        QCOMPARE(texts(boundary, "dream-heading"), headings);
        QVERIFY(boundary.findChild<QPushButton *>(QStringLiteral("dream-knowledge")));
        QVERIFY(!boundary.findChild<QWidget *>(QStringLiteral("dream-undone")));
    }

    // A note of thousands of lines, one of them a megabyte: a bounded number
    // of labels, every text cut, and the card still lays out.
    void aHugeDreamNoteStaysBounded()
    {
        // The line of a million letters comes first among the items, so it is sure to get a label
        // of its own and has to be cut there.
        QString text = QStringLiteral("Overnight\nPeople\n• ") + QString(1'000'000, u'x');
        for (int i = 0; i < 5'000; ++i)
            text += QStringLiteral("\n• Item %1").arg(i);
        ContextBoundary boundary(contextEvent(R"({"mode": "dream"})"), {}, text);
        const auto labels = boundary.findChildren<QWidget *>();
        // Counts every child widget, not just labels, and so bounds the whole card: 5,001 items
        // must not lead to as many widgets.
        QVERIFY2(labels.size() < 200, qPrintable(QString::number(labels.size())));
        const QStringList items = texts(boundary, "dream-item");
        // value() gives an empty text when the index is missing, so a card with too few items
        // fails here and does not crash.
        QCOMPARE(items.value(1), QStringLiteral("• Item 0"));
        QVERIFY(items.first().endsWith(QChar(0x2026)));
        const QStringList rest = texts(boundary, "dream-rest");
        QCOMPARE(rest.size(), 1);
        // The first label holds the huge line, so the numbering lags by one: 50 labels would show
        // it and Items 0 to 48, and the rest would start at Item 49, which is 50 - 1. The line
        // break in the pattern keeps "Item 4" from matching "Item 49".
        QVERIFY(rest.first().startsWith(QStringLiteral("• Item %1\n").arg(items.size() - 1)));
        QVERIFY(rest.first().endsWith(QChar(0x2026)));
        for (const QString &shown : items + rest)
            QVERIFY(shown.size() <= 2'000);
        // QWidget::heightForWidth() gives -1 for a widget without a layout that depends on width,
        // so a positive value shows that the card can be laid out.
        QVERIFY(boundary.heightForWidth(600) > 0);
    }

    void anUndoneDreamStrikesItsItems()
    {
        int shown = 0;
        ContextBoundary boundary(contextEvent(R"({"mode": "dream", "undone": true})"), [&shown] { ++shown; },
                                 QStringLiteral("Overnight\nPeople\n• Ben likes tea"));
        QCOMPARE(texts(boundary, "dream-undone"), QStringList{"Undone"});
        // Only the items are struck out. Item and heading are different label classes, so their
        // fonts are read in different ways.
        QVERIFY(boundary.findChild<QLabel *>(QStringLiteral("dream-item"))->font().strikeOut());
        QVERIFY(!boundary.findChild<ThemedLabel *>(QStringLiteral("dream-heading"))->textStyle().font().strikeOut());
        // The memory can still be opened from a card whose dream was undone.
        boundary.findChild<QPushButton *>(QStringLiteral("dream-knowledge"))->click();
        QCOMPARE(shown, 1);
    }

    void markersInTheChat()
    {
        ChatFlow f;
        Workspace::Data data;
        Message::Data marker = makeMessage(QStringLiteral("m1"), QStringLiteral("a1"), {}, false).data();
        // memorySaved is needed here, as the marker has no memory button to press without it.
        marker.contextEvent = QJsonObject{{"mode", "compact"}, {"automatic", true}, {"memorySaved", true}};
        Message::Data dream = makeMessage(QStringLiteral("m2"), QStringLiteral("a1"),
                                          QStringLiteral("While you slept\nPeople\n• Ben likes tea\n• Ada runs"), false)
                                  .data();
        // The mode "dream" makes the message's own text the content of the card, unlike the
        // marker, whose message text is empty.
        dream.contextEvent = QJsonObject{{"mode", "dream"}};
        data.messages = {question("q1", "Hello"), reply("r1", "Hi"), Message(marker), Message(dream)};
        ChatScreen *page = f.open(data, 1280);
        QTRY_VERIFY(f.s->find(QStringLiteral("context-m1")));
        QVERIFY(f.s->find(QStringLiteral("dream-card")));
        f.s->shot(QStringLiteral("chat-context-markers"));
        // Even on a wide window the memory opens over the chat, not beside it.
        QVERIFY(f.s->click(QStringLiteral("context-memory")));
        QTRY_VERIFY(f.s->find(QStringLiteral("close-memory-sheet")));
        QVERIFY(!page->panel());
        QVERIFY(f.s->click(QStringLiteral("close-memory-sheet")));
        // The first sheet must be gone before the second button is pressed; otherwise the last
        // wait could find the old sheet and pass.
        QTRY_VERIFY(!f.s->find(QStringLiteral("close-memory-sheet")));
        QVERIFY(f.s->click(QStringLiteral("dream-knowledge")));
        QTRY_VERIFY(f.s->find(QStringLiteral("close-memory-sheet")));
        QVERIFY(!page->panel());
    }
};

HALVO_TEST(ContextBoundaryTest)
#include "ContextBoundaryTest.moc"
