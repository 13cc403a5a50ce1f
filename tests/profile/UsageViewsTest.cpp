// The usage reading against an even pace, and the views that show it: the
// pace bar, the legend, the usage panel of the profile pages and the figure
// of the desktop account page.
#include "design/PaceBar.h"
#include "design/PaceLegend.h"
#include "design/ThemedLabel.h"
#include "design/UsagePace.h"
#include "features/profile/DesktopAccount.h"
#include "features/profile/GuestProfile.h"
#include "features/profile/TokenUsagePanel.h"
#include "support/EnglishTest.h"
#include "support/LanguageScope.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// 11 March 2026, 12:00 UTC; the period in the maps below began ten days earlier.
constexpr qint64 now = 1'773'230'400'000'000;
// Each projected time in the tables is counted from this start, so moving it or now shifts the
// exhaustAt values and the days named in the summaries together.
const QString periodStart = QStringLiteral("2026-03-01T12:00:00Z");

// Turns a table cell into the optional map that the usage readers take. Text that isn't valid JSON
// parses to an empty object here rather than failing, so a typo in a row shows up as a reading
// without a limit, not as a parse error.
std::optional<QJsonObject> map(const QString &json)
{
    // The word none stands for no map at all, which differs from a map that is there but lacks a
    // limit; the tables need both cases.
    if (json == QLatin1String("none"))
        return std::nullopt;
    QString filled = json;
    // The replacement is case-sensitive, so the key periodStart keeps its name and just the
    // capitalised placeholder becomes the date.
    filled.replace(QLatin1String("START"), periodStart);
    return QJsonDocument::fromJson(filled.toUtf8()).object();
}

