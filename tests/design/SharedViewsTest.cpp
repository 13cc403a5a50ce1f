/*
 * Exercises the small widgets and layouts that pages share, by building them, sending real clicks
 * and keys, and reading back geometry, text and pixels. Sizes are compared with what the widgets
 * or the font report where they depend on the font, and with fixed numbers where the layout sets
 * them. Geometry is settled only after a layout pass, so tests activate the layout, wait for the
 * window to be exposed, or retry until posted events have been handled. Colour checks need the
 * theme that initTestCase applies.
 */
#include "DesignTestSupport.h"
#include "design/AddCircleButton.h"
#include "design/CompactRow.h"
#include "design/FlowLayout.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Navigation.h"
#include "design/PageHeading.h"
#include "design/Segments.h"
#include "design/SidewaysStrip.h"
#include "design/SurfaceGroup.h"
#include "design/Switch.h"
#include "design/ThemedLabel.h"
#include "support/TestRegistry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace halvo;

namespace {

// Writes down pop, go and push in the order they arrive, so a test can compare the whole sequence.
// depth is the number of pages that can be popped; pop lowers it, while go and push leave it
// alone.
class FakeNavigator : public Navigator {
public:
    int depth = 0;
    QStringList calls;
    bool canPop() const override { return depth > 0; }
    void pop(const QVariant &) override
    {
        --depth;
        calls << QStringLiteral("pop");
    }
    void go(const QString &path) override { calls << QStringLiteral("go ") + path; }
    QCoro::Task<QVariant> push(const QString &path) override
    {
        calls << QStringLiteral("push ") + path;
        co_return QVariant();
    }
};

// The rows are made without a parent, and the group that receives them takes them over. A widget
// has one parent at a time, so a list serves a single group and tests call this once per group.
QList<QWidget *> rows(int count)
{
    QList<QWidget *> result;
    for (int i = 0; i < count; ++i)
        result << new CompactRow(QStringLiteral("person"), QStringLiteral("Row %1").arg(i), std::nullopt, {});
    return result;
}

} // namespace

class SharedViewsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. The theme has to be in place by then,
    // because widgets are drawn with its colours and the expected values are read from it.
    void initTestCase() { applyTheme(halvoTheme(Brightness::light)); }

    void desktopWidthBoundary_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("900 is desktop") << 900.0 << true;
        QTest::newRow("899.5 is narrow") << 899.5 << false;
        QTest::newRow("wide") << 1280.0 << true;
        QTest::newRow("narrow") << 600.0 << false;
    }
    void desktopWidthBoundary()
    {
        QFETCH(double, width);
        QFETCH(bool, desktop);
        QCOMPARE(isDesktopWidth(width), desktop);
        // A view deep in the window answers for the window, not for itself.
        QWidget window;
        window.resize(qRound(width), 500);
        auto *inner = new QWidget(&window);
        inner->resize(100, 100);
        // A window has a whole number of pixels. 899.5 rounds to 900, which would make the window
        // a desktop one while the row expects narrow, so the widget check is left to the whole
        // widths.
        if (width == qRound(width))
            QCOMPARE(isDesktopWidth(inner), desktop);
    }

    void backOrChatsPopsOrGoesToChats()
    {
        FakeNavigator navigator;
        QWidget window;
        auto *page = new QWidget(&window);
        auto *button = new QPushButton(page);
        Navigator::install(&window, &navigator);
        navigator.depth = 1;
        // With depth 1 the first call pops and brings depth to 0, so the second finds nothing to
        // pop and goes to the chats instead.
        backOrChats(button);
        backOrChats(button);
        QCOMPARE(navigator.calls, (QStringList{QStringLiteral("pop"), QStringLiteral("go /chats")}));
        // The nearest navigator wins (a page stack inside the shell).
        FakeNavigator inner;
        Navigator::install(page, &inner);
        backOrChats(button);
        QCOMPARE(inner.calls, QStringList{QStringLiteral("go /chats")});
        // Installing null takes the page's own navigator away, and the lookup from the button then
        // climbs past the page to the window's one.
        Navigator::install(page, nullptr);
        QCOMPARE(Navigator::of(button), static_cast<Navigator *>(&navigator));
        // Without any router nothing happens.
        QWidget lonely;
        backOrChats(&lonely);
    }

    void segmentsReportEveryTap_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("tapped");
        QTest::newRow("another choice") << 0 << 2;
        QTest::newRow("the chosen one again") << 1 << 1;
        // An index that matches no label is accepted: no button is drawn as chosen, and a tap is
        // still reported.
        QTest::newRow("selection outside the labels") << 7 << 0;
        QTest::newRow("negative selection") << -1 << 1;
    }
    void segmentsReportEveryTap()
    {
        QFETCH(int, selected);
        QFETCH(int, tapped);
        QList<int> reported;
        Segments segments({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("A much longer month")},
                          selected, [&](int i) { reported << i; });
        segments.resize(420, segments.sizeHint().height());
        // The widget has not been shown yet, so its layout is still pending. Activating it by hand
        // gives the buttons their final geometry before they are measured.
        segments.layout()->activate();
        const auto buttons = segments.buttons();
        QCOMPARE(buttons.size(), 3);
        // Equal widths whatever the label lengths.
        QCOMPARE(buttons[0]->width(), buttons[2]->width());
        QVERIFY(buttons[0]->height() >= 42);
        const QImage image = test::render(&segments);
        for (int i = 0; i < buttons.size(); ++i) {
            // The probe lies 6 pixels below the button's top edge at half its width. That is above
            // the label's text in a button at least 42 high, so it reads the background colour.
            const QPoint probe = buttons[i]->geometry().topLeft() + QPoint(buttons[i]->width() / 2, 6);
            if (i == selected)
                HALVO_COMPARE_COLOR(image.pixelColor(probe), themeColors().primary);
            else
                HALVO_COMPARE_COLOR(image.pixelColor(probe), themeColors().surfaceContainerLow);
        }
        segments.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segments));
        QTest::mouseClick(buttons[tapped], Qt::LeftButton);
        // The list holds exactly one entry, so neither building the widget nor drawing it reported
        // a choice.
        QCOMPARE(reported, QList<int>{tapped});
    }

    // A label set after construction (a language switch, a label bound later)
    // widens every button, so that no label is cut however far the row shrinks.
    void segmentsFitLabelsChangedLater_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("while shown") << true;
        QTest::newRow("before the first show") << false;
    }
    void segmentsFitLabelsChangedLater()
    {
        QFETCH(bool, shownFirst);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *filler = new QWidget(&window);
        // The filler takes all spare width, so the segments get no more than they ask for and a
        // label that is too long for its button would show up.
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(filler, 1);
        // The second label starts empty, which keeps the buttons narrow until the longer text is
        // set.
        auto *segments = new Segments({QStringLiteral("Tag"), QString()}, 0, {}, &window);
        row->addWidget(segments);
        const auto buttons = segments->buttons();
        if (shownFirst) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        buttons[1]->setText(QStringLiteral("Wochenansicht"));
        if (!shownFirst) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // QTRY_VERIFY evaluates its expression again on each attempt, so the lambda shrinks the
        // window anew every time. Asking for a width of 1 leaves the window at the smallest size
        // its layout allows, and the retries give the request posted by setText time to arrive.
        QTRY_VERIFY([&] {
            window.resize(1, 80);
            window.layout()->activate();
            return buttons[1]->width() >= buttons[1]->sizeHint().width();
        }());
        // Both buttons follow the widest label, so the one reading "Tag" has grown as well.
        QCOMPARE(buttons[0]->width(), buttons[1]->width());
    }

    void compactRowValueIsCutAtShareOfWindow()
    {
        QWidget window;
        window.resize(400, 200);
        auto *layout = new QVBoxLayout(&window);
        int taps = 0;
        const QString longValue = QStringLiteral("a.very.long.address@example.com and then some more words");
        auto *row = new CompactRow(QStringLiteral("mail"), QStringLiteral("Mailbox"), longValue, [&] { ++taps; },
                                   false, true);
        layout->addWidget(row);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Even though the row is wider than 45 % of the window, the value is not.
        QVERIFY(row->width() > 0.45 * window.width());
        // For the window of 400 the limit is 180 pixels. It is tied to the window, not to the row,
        // which is why the row's own width is checked first.
        QVERIFY(row->valueLabel()->width() <= int(0.45 * window.width()));
        QVERIFY(row->valueLabel()->isElided());
        QVERIFY(row->valueLabel()->shownText().endsWith(QChar(0x2026)));
        QVERIFY(row->height() >= 48);
        // At 1800 the limit rises to 810 pixels and the whole value fits. The new size reaches the
        // label through events, hence the retry.
        window.resize(1800, 200);
        QTRY_VERIFY(!row->valueLabel()->isElided());
        // A click on the value has to count as a click on the row. The count goes to 1 here and to
        // 2 after the click on the row itself, so neither click is lost or counted twice.
        QTest::mouseClick(row->valueLabel(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(taps, 1);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(taps, 2);
    }

    void dangerRowUsesErrorColour()
    {
        CompactRow plain(QStringLiteral("pause"), QStringLiteral("Pause"), std::nullopt, {});
        CompactRow danger(QStringLiteral("delete"), QStringLiteral("Delete agent"), std::nullopt, {}, true);
        QCOMPARE(plain.iconView()->colorRole(), ColorRole::primary);
        QCOMPARE(plain.titleLabel()->textStyle().color, ColorRole::onSurface);
        QCOMPARE(danger.iconView()->colorRole(), ColorRole::error);
        QCOMPARE(danger.titleLabel()->textStyle().color, ColorRole::error);
        QVERIFY(!plain.chevronView());
        // The value label exists even when a row has no value; it is merely hidden. isVisibleTo is
        // asked because these rows are never shown, and isVisible would be false for any child of
        // theirs.
        QVERIFY(!plain.valueLabel()->isVisibleTo(&plain));
    }

    void groupsPutDividersBetweenNeighboursOnly_data()
    {
        QTest::addColumn<int>("children");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void groupsPutDividersBetweenNeighboursOnly()
    {
        QFETCH(int, children);
        SurfaceGroup surface(rows(children));
        CompactGroup compact(rows(children));
        // Three children need two dividers. With no children the subtraction gives -1, which qMax
        // raises to 0.
        const int expected = qMax(0, children - 1);
        const auto surfaceDividers = surface.findChildren<Divider *>();
        const auto compactDividers = compact.findChildren<Divider *>();
        QCOMPARE(surfaceDividers.size(), expected);
        QCOMPARE(compactDividers.size(), expected);
        for (auto *d : surfaceDividers)
            QCOMPARE(d->indent(), 52);
        for (auto *d : compactDividers)
            QCOMPARE(d->indent(), 40);
        // Dividers sit between rows, never first or last.
        auto *layout = qobject_cast<QVBoxLayout *>(surface.layout());
        // A group without children has an empty layout, where itemAt(0) gives null and must not be
        // followed.
        if (layout->count() > 0) {
            QVERIFY(!qobject_cast<Divider *>(layout->itemAt(0)->widget()));
            QVERIFY(!qobject_cast<Divider *>(layout->itemAt(layout->count() - 1)->widget()));
        }
    }

    // The hidden rows are given by 0 in the pattern; the layout should read
    // "R" for each shown row and "-" for each shown divider.
    void groupsHideDividersWithTheirRows_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all shown") << "1111" << "R-R-R-R";
        // Hiding the third of four rows leaves two dividers side by side unless one goes with it.
        // Reading "R-R-R" means that exactly one of them is gone.
        QTest::newRow("one in the middle") << "1101" << "R-R-R";
        QTest::newRow("two apart") << "10101" << "R-R-R";
        QTest::newRow("the last") << "1110" << "R-R-R";
        QTest::newRow("the first") << "0111" << "R-R-R";
        QTest::newRow("all but one") << "0010" << "R";
        QTest::newRow("none") << "000" << "";
    }
    void groupsHideDividersWithTheirRows()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, shown);
        // Walks the layout from first to last and adds a letter for each widget that is not
        // hidden, so a doubled, leading or trailing divider shows up in the string. isVisibleTo
        // ignores whether the group itself is on screen.
        const auto readLayout = [](QWidget *group) {
            QString result;
            QLayout *layout = group->layout();
            for (int i = 0; i < layout->count(); ++i) {
                QWidget *item = layout->itemAt(i)->widget();
                if (item && item->isVisibleTo(group))
                    result += qobject_cast<Divider *>(item) ? QLatin1Char('-') : QLatin1Char('R');
            }
            return result;
        };
        // The lists are kept because the groups offer no access to their rows in this test; hiding
        // a row later goes through these pointers.
        const QList<QWidget *> surfaceRows = rows(int(pattern.size()));
        const QList<QWidget *> compactRows = rows(int(pattern.size()));
        SurfaceGroup surface(surfaceRows);
        CompactGroup compact(compactRows);
        // The two groups are shown at different times on purpose of coverage: surface is on screen
        // while its rows are hidden, whereas compact is shown after its rows have been hidden.
        // Both must end with the same dividers.
        surface.show();
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            surfaceRows[i]->setVisible(pattern[i] == QLatin1Char('1'));
            compactRows[i]->setVisible(pattern[i] == QLatin1Char('1'));
        }
        // Hidden while on screen or before the group was first shown.
        compact.show();
        QCOMPARE(readLayout(&surface), shown);
        QCOMPARE(readLayout(&compact), shown);

        // Showing the rows again brings their dividers back.
        for (QWidget *row : surfaceRows)
            row->show();
        // Four rows give "R-" three times and a closing "R". The expected text depends on the
        // number of rows alone, so it holds for patterns that began with every row hidden too.
        QCOMPARE(readLayout(&surface), QStringLiteral("R-").repeated(pattern.size() - 1) + QLatin1Char('R'));
    }

    void pageHeadingLaysOutTitleSubtitleAndButton()
    {
        int pressed = 0;
        auto *add = new AddCircleButton([&] { ++pressed; }, QStringLiteral("New task"));
        PageHeading heading(QStringLiteral("Tasks"), add, QStringLiteral("3 open"));
        heading.resize(500, heading.sizeHint().height());
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        // The title and the subtitle below it start at one inset from the left,
        // with as much room above the title as below the subtitle; the button
        // follows them, inside the right edge, centred on the heading's height.
        const QRect title = heading.titleLabel()->geometry();
        const QRect subtitle = heading.subtitleLabel()->geometry();
        QVERIFY(title.left() > 0 && title.top() > 0);
        QCOMPARE(subtitle.left(), title.left());
        // QRect's bottom is the last row inside the rectangle, so bottom + 1 is the first row
        // below it. Being greater than that asks for at least one free pixel between title and
        // subtitle.
        QVERIFY(subtitle.top() > title.bottom() + 1);
        // The last pixel row of the heading is height - 1, so the left side counts the free rows
        // under the subtitle. The title's top is the number of free rows above it.
        QCOMPARE(heading.height() - 1 - subtitle.bottom(), title.top());
        QVERIFY(add->geometry().left() > std::max(title.right(), subtitle.right()));
        QVERIFY(add->geometry().right() < heading.width() - 1);
        // Centres are whole pixels, and an even and an odd height can round differently, so a
        // difference of one is allowed.
        QVERIFY(qAbs(add->geometry().center().y() - heading.rect().center().y()) <= 1);
        QCOMPARE(add->toolTip(), QStringLiteral("New task"));
        QVERIFY(add->width() >= 48 && add->height() >= 48);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(pressed, 1);

        // The optional parts are not created when they are left out, so callers must be ready for
        // null from these two accessors.
        PageHeading bare(QStringLiteral("Calendar"));
        QVERIFY(!bare.subtitleLabel());
        QVERIFY(!bare.trailing());
    }

    void switchTogglesAndFollowsCode()
    {
        Switch toggle;
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(!toggle.isChecked());
        // One click and one press of the space bar give two signals. The count is taken before
        // setChecked is called below, since that emits toggled as well.
        QCOMPARE(toggled.size(), 2);
        toggle.setChecked(true);
        // On: the track is filled with primary.
        HALVO_COMPARE_COLOR(test::render(&toggle).pixelColor(8, 16), themeColors().primary);
        // The off state is probed near the right end and the on state near the left, so that both
        // probes hit the track.
        toggle.setChecked(false);
        HALVO_COMPARE_COLOR(test::render(&toggle).pixelColor(44, 16), themeColors().surfaceContainerHighest);
    }

    void flowLayoutWrapsOntoNewLines()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host, 12, 12);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            auto *item = new QWidget;
            item->setFixedSize(100, 46);
            flow->addWidget(item);
            items << item;
        }
        // Five items with four gaps need 548 pixels, so at 1000 they share one line.
        QCOMPARE(flow->heightForWidth(1000), 46);
        // 324 fits three items of 100 with two gaps of 12: 3 + 2 on two lines;
        // one pixel less leaves room for two per line.
        QCOMPARE(flow->heightForWidth(324), 46 + 12 + 46);
        // Two items per line make three lines, 2 + 2 + 1, and with two gaps between the lines the
        // height is 162.
        QCOMPARE(flow->heightForWidth(323), 46 + 12 + 46 + 12 + 46);
        host.resize(324, flow->heightForWidth(324));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The third item starts after two items and two gaps, 2 * (100 + 12) = 224. The fourth
        // opens the second line at 46 + 12 = 58.
        QCOMPARE(items[2]->pos(), QPoint(224, 0));
        QCOMPARE(items[3]->pos(), QPoint(0, 58));
    }

    // A row of chips wider than its place scrolls rather than squeezing its
    // chips: each keeps its label whole, also once its text grows (as it does
    // with another language).
    void sidewaysStripKeepsChipsWhole()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        const SidewaysStrip strip = sidewaysStrip(&host, QStringLiteral("strip"), QMargins(20, 4, 20, 4), 8);
        column->addWidget(strip.area);
        QList<QPushButton *> chips;
        for (const char *label : {"All", "In progress", "Planned", "Done"}) {
            auto *chip = new QPushButton(QString::fromLatin1(label));
            setButtonVariant(chip, ButtonVariant::chip);
            strip.row->addWidget(chip);
            chips << chip;
        }
        // The stretch takes up any room left over, so that chips in a wide strip stay at their own
        // width.
        strip.row->addStretch(1);
        host.resize(200, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A chip is whole when it is at least as wide as its size hint, which follows its current
        // label. The lambda therefore stays right after a text change.
        const auto whole = [&chips] {
            for (QPushButton *chip : chips)
                if (chip->width() < chip->sizeHint().width())
                    return false;
            return true;
        };
        QVERIFY(whole());
        // A maximum above 0 means the content is wider than the visible part. Without it, whole
        // chips would prove nothing about scrolling.
        QVERIFY(strip.area->horizontalScrollBar()->maximum() > 0);
        chips[0]->setText(QStringLiteral("Alle zusammen"));
        QTRY_VERIFY(whole());
    }

    // A line break in a wrapping label's text starts a new line, however wide the label.
    void labelBreaksAtLineFeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("no break") << QStringLiteral("one two") << 1;
        QTest::newRow("line feed") << QStringLiteral("one\ntwo") << 2;
        QTest::newRow("carriage return and line feed") << QStringLiteral("one\r\ntwo") << 2;
        QTest::newRow("empty line between") << QStringLiteral("one\n\ntwo") << 3;
    }
    void labelBreaksAtLineFeeds()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        // A single line in the same style serves as the measure, so the expected heights hold for
        // whatever font is in use. A width of 2000 rules out wrapping, which leaves the line
        // breaks as the only cause of extra lines.
        ThemedLabel one(QStringLiteral("one"), TextRole::bodyMedium);
        ThemedLabel label(text, TextRole::bodyMedium);
        QCOMPARE(label.heightForWidth(2000), lines * one.heightForWidth(2000));
        // As wide as its longest line, not as the lines put together.
        QCOMPARE(label.sizeHint().width(), text.contains(u'\n') ? one.sizeHint().width() : label.sizeHint().width());
        // The label hands back the text as it was given, with its carriage return, even though the
        // pair counts as one break.
        QCOMPARE(label.text(), text);
    }

    // A label held to two lines shows what fits and ends the second line
    // with an ellipsis when the text goes on.
    void labelHeldToTwoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("one line") << QStringLiteral("Rosie") << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("Rosie the friendly") << 2 << false;
        QTest::newRow("longer") << QStringLiteral("Rosie the friendly robot of the garden shed") << 2 << true;
        QTest::newRow("line feeds") << QStringLiteral("a\nb\nc") << 2 << true;
    }
    void labelHeldToTwoLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        const ThemedLabel one(QStringLiteral("one"), TextRole::bodyMedium);
        ThemedLabel label(text, TextRole::bodyMedium);
        // The limit has to be set before heightForWidth is asked, so that the height used for the
        // resize already stops at two lines.
        label.setMaximumLines(2);
        // The width is measured in the label's own font: "Rosie the" fits with 4 pixels to spare,
        // and "friendly" has to move to the second line. Any further words overflow that line,
        // while the row with line feeds is cut for its number of lines and not for its width.
        const int width = QFontMetrics(label.textStyle().font()).horizontalAdvance(QStringLiteral("Rosie the")) + 4;
        label.resize(width, label.heightForWidth(width));
        QCOMPARE(label.height(), lines * one.heightForWidth(2000));
        QCOMPARE(label.isElided(), cut);
        QCOMPARE(label.shownText().endsWith(QStringLiteral("…")), cut);
        QCOMPARE(label.text(), text);
    }

    // A label keeps what measuring and drawing its text found; after any
    // change it measures and draws exactly as a label made that way would.
    void labelFollowsEveryChange_data()
    {
        QTest::addColumn<bool>("fromWrapping"); // else from one line 400 wide
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("singleLine");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<int>("width");
        const QString title = QStringLiteral("Event number 12 with a longer title");
        const QString longer = title + QStringLiteral(" that no longer fits its place");
        const int body = int(TextRole::bodyLarge);
        QTest::newRow("longer text") << false << longer << body << true << 0 << false << 400;
        QTest::newRow("shorter text") << false << QStringLiteral("Event 12") << body << true << 0 << false << 400;
        QTest::newRow("line feed") << false << QStringLiteral("Event 12\nwith a second line") << body << true << 0
                                   << false << 400;
        QTest::newRow("larger style") << false << title << int(TextRole::headlineMedium) << true << 0 << false << 400;
        QTest::newRow("narrower, cut") << false << title << body << true << 0 << false << 120;
        QTest::newRow("centred") << false << title << body << true << 0 << true << 400;
        QTest::newRow("wrapping") << false << title << body << false << 0 << false << 120;
        QTest::newRow("wrapped, to one line") << true << title << body << true << 0 << false << 120;
        QTest::newRow("wrapped, longer text") << true << longer << body << false << 0 << false << 120;
        QTest::newRow("wrapped, wider") << true << title << body << false << 0 << false << 260;
        QTest::newRow("wrapped, centred") << true << title << body << false << 0 << true << 120;
        QTest::newRow("wrapped, held to one line") << true << title << body << false << 1 << false << 120;
        QTest::newRow("wrapped, larger style") << true << title << int(TextRole::headlineMedium) << false << 0 << false
                                               << 120;
    }
    void labelFollowsEveryChange()
    {
        QFETCH(bool, fromWrapping);
        QFETCH(QString, text);
        QFETCH(int, role);
        QFETCH(bool, singleLine);
        QFETCH(int, lines);
        QFETCH(bool, centred);
        QFETCH(int, width);
        const auto style = [](int role) { return currentTheme().text.style(TextRole(role)); };
        // Brings a label to its size and asks for all it can compute, so that stored results exist
        // before the next change. It returns the picture for comparison.
        const auto place = [](ThemedLabel &label, int width) {
            label.resize(width, label.heightForWidth(width));
            // Everything a layout and a paint ask for, so that all of it is kept.
            label.sizeHint();
            label.minimumSizeHint();
            label.shownText();
            return label.grab().toImage();
        };

        ThemedLabel changed(QStringLiteral("Event number 12 with a longer title"), TextRole::bodyLarge);
        changed.setSingleLine(!fromWrapping);
        // This first placing fills the label's stored results with the old state. Without it there
        // would be nothing stale to find, and the comparison would pass too easily.
        place(changed, fromWrapping ? 120 : 400);
        // Setters are called just for values that differ, so that a row tests its own change.
        // Calling them all could refresh the stored results and cover up one setter that fails to
        // do so.
        if (text != changed.text())
            changed.setText(text);
        if (role != int(TextRole::bodyLarge))
            changed.setTextStyle(style(role));
        if (singleLine != changed.isSingleLine())
            changed.setSingleLine(singleLine);
        if (lines != 0)
            changed.setMaximumLines(lines);
        if (centred)
            changed.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const QImage drawn = place(changed, width);

        // The reference is built directly in the final state and has no history. A limit of 0
        // lines means no limit.
        ThemedLabel made(text, style(role));
        made.setSingleLine(singleLine);
        made.setMaximumLines(lines);
        if (centred)
            made.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const QImage expected = place(made, width);
        QCOMPARE(changed.size(), made.size());
        QCOMPARE(changed.sizeHint(), made.sizeHint());
        QCOMPARE(changed.minimumSizeHint(), made.minimumSizeHint());
        // Neither label has been placed at this width, so the height must be worked out afresh
        // instead of being repeated from the last one.
        QCOMPARE(changed.heightForWidth(width + 40), made.heightForWidth(width + 40));
        QCOMPARE(changed.shownText(), made.shownText());
        // Comparing pixels catches what the measurements cannot, such as an alignment change that
        // moves the text but leaves every size the same.
        QCOMPARE(drawn, expected);
    }

    void labelsShowMarkupAsText()
    {
        ThemedLabel label(QStringLiteral("<img src=x>&amp;"), TextRole::bodyMedium);
        label.setSingleLine(true);
        // The label is far wider than the text, so nothing is cut and shownText can be compared as
        // a whole. The tag stays visible, "&amp;" is not turned into "&", and the accessible name
        // follows the same rule.
        label.resize(2000, 30);
        QCOMPARE(label.shownText(), QStringLiteral("<img src=x>&amp;"));
        QCOMPARE(label.accessibleName(), QStringLiteral("<img src=x>&amp;"));
    }
};

// The class declares Q_OBJECT in a source file, so the moc output is included at the end, once the
// class is complete.
HALVO_TEST(SharedViewsTest)
#include "SharedViewsTest.moc"