// Gives one empty string for a label that is missing, hidden or without text, so a table can say
// "nothing to read here" with a single value.
QString shownText(QWidget *root, const char *name)
{
    auto *label = root->findChild<ThemedLabel *>(QLatin1String(name));
    // The panels in these tests are not put on screen, so isVisible() would be false for their
    // labels throughout. isHidden() still tells a label that was hidden on purpose from one that
    // merely waits for its parent.
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name plus _data,
// if there is one, to fill a table; the test then runs once per row. The pairs hang together by
// name alone, so both must be renamed at once. Expected texts are English except inside a
// LanguageScope.
class UsageViewsTest : public EnglishTest {
    Q_OBJECT
private slots:
    // The values of a row are streamed in the order of the columns below, and their types must
    // match, while pace() fetches them by column name. When hasPace is false, the values after it
    // are fillers that pace() doesn't compare.
    void pace_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("hasPace");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("expected"); // -1: none
        QTest::addColumn<QString>("exhaustAt"); // empty: none
        QTest::addColumn<bool>("warn");
        QTest::addColumn<QString>("summary");

        const QString track = QStringLiteral("On track: you are below the even pace.");
        QTest::newRow("no map") << "none" << false << 0.0 << -1.0 << "" << false << "";
        QTest::newRow("used without a limit") << R"({"used": 5000})" << false << 0.0 << -1.0 << "" << false << "";
        QTest::newRow("null limit") << R"({"limit": null, "percentage": 50})" << false << 0.0 << -1.0 << "" << false
                                    << "";
        // A limit of 0 can't be divided by, and it reads as fully used even with nothing spent.
        // The warning is off because it announces a volume running out, and here it is already
        // gone.
        QTest::newRow("limit of 0") << R"({"limit": 0, "used": 0})" << true << 100.0 << -1.0 << "" << false
                                    << "Your monthly volume is used up.";
        // 50 ÷ 200 gives 25 percent. Without an expected share there is no pace to compare with,
        // so the summary stays empty.
        QTest::newRow("share from used and limit") << R"({"limit": 200, "used": 50})" << true << 25.0 << -1.0 << ""
                                                   << false << "";
        // Used and limit alone would give 90 percent; the 10 shows that the percentage in the map
        // takes precedence.
        QTest::newRow("percentage wins over used") << R"({"limit": 100, "used": 90, "percentage": 10})" << true
                                                   << 10.0 << -1.0 << "" << false << "";
        // After clamping to 100 the volume counts as used up, so no exhaustion date is projected
        // although the expected share and the period start are both present.
        QTest::newRow("percentage 130 clamped")
            << R"({"limit": 100, "percentage": 130, "expectedPercentage": 40, "periodStart": "START"})" << true << 100.0
            << 40.0 << "" << false << "Your monthly volume is used up.";
        // Being below the even pace doesn't silence the warning: at 95 percent the high share
        // warns by itself, while the summary still says on track.
        QTest::newRow("95 against 96") << R"({"limit": 100, "percentage": 95, "expectedPercentage": 96})" << true
                                       << 95.0 << 96.0 << "" << true << track;
        QTest::newRow("50 against 49: within two points")
            << R"({"limit": 100, "percentage": 50, "expectedPercentage": 49, "periodStart": "START"})" << true << 50.0
            << 49.0 << "" << false << track;
        // The tolerance includes its edge: exactly two points ahead is still on track, and the
        // next row, at 2.5 points, is not.
        QTest::newRow("52 against 50: still on track")
            << R"({"limit": 100, "percentage": 52, "expectedPercentage": 50, "periodStart": "START"})" << true << 52.0
            << 50.0 << "" << false << track;
        // 10 days × 100 ÷ 52.5 = 1,645,714,285.7 ms, rounded up.
        QTest::newRow("52.5 against 50: ahead")
            << R"({"limit": 100, "percentage": 52.5, "expectedPercentage": 50, "periodStart": "START"})" << true << 52.5
            << 50.0 << "2026-03-20T13:08:34.286Z" << true << "At this pace your volume lasts until about March 20.";
        // Ten days took half the volume, so all of it lasts 10 × 100 ÷ 50 = 20 days from 1 March,
        // which is 21 March at noon.
        QTest::newRow("half used after a third")
            << R"({"limit": 100, "percentage": 50, "expectedPercentage": 33, "periodStart": "START"})" << true << 50.0
            << 33.0 << "2026-03-21T12:00:00.000Z" << true << "At this pace your volume lasts until about March 21.";
        // The date is still projected, 10 × 100 ÷ 80 = 12.5 days after the start, but with an
        // expected share of just 2.5 the summary withholds it. That share comes from the map and
        // isn't derived from the clock, which already stands ten days in.
        QTest::newRow("just begun")
            << R"({"limit": 100, "percentage": 80, "expectedPercentage": 2.5, "periodStart": "START"})" << true << 80.0
            << 2.5 << "2026-03-14T00:00:00.000Z" << true << "The month has only just begun.";
        // Without an expected share the used share alone decides the warning. This row and the
        // next put the threshold above 69 and no higher than 75.
        QTest::newRow("75 without an expected share") << R"({"limit": 100, "percentage": 75})" << true << 75.0 << -1.0
                                                      << "" << true << "";
        QTest::newRow("69 without an expected share") << R"({"limit": 100, "percentage": 69})" << true << 69.0 << -1.0
                                                      << "" << false << "";
        // Twenty points ahead, yet an unreadable start leaves nothing to project from: no date, no
        // summary, and no warning at 60 percent. The next row lacks the start as well but warns,
        // because 91 percent is high enough by itself.
        QTest::newRow("malformed period start")
            << R"({"limit": 100, "percentage": 60, "expectedPercentage": 40, "periodStart": "soon"})" << true << 60.0
            << 40.0 << "" << false << "";
        QTest::newRow("missing period start") << R"({"limit": 100, "percentage": 91, "expectedPercentage": 40})" << true
                                              << 91.0 << 40.0 << "" << true << "";
        // The expected share is clamped like the used one: 120 becomes 100, so 99 lies below it
        // and counts as on track, though it still warns.
        QTest::newRow("expected above 100 clamped") << R"({"limit": 100, "percentage": 99, "expectedPercentage": 120})"
                                                    << true << 99.0 << 100.0 << "" << true << track;
    }

    void pace()
    {
        QFETCH(QString, usage);
        QFETCH(bool, hasPace);
        QFETCH(double, used);
        QFETCH(double, expected);
        QFETCH(QString, exhaustAt);
        QFETCH(bool, warn);
        QFETCH(QString, summary);
        const ManualClock clock(now);
        const std::optional<UsagePace> pace = UsagePace::from(map(usage), clock);
        QCOMPARE(pace.has_value(), hasPace);
        // Rows without a pace end here, since dereferencing the empty optional below would be
        // undefined behaviour.
        if (!pace)
            return;
        QCOMPARE(pace->usedPercent, used);
        // A missing share is mapped to -1 because 0 could be a real expected share.
        QCOMPARE(pace->expectedPercent.value_or(-1), expected);
        // Formatting in UTC keeps the result independent of the machine's time zone, and the
        // milliseconds make the rounding up of the projection visible.
        QCOMPARE(pace->exhaustAt ? pace->exhaustAt->toUTC().toString(Qt::ISODateWithMs) : QString(), exhaustAt);
        QCOMPARE(pace->warn(), warn);
        QCOMPARE(pace->summary(), summary);
    }

    // The projected day follows the clock and the app language.
    void projectedDayFollowsClockAndLanguage()
    {
        ManualClock clock(now);
        const auto usage = map(R"({"limit": 100, "percentage": 50, "expectedPercentage": 33, "periodStart": "START"})");
        // Twelve days have now passed with the same 50 percent used, so the volume lasts 12 × 100
        // ÷ 50 = 24 days from 1 March: 25 March instead of 21 March.
        clock.advance(std::chrono::hours(24 * 2));
        const UsagePace later = *UsagePace::from(usage, clock);
        QCOMPARE(later.summary(), QStringLiteral("At this pace your volume lasts until about March 25."));
        const LanguageScope german("de");
        // The same reading, made while English was active, answers in German, so summary() must
        // choose its wording when called and not when the reading is built.
        QCOMPARE(later.summary(), QStringLiteral("Bei diesem Tempo reicht dein Volumen bis etwa zum 25. März."));
    }

    // The rows tell this rounding from its neighbours: rounding halves to even would turn 2.5 into
    // 2, and adding 0.5 and rounding down would turn -0.5 into 0.
    void roundingHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("0.5") << 0.5 << qint64(1);
        QTest::newRow("2.5") << 2.5 << qint64(3);
        QTest::newRow("2.49") << 2.49 << qint64(2);
        QTest::newRow("-0.5") << -0.5 << qint64(-1);
    }

    void roundingHalvesAwayFromZero()
    {
        QFETCH(double, value);
        QFETCH(qint64, whole);
        QCOMPARE(roundHalfAway(value), whole);
    }

    // The marker is centred on its share and kept inside the bar: 200 × 0.5 − 1.5 = 98.5, while
    // the ends stop at 0 and 197, which fits a marker 3 wide. The caption isn't centred under it
    // but takes the same share of the free width: (200 − 40) × 0.25 = 40, where centring would
    // give 30.
    void paceBarMarkerAndCaption_data()
    {
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("markerLeft");
        QTest::addColumn<double>("captionLeft"); // for a caption 40 wide on a bar 200 wide
        QTest::newRow("at the start") << 0.0 << 0.0 << 0.0;
        QTest::newRow("in the middle") << 0.5 << 98.5 << 80.0;
        QTest::newRow("a quarter") << 0.25 << 48.5 << 40.0;
        QTest::newRow("at the end") << 1.0 << 197.0 << 160.0;
    }

    void paceBarMarkerAndCaption()
    {
        QFETCH(double, expected);
        QFETCH(double, markerLeft);
        QFETCH(double, captionLeft);
        QCOMPARE(PaceBar::markerLeft(200, expected), markerLeft);
        QCOMPARE(PaceBar::captionLeft(200, 40, expected), captionLeft);
    }

    // The caption shows only with an expected share and a label; the bar makes
    // room for it, and for the marker's ends, instead of cutting them off.
    void paceBarHeightAndWords()
    {
        // The bar takes its shares as fractions from 0 to 1, unlike UsagePace, which counts in
        // percent.
        PaceBar withCaption(0.4, 0.5, Qt::green, Qt::gray, 8, Text("Normal today", "Heute normal"));
        PaceBar withoutExpected(0.4, std::nullopt, Qt::green, Qt::gray, 8, Text("Normal today", "Heute normal"));
        PaceBar withoutLabel(0.4, 0.5, Qt::green, Qt::gray, 8);
        QCOMPARE(withCaption.caption(), QStringLiteral("Normal today"));
        QCOMPARE(withoutExpected.caption(), std::nullopt);
        QCOMPARE(withoutLabel.caption(), std::nullopt);
        // The 8 is the bar thickness passed to the constructor. A caption replaces the 4 at the
        // end of the sum with 22, so the widget grows by 18.
        QCOMPARE(withCaption.height(), 4 + 8 + 22);
        QCOMPARE(withoutLabel.height(), 4 + 8 + 4);

        QCOMPARE(withCaption.accessibleName(), QStringLiteral("Monthly usage"));
        QCOMPARE(withCaption.accessibleDescription(), QStringLiteral("40 percent, normal today 50 percent"));
        // Without an expected share the spoken description drops its second half instead of naming
        // an empty value.
        QCOMPARE(withoutExpected.accessibleDescription(), QStringLiteral("40 percent"));
        const LanguageScope german("de");
        // A widget stores its accessible name and description as plain strings, so they must be
        // set again after a language change. The call has to come after the scope has switched the
        // language.
        reapplyTexts();
        QCOMPARE(withCaption.caption(), QStringLiteral("Heute normal"));
        QCOMPARE(withCaption.accessibleName(), QStringLiteral("Monatlicher Verbrauch"));
        QCOMPARE(withCaption.accessibleDescription(), QStringLiteral("40 Prozent, heute normal 50 Prozent"));
    }

    void legend()
    {
        const PaceLegend both(40.5, 33.4, TextStyle{});
        // 40.5 goes up to 41 and 33.4 down to 33, so the legend rounds and doesn't cut off.
        QCOMPARE(both.usedFigure()->text(), QStringLiteral("41 %"));
        QCOMPARE(both.expectedFigure()->text(), QStringLiteral("33 %"));
        QCOMPARE(both.usedFigure()->textStyle().size, TextStyle{}.size + 7);
        QCOMPARE(both.usedFigure()->color(), QColor(0xFF2B2540));
        const PaceLegend usedOnly(12, std::nullopt, TextStyle{});
        // No expected share means no label at all: the accessor returns null, and callers must
        // check it.
        QVERIFY(!usedOnly.expectedFigure());
    }

    // Besides the texts, the rows fix how the state is chosen. It travels as an int and is cast
    // back in panel(). A row with an empty percent shows no line, so its state is a filler that
    // isn't compared.
    void panel_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<QString>("percent"); // empty: no line, no bar
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("legend");
        QTest::addColumn<QString>("daily");
        QTest::addColumn<QString>("footer");

        const QString usual = QStringLiteral("For all agents together. Reset on the 1st of every month (Berlin time).");
        const QString guestFooter = QStringLiteral(
            "A one-time guest allowance with a daily limit. A free account gets a new one every month.");
        const int fine = int(UsageState::fine), warning = int(UsageState::warning),
                  exhausted = int(UsageState::exhausted);
        QTest::newRow("no limit") << R"({"used": 5000})" << false << "" << fine << false << ""
                                  << "No fixed monthly volume applies to your account.";
        QTest::newRow("limit of 0") << R"({"used": 0, "limit": 0})" << false << "100 % of your monthly volume used"
                                    << exhausted << false << ""
                                    << "Your monthly volume is used up. You can send messages again from next month.";
        QTest::newRow("75 % without an expected share")
            << R"({"used": 75, "limit": 100})" << false << "75 % of your monthly volume used" << warning << false << ""
            << usual;
        QTest::newRow("on track, with legend")
            << R"({"used": 400, "limit": 1000, "percentage": 40, "expectedPercentage": 50, "periodStart": "START"})"
            << false << "40 % of your monthly volume used" << fine << true << "" << usual;
        // 50 percent is no high share by itself; the warning comes from being 17 points ahead with
        // a start to project from.
        QTest::newRow("ahead of the pace")
            << R"({"used": 500, "limit": 1000, "percentage": 50, "expectedPercentage": 33, "periodStart": "START"})"
            << false << "50 % of your monthly volume used" << warning << true << "" << usual;
        QTest::newRow("fractions cut off") << R"({"used": 900.9, "limit": 1001})" << false
                                           << "90 % of your monthly volume used" << warning << false << "" << usual;
        // The line shows the whole allowance, 10000 ÷ 200000 = 5 percent, but the state follows
        // today's share, 45000 ÷ 50000 = 90 percent, which already counts as exhausted for a
        // guest.
        QTest::newRow("guest, daily share decides")
            << R"({"used": 10000, "limit": 200000, "dailyUsed": 45000, "dailyLimit": 50000})" << true
            << "5 % of your guest allowance used" << exhausted << false << "Today 90 %" << guestFooter;
        // A daily use of 0 is a real figure and is shown as such; the daily line is absent when
        // the map has no daily limit, as in the last row.
        QTest::newRow("guest, nothing used yet") << R"({"limit": 200000, "used": 0, "dailyLimit": 50000, "dailyUsed": 0})"
                                                 << true << "0 % of your guest allowance used" << fine << false
                                                 << "Today 0 %" << guestFooter;
        // Here the whole allowance decides: 75 percent warns although today's share is a harmless
        // 40. Together with the row two above, the more serious of the two shares sets the state.
        QTest::newRow("guest, three quarters")
            << R"({"used": 150000, "limit": 200000, "dailyUsed": 20000, "dailyLimit": 50000})" << true
            << "75 % of your guest allowance used" << warning << false << "Today 40 %" << guestFooter;
        QTest::newRow("guest, today's share used up")
            << R"({"used": 30000, "limit": 200000, "dailyUsed": 50000, "dailyLimit": 50000})" << true
            << "15 % of your guest allowance used" << exhausted << false << "Today 100 %" << guestFooter;
        // A guest allowance has no monthly pace, even when the map carries one.
        QTest::newRow("guest with an expected share")
            << R"({"used": 10, "limit": 100, "percentage": 10, "expectedPercentage": 50, "periodStart": "START"})" << true
            << "10 % of your guest allowance used" << fine << false << "" << guestFooter;
    }

    void panel()
    {
        QFETCH(QString, usage);
        QFETCH(bool, guest);
        QFETCH(QString, percent);
        QFETCH(int, state);
        QFETCH(bool, legend);
        QFETCH(QString, daily);
        QFETCH(QString, footer);
        const ManualClock clock(now);
        TokenUsagePanel panel(Text("Usage", "Verbrauch"), guest, clock);
        panel.setUsage(map(usage), false, false);
        QCOMPARE(shownText(&panel, "token-usage-percent"), percent);
        // The bar and the percentage line appear or vanish together. The pointer is turned into a
        // bool because QCOMPARE needs the same type on both sides.
        QCOMPARE(bool(panel.findChild<PaceBar *>(QStringLiteral("token-usage-bar"))), !percent.isEmpty());
        if (!percent.isEmpty()) {
            QCOMPARE(int(panel.reading().state), state);
            auto *line = panel.findChild<ThemedLabel *>(QStringLiteral("token-usage-percent"));
            // The line and the bar must both take the colour of the state, so they can't
            // contradict each other.
            QCOMPARE(line->color(), usageStateColor(UsageState(state)));
            QCOMPARE(panel.findChild<PaceBar *>(QStringLiteral("token-usage-bar"))->color(),
                     usageStateColor(UsageState(state)));
        }
        QCOMPARE(bool(panel.findChild<PaceLegend *>()), legend);
        // The summary is expected exactly where the legend is, because both need an expected
        // share; this is why one column serves both checks.
        QCOMPARE(!shownText(&panel, "token-usage-summary").isEmpty(), legend);
        QCOMPARE(shownText(&panel, "token-usage-daily"), daily);
        QCOMPARE(shownText(&panel, "token-usage-footer"), footer);
    }

    void panelLoadingAndFailure_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("line");
        const QString unreachable = QStringLiteral("Usage not reachable. Please try again.");
        QTest::newRow("loading") << "none" << true << false << "Loading usage …";
        QTest::newRow("failed") << "none" << false << true << unreachable;
        // A failed refresh hides the figures of an older map instead of showing them as if they
        // were current.
        QTest::newRow("failed with an old map") << R"({"used": 5, "limit": 10})" << false << true << unreachable;
        // Neither flag is set, but a map with a limit and no used figure can't be shown as a
        // reading, so the panel treats it as a failure.
        QTest::newRow("no used figure") << R"({"limit": 10})" << false << false << unreachable;
    }

    void panelLoadingAndFailure()
    {
        QFETCH(QString, usage);
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(QString, line);
        const ManualClock clock(now);
        TokenUsagePanel panel(Text("Usage", "Verbrauch"), false, clock);
        panel.setUsage(map(usage), loading, failed);
        const QString key = loading ? QStringLiteral("token-usage-loading") : QStringLiteral("token-usage-failed");
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while shownText() runs.
        QCOMPARE(shownText(&panel, key.toLatin1().constData()), line);
        QVERIFY(!panel.findChild<PaceBar *>());
        QVERIFY(!panel.findChild<ThemedLabel *>(QStringLiteral("token-usage-footer")));
        // The button is locked while a request is under way and open after a failure, where the
        // text asks the user to try again.
        QCOMPARE(panel.findChild<QAbstractButton *>(QStringLiteral("token-usage-refresh"))->isEnabled(), !loading);
    }

    // The desktop page shows the service's percentage only, never used ÷ limit,
    // and any use above zero as at least 1 %.
    void desktopFigure_data()
    {
        QTest::addColumn<QString>("usage");
        // The percent keeps its fraction, while the figure is the whole number to be read;
        // clamping affects both, rounding and the minimum of 1 just the figure.
        QTest::addColumn<double>("percent");
        QTest::addColumn<qint64>("figure");
        QTest::addColumn<bool>("hasLimit");
        // Plain rounding would turn 0.4 into 0 and suggest that nothing was used; the figure is
        // raised to 1, while an exact 0 in the next row stays 0.
        QTest::newRow("0.4 shows as 1") << R"({"limit": 100, "percentage": 0.4})" << 0.4 << qint64(1) << true;
        QTest::newRow("0 shows as 0") << R"({"limit": 100, "percentage": 0})" << 0.0 << qint64(0) << true;
        QTest::newRow("used and limit without percentage") << R"({"limit": 100, "used": 60})" << 0.0 << qint64(0)
                                                           << true;
        QTest::newRow("halves away from zero") << R"({"limit": 100, "percentage": 2.5})" << 2.5 << qint64(3) << true;
        QTest::newRow("above 100 clamped") << R"({"limit": 100, "percentage": 140})" << 100.0 << qint64(100) << true;
        // Without a limit the percentage has nothing to refer to, so the 60 in the map is ignored
        // and the figure stays 0.
        QTest::newRow("no limit") << R"({"used": 60, "percentage": 60})" << 0.0 << qint64(0) << false;
    }

    void desktopFigure()
    {
        QFETCH(QString, usage);
        QFETCH(double, percent);
        QFETCH(qint64, figure);
        QFETCH(bool, hasLimit);
        // The optional is dereferenced unchecked, so this table must not use the none row.
        const DesktopUsageFigure shown = DesktopUsageFigure::of(*map(usage));
        QCOMPARE(shown.percent, percent);
        QCOMPARE(shown.figure, figure);
        QCOMPARE(shown.hasLimit, hasLimit);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it; without that its meta-object and the test slots would have no
// definition.
HALVO_TEST(UsageViewsTest)
#include "UsageViewsTest.moc"
