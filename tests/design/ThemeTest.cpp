/*
 * Checks the values a theme hands out and then what reaches the screen, by drawing real widgets
 * and probing single pixels. The drawing slots mostly follow one path: build a theme with
 * halvoTheme, make it current with applyTheme, show or render a widget and compare its pixels with
 * the theme's roles. The applied theme is shared by the whole application, so each slot that
 * depends on it applies its own first. The probe positions belong to the geometry set in the same
 * slot, so the two have to change together.
 */
#include "DesignTestSupport.h"
#include "design/AppFonts.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/Theme.h"
#include "design/ThemedFill.h"
#include "design/WhatsNewSheet.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace halvo;

// Makes the enums known to Qt's meta-type system, which the typed columns of the test tables rely
// on. The macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(halvo::ColorRole)
Q_DECLARE_METATYPE(halvo::ButtonVariant)

namespace {

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
double contrast(const QColor &a, const QColor &b)
{
    // Undoes the sRGB curve for each channel and adds the three up by how bright the eye finds
    // them. Alpha is not read, so the ratio describes what is seen only when both colours are
    // opaque.
    const auto luminance = [](const QColor &c) {
        // Takes a channel from 0 to 1. The curve is a straight line near black and a power above
        // that.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The added
    // 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// The slots that wait for an exposed or active window need a platform that can show and activate
// one; elsewhere they fail at the wait.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once after the last slot. A failed check returns from its slot at once and may leave
    // the dark theme applied, so the light one is put back here.
    void cleanupTestCase() { applyTheme(halvoTheme(Brightness::light)); }

    void fixedAndGeneratedRoles_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<ColorRole>("role");
        // Colours are written as 0xAARRGGBB, the layout of QRgb, so the leading FF also checks
        // that the role is opaque.
        QTest::addColumn<quint32>("expected");
        const auto light = Brightness::light;
        const auto dark = Brightness::dark;
        // Set by the theme.
        QTest::newRow("light primary is the seed") << light << ColorRole::primary << 0xFF7861ACu;
        QTest::newRow("dark primary is the light violet") << dark << ColorRole::primary << 0xFFC5AFF5u;
        QTest::newRow("light surface white") << light << ColorRole::surface << 0xFFFFFFFFu;
        QTest::newRow("dark surface") << dark << ColorRole::surface << 0xFF211B2Cu;
        QTest::newRow("light onSurface") << light << ColorRole::onSurface << 0xFF19142Eu;
        QTest::newRow("dark onSurfaceVariant") << dark << ColorRole::onSurfaceVariant << 0xFFC4BBD2u;
        QTest::newRow("light outlineVariant") << light << ColorRole::outlineVariant << 0xFFEAE5F0u;
        QTest::newRow("dark primaryContainer") << dark << ColorRole::primaryContainer << 0xFF3E305Au;
        QTest::newRow("light surfaceContainerLow") << light << ColorRole::surfaceContainerLow << 0xFFF7F3FCu;
        QTest::newRow("light page background") << light << ColorRole::pageBackground << 0xFFFDFBFFu;
        QTest::newRow("dark page background") << dark << ColorRole::pageBackground << 0xFF19151Fu;
        // Generated from the seed for each brightness, not from the dark primary.
        QTest::newRow("light outline") << light << ColorRole::outline << 0xFF7A757Fu;
        QTest::newRow("dark outline") << dark << ColorRole::outline << 0xFF948F99u;
        QTest::newRow("light error") << light << ColorRole::error << 0xFFBA1A1Au;
        QTest::newRow("dark error") << dark << ColorRole::error << 0xFFFFB4ABu;
        QTest::newRow("dark surfaceContainerHighest") << dark << ColorRole::surfaceContainerHighest << 0xFF36343Au;
        QTest::newRow("dark inversePrimary") << dark << ColorRole::inversePrimary << 0xFF66558Eu;
    }
    void fixedAndGeneratedRoles()
    {
        QFETCH(Brightness, brightness);
        QFETCH(ColorRole, role);
        QFETCH(quint32, expected);
        const HalvoTheme theme = halvoTheme(brightness);
        QCOMPARE(theme.colors.color(role).rgba(), QRgb(expected));
        // Checked for the dark rows too: the seed stays the same there although the dark primary
        // is another colour.
        QCOMPARE(theme.seed.rgba(), QRgb(0xFF7861AC));
    }

    void typeScaleUsesInter()
    {
        // The fonts have to be registered before the first look at the font families, or the
        // family would be missing however right the type scale is.
        loadAppFonts();
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Inter")), "Inter is not registered");
        // Should halvoTheme return by value, binding this reference to a member keeps the whole
        // returned theme alive until the slot ends.
        const TypeScale &t = halvoTheme(Brightness::light).text;
        const QFont headline = t.headlineMedium.font();
        // QFontInfo tells which font is really used, while QFont would only repeat the family
        // asked for, even after falling back to another.
        QCOMPARE(QFontInfo(headline).family(), QStringLiteral("Inter"));
        QCOMPARE(headline.pixelSize(), 28);
        QCOMPARE(headline.weight(), QFont::Bold);
        // Accepts about -0.72 to -0.68, because QFont keeps the spacing in fixed-point steps and
        // does not give back exactly -0.7.
        QVERIFY(qAbs(headline.letterSpacing() + 0.7) < 0.02);
        QCOMPARE(t.bodySmall.color, ColorRole::onSurfaceVariant);
        QCOMPARE(t.bodyLarge.lineHeight, 1.5);
        QCOMPARE(t.titleMedium.font().weight(), QFont::DemiBold);
    }

    void fontLicenceShipsWithTheApp()
    {
        const QString licence = appFontLicence();
        // Either the licence's heading, in any case, or its short identifier will do; an empty
        // text fails both.
        QVERIFY(licence.contains(QStringLiteral("SIL OPEN FONT LICENSE"), Qt::CaseInsensitive)
                || licence.contains(QStringLiteral("OFL-1.1")));
    }

    void iconGlyphsAreDrawnInTheirColour()
    {
        const QColor ink(0xC0, 0x20, 0x40);
        const QImage plus = iconPixmap(QStringLiteral("add"), 24, ink, 1.0).toImage();
        const QImage chevron = iconPixmap(QStringLiteral("chevron_right"), 24, ink, 1.0).toImage();
        // The plus crosses the centre and leaves the corners empty: a ligature
        // drawn as letters would do neither.
        HALVO_COMPARE_COLOR(plus.pixelColor(12, 12), ink);
        QCOMPARE(plus.pixelColor(1, 1).alpha(), 0);
        // A point on the upright arm, above the centre. It may be slightly blended, so a nearly
        // full alpha is enough.
        QCOMPARE(plus.pixelColor(12, 6).alpha() > 200, true);
        QVERIFY(plus != chevron);
        // The name and the code point have to lead to the same glyph, pixel for pixel.
        const QImage byCodepoint = iconPixmap(char32_t(0xE145), 24, ink, 1.0).toImage();
        QCOMPARE(byCodepoint, plus);
        // Asked again in another colour, size or sharpness, the glyph is drawn for that.
        const QColor other(0x20, 0x60, 0xC0);
        HALVO_COMPARE_COLOR(iconPixmap(QStringLiteral("add"), 24, other, 1.0).toImage().pixelColor(12, 12), other);
        QCOMPARE(iconPixmap(QStringLiteral("add"), 32, ink, 1.0).size(), QSize(32, 32));
        // The last argument multiplies the pixels: 24 at 2.0 gives an image 48 wide and high.
        QCOMPARE(iconPixmap(QStringLiteral("add"), 24, ink, 2.0).size(), QSize(48, 48));
        // Asked for once more after the other colour, size and sharpness, the first picture has to
        // come back unchanged. If drawn glyphs are kept for reuse, all of these have to be told
        // apart.
        QCOMPARE(iconPixmap(QStringLiteral("add"), 24, ink, 1.0).toImage(), plus);
    }

    void appliedThemeDressesTheApplication()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const HalvoTheme theme = halvoTheme(b);
            // Both brightnesses run in one slot, so the second round also checks that the dark
            // theme replaces what the light one set.
            applyTheme(theme);
            QCOMPARE(currentTheme().colors.primary, theme.colors.primary);
            const QPalette palette = QApplication::palette();
            QCOMPARE(palette.color(QPalette::Window), theme.colors.pageBackground);
            QCOMPARE(palette.color(QPalette::Base), theme.colors.surface);
            QCOMPARE(palette.color(QPalette::Highlight), theme.colors.primary);
            // Our style: a click leaves no focus ring on a button; Tab still reaches it.
            QPushButton button;
            // A widget is normally polished when it is first shown. This one is never shown, so
            // polishing is forced before its focus policy is read.
            button.ensurePolished();
            QCOMPARE(button.focusPolicy(), Qt::TabFocus);
            QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Inter"));

            // A plain page shows the page background.
            QWidget page;
            page.resize(40, 40);
            page.setAutoFillBackground(true);
            HALVO_COMPARE_COLOR(test::render(&page).pixelColor(20, 20), theme.colors.pageBackground);
        }
    }

    // A button reached with Tab shows it at its edge, in a colour that stands
    // out from the page and round at the corners, for every kind of button and
    // in both brightnesses.
    void focusedButtonsShowTheirFocus_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<ButtonVariant>("variant");
        // Seven kinds in two brightnesses give 14 rows. The brightness is part of the row's name,
        // which keeps the names distinct.
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            const char *name = b == Brightness::light ? "light" : "dark";
            QTest::addRow("%s filled", name) << b << ButtonVariant::filled;
            QTest::addRow("%s outlined", name) << b << ButtonVariant::outlined;
            QTest::addRow("%s tonal", name) << b << ButtonVariant::tonal;
            QTest::addRow("%s chip", name) << b << ButtonVariant::chip;
            QTest::addRow("%s danger", name) << b << ButtonVariant::danger;
            QTest::addRow("%s soft danger", name) << b << ButtonVariant::softDanger;
            QTest::addRow("%s text", name) << b << ButtonVariant::text;
        }
    }
    void focusedButtonsShowTheirFocus()
    {
        QFETCH(Brightness, brightness);
        QFETCH(ButtonVariant, variant);
        const HalvoTheme theme = halvoTheme(brightness);
        applyTheme(theme);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(300, 200);
        auto *other = new QPushButton(QStringLiteral("Other"), &window);
        // Far below the button under test, so that its own ring, drawn or gone, does not touch the
        // pixels probed there.
        other->setGeometry(20, 120, 120, 48);
        auto *button = new QPushButton(QStringLiteral("Continue"), &window);
        setButtonVariant(button, variant);
        button->setGeometry(20, 20, 200, button->sizeHint().height());
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window; without this wait hasFocus()
        // below could fail for no fault of the button.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The other button takes the focus first, so that the colour read as before is that of the
        // button without its ring.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The button starts at 20, 20 and is 200 wide, so this is the middle of its top edge, one
        // pixel in and away from the round corners. Image pixels match widget coordinates only at
        // a device pixel ratio of 1.
        const QPoint edge(120, 21);
        const QColor before = window.grab().toImage().pixelColor(edge);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QApplication::processEvents();
        const QColor focused = window.grab().toImage().pixelColor(edge);
        QVERIFY2(focused != before, qPrintable(focused.name()));
        // The ring has to differ from the page around it, not just from the unfocused button. It
        // is not text, so 3:1 is enough here, against the 4.5:1 asked of the inks below.
        QVERIFY2(contrast(focused, theme.colors.pageBackground) >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2").arg(focused.name(), theme.colors.pageBackground.name())));
        // The ring keeps the button's rounded corners.
        QCOMPARE(window.grab().toImage().pixelColor(21, 21), theme.colors.pageBackground);
    }

    // The marks and figures named outside the scheme stay readable on what
    // they stand on, in both brightnesses (text wants 4.5:1).
    void namedInksAreReadable_data()
    {
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("ground");
        // Each row pairs an ink with the ground it is drawn on: a badge or button with its own
        // fill, the header and usage inks with the page, the unsaved mark with a surface.
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            const char *name = b == Brightness::light ? "light" : "dark";
            const HalvoTheme t = halvoTheme(b);
            QTest::addRow("%s active pill", name) << t.status.onActiveBadge << t.status.activeBadge;
            QTest::addRow("%s paused pill", name) << t.status.onPausedBadge << t.status.pausedBadge;
            QTest::addRow("%s free ability", name) << t.status.onAbilityFree << t.status.abilityFree;
            QTest::addRow("%s asking ability", name) << t.status.onAbilityAsks << t.status.abilityAsks;
            QTest::addRow("%s sandboxed ability", name) << t.status.onAbilitySandbox << t.status.abilitySandbox;
            QTest::addRow("%s header, active", name) << t.status.headerActive << t.colors.pageBackground;
            QTest::addRow("%s header, paused", name) << t.status.headerPaused << t.colors.pageBackground;
            QTest::addRow("%s unsaved changes", name) << t.status.unsavedChanges << t.colors.surface;
            QTest::addRow("%s usage fine", name) << t.usage.fine << t.colors.pageBackground;
            QTest::addRow("%s usage warning", name) << t.usage.warning << t.colors.pageBackground;
            QTest::addRow("%s sign-in button", name) << t.chrome.onAppleButton << t.chrome.appleButton;
            QTest::addRow("%s quiet danger button", name) << t.cards.dangerInk << t.cards.dangerButton;
        }
    }
    void namedInksAreReadable()
    {
        QFETCH(QColor, ink);
        QFETCH(QColor, ground);
        // A failure names both colours and the ratio to two places, so the message alone tells how
        // far the pair falls short.
        QVERIFY2(contrast(ink, ground) >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                              .arg(ink.name(), ground.name())
                                                              .arg(contrast(ink, ground), 0, 'f', 2)));
    }

    // A drop-down is a field like the others: the same border on both sides,
    // the field's fill up to its right edge (no separate arrow box) and a
    // chevron in the text colour. Also with a page's own, more compact padding.
    void dropDownsLookLikeFields_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("ownSheet");
        // Changes nothing but the padding, so border, fill and chevron still have to come from the
        // theme.
        const QString compact = QStringLiteral("QComboBox { padding: 6px 12px; }");
        QTest::newRow("light") << Brightness::light << QString();
        QTest::newRow("dark") << Brightness::dark << QString();
        QTest::newRow("light, compact") << Brightness::light << compact;
        QTest::newRow("dark, compact") << Brightness::dark << compact;
    }
    void dropDownsLookLikeFields()
    {
        QFETCH(Brightness, brightness);
        QFETCH(QString, ownSheet);
        const HalvoTheme theme = halvoTheme(brightness);
        applyTheme(theme);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(260, 80);
        auto *choice = new QComboBox(&window);
        choice->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
        // An empty sheet adds no rule, so the first two rows show the theme's own padding and the
        // compact ones a page's rule on top of it.
        choice->setStyleSheet(ownSheet);
        choice->setGeometry(10, 10, 200, 44);
        window.show();
        // Cut down to the field, so the probes count from its top left corner: w is 200 and h is
        // 44.
        const QImage image = window.grab().toImage().copy(choice->geometry());
        // The replacement works on the whole name: the row "light, compact" is saved as
        // drop-down-light,-compact.
        test::saveShot(image, QStringLiteral("drop-down-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        const int w = image.width();
        const int h = image.height();

        // Half way down, at 0 and 199, the straight sides are met and not the corners.
        HALVO_COMPARE_COLOR(image.pixelColor(0, h / 2), theme.colors.outlineVariant);
        HALVO_COMPARE_COLOR(image.pixelColor(w - 1, h / 2), theme.colors.outlineVariant);
        // Where the base style draws its arrow box, the field's fill.
        for (const QPoint probe : {QPoint(w - 3, h / 2), QPoint(w - 16, 3), QPoint(w - 16, h - 4), QPoint(w - 30, 4)})
            HALVO_COMPARE_COLOR(image.pixelColor(probe), theme.colors.surface);

        // Counts pixels in the text colour in columns 168 to 197, at the end away from where the
        // choice's text starts. Two pixels are left out at the top, bottom and right to pass over
        // the border.
        int ink = 0;
        for (int x = w - 32; x < w - 2; ++x) {
            for (int y = 2; y < h - 2; ++y)
                ink += test::near(image.pixelColor(x, y), theme.colors.onSurface, 24) ? 1 : 0;
        }
        // A small count is enough to show that a chevron is there, without tying the check to its
        // exact shape.
        QVERIFY2(ink >= 6, qPrintable(QStringLiteral("%1 pixels of the chevron").arg(ink)));
    }

    // The open list of a drop-down hangs below the field like a menu, and
    // every choice in it is whole: no empty row above the first, the last not
    // cut, whichever choice is current.
    void dropDownListShowsEveryChoiceWhole_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<int>("current");
        QTest::newRow("light, first current") << Brightness::light << 0;
        QTest::newRow("light, last current") << Brightness::light << 2;
        QTest::newRow("dark, middle current") << Brightness::dark << 1;
    }
    void dropDownListShowsEveryChoiceWhole()
    {
        QFETCH(Brightness, brightness);
        QFETCH(int, current);
        applyTheme(halvoTheme(brightness));
        QWidget window;
        window.resize(320, 480);
        auto *choice = new QComboBox(&window);
        choice->addItems({QStringLiteral("Every day"), QStringLiteral("Every week"), QStringLiteral("Once")});
        // Some Qt styles open the list over the field with the current choice on top of it, so the
        // place of the list can depend on this index. The rows try the first, the last and the
        // middle of the three.
        choice->setCurrentIndex(current);
        choice->setGeometry(20, 20, 200, 48);
        window.show();
        // The popup is placed from the field's position on the screen, so the window has to be
        // there first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        choice->showPopup();
        QAbstractItemView *list = choice->view();
        // The list may take a few rounds of the event loop to appear; this keeps handling events
        // until it does or the time runs out.
        QTRY_VERIFY(list->isVisible());
        const int fieldBottom = choice->mapToGlobal(QPoint(0, choice->height())).y();
        // The list has a window of its own, so both heights are compared in screen coordinates.
        // One pixel of overlap is allowed.
        QVERIFY2(list->window()->geometry().top() >= fieldBottom - 1,
                 qPrintable(QStringLiteral("list at %1, field ends at %2")
                                .arg(list->window()->geometry().top())
                                .arg(fieldBottom)));
        const QRect shown = list->viewport()->rect();
        // Leaves up to 8 pixels of padding above the first row. An empty row would go past that,
        // since the rows checked below are at least the font's height and 8 more.
        QVERIFY(list->visualRect(list->model()->index(0, 0)).top() <= 8);
        for (int row = 0; row < choice->count(); ++row) {
            // visualRect() counts from the viewport, as does the rectangle it is held against. A
            // row that is scrolled or cut off even by one pixel is not contained.
            const QRect item = list->visualRect(list->model()->index(row, 0));
            QVERIFY2(shown.contains(item), qPrintable(QStringLiteral("row %1 at %2..%3 of %4")
                                                          .arg(row)
                                                          .arg(item.top())
                                                          .arg(item.bottom())
                                                          .arg(shown.height())));
            QVERIFY(item.height() >= QFontMetrics(list->font()).height() + 8);
        }
        QString shotName = QStringLiteral("drop-down-list-%1").arg(QTest::currentDataTag());
        // Both calls change shotName in place: "light, first current" ends as
        // drop-down-list-light-first-current.
        test::saveShot(list->window()->grab().toImage(), shotName.replace(' ', '-').remove(','));
        choice->hidePopup();
    }

    // Hidden text shows one bullet per character.
    void hiddenTextShowsBullets()
    {
        applyTheme(halvoTheme(Brightness::light));
        QLineEdit field;
        field.setEchoMode(QLineEdit::Password);
        // Typed key by key, as a user would, and not set with setText(), so the field's handling
        // of input is part of the check.
        QTest::keyClicks(&field, QStringLiteral("s3cret"));
        // displayText() is what the field paints, while text() would still give the typed letters.
        // The field asks its style for the hiding character, so this also checks the style's
        // choice.
        QCOMPARE(field.displayText(), QString(6, QChar(0x2022)));
    }

    // A check box draws its box in the theme: an outline when clear, the
    // primary colour with a mark in onPrimary when ticked, and a ring in the
    // primary colour around it when reached with Tab.
    void checkBoxesFollowTheTheme_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("focused");
        // Ticked and focused vary independently, which makes four rows for each brightness: the
        // ring must not depend on the mark.
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            const char *name = b == Brightness::light ? "light" : "dark";
            QTest::addRow("%s clear", name) << b << false << false;
            QTest::addRow("%s ticked", name) << b << true << false;
            QTest::addRow("%s ticked, focused", name) << b << true << true;
            QTest::addRow("%s clear, focused", name) << b << false << true;
        }
    }
    void checkBoxesFollowTheTheme()
    {
        QFETCH(Brightness, brightness);
        QFETCH(bool, ticked);
        QFETCH(bool, focused);
        const HalvoTheme theme = halvoTheme(brightness);
        applyTheme(theme);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(200, 100);
        // Gives the focus somewhere to go in the unfocused rows; otherwise the check box could
        // hold it from the moment the window opens.
        auto *other = new QPushButton(QStringLiteral("Other"), &window);
        other->setGeometry(80, 20, 100, 48);
        auto *box = new QCheckBox(&window);
        box->setChecked(ticked);
        box->move(20, 20);
        box->resize(box->sizeHint());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? static_cast<QWidget *>(box) : other)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();

        QStyleOptionButton option;
        // Fills in the widget's general state but not whether it is ticked. That is enough here,
        // as the option only serves to ask where the indicator is.
        option.initFrom(box);
        option.rect = box->rect();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QCOMPARE(indicator.size(), QSize(HalvoStyle::checkBoxIndicatorSize, HalvoStyle::checkBoxIndicatorSize));
        // The indicator is given in the check box's coordinates and the picture in the window's,
        // so the rectangle is moved by the box's position before cutting.
        const QImage image = window.grab().toImage().copy(indicator.translated(box->pos()));
        test::saveShot(image, QStringLiteral("check-box-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        // The probes below are offsets from here. The farthest goes 11 to the left, so the
        // indicator has to be at least 22 pixels wide: its rectangle holds the ring as well as the
        // box.
        const QPoint centre(image.width() / 2, image.height() / 2);

        // The box's left edge, its inside corner, and the ring outside it.
        const QColor edge = image.pixelColor(centre.x() - 8, centre.y());
        const QColor inside = image.pixelColor(centre.x() - 6, centre.y() - 6);
        const QColor ring = image.pixelColor(centre.x() - 11, centre.y());
        if (ticked) {
            HALVO_COMPARE_COLOR(edge, theme.colors.primary);
            HALVO_COMPARE_COLOR(inside, theme.colors.primary);
            // Looks through the 13 by 13 pixels around the centre and asks for at least 8 in the
            // mark's colour, so the mark may change its shape but not vanish.
            int mark = 0;
            for (int x = centre.x() - 6; x <= centre.x() + 6; ++x)
                for (int y = centre.y() - 6; y <= centre.y() + 6; ++y)
                    mark += test::near(image.pixelColor(x, y), theme.colors.onPrimary, 24) ? 1 : 0;
            QVERIFY2(mark >= 8, qPrintable(QStringLiteral("%1 pixels of the mark").arg(mark)));
        } else {
            // A clear box has no fill of its own: inside its outline the page shows.
            HALVO_COMPARE_COLOR(edge, theme.colors.outline);
            HALVO_COMPARE_COLOR(inside, theme.colors.pageBackground);
        }
        // Without focus the same pixel has to show the page, so a ring that is always drawn fails
        // as well.
        HALVO_COMPARE_COLOR(ring, focused ? theme.colors.primary : theme.colors.pageBackground);
    }

    // Views built in the light theme show the dark one's colours after a
    // switch, without being built again.
    void builtViewsFollowAnAppearanceSwitch_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("filled area") << "fill";
        QTest::newRow("destructive dialog button") << "danger";
        QTest::newRow("what's new tile") << "whatsNew";
    }
    void builtViewsFollowAnAppearanceSwitch()
    {
        QFETCH(QString, view);
        // The views have to be built under the light theme, or the switch below would change
        // nothing and the check would prove nothing.
        applyTheme(halvoTheme(Brightness::light));
        QWidget window;
        window.resize(420, 700);
        QWidget *probe = nullptr;
        // The starting values serve the sheet; the other two branches set their own role, and the
        // button also asks to be judged by its text colour.
        ColorRole role = ColorRole::primaryContainer;
        bool text = false;
        if (view == QLatin1String("fill")) {
            probe = new ThemedFill(ColorRole::surfaceContainerLow, 8, &window);
            probe->setGeometry(0, 0, 60, 60);
            role = ColorRole::surfaceContainerLow;
        } else if (view == QLatin1String("danger")) {
            auto *button = new QPushButton(QStringLiteral("Delete"), &window);
            setButtonVariant(button, ButtonVariant::dangerText);
            probe = button;
            role = ColorRole::error;
            text = true;
        } else {
            auto *sheet = new WhatsNewSheet(&window);
            sheet->resize(420, 700);
            // The last fill found is the one probed. If the sheet had none, probe would stay null
            // and the check below would stop the slot before it is used.
            for (QWidget *child : sheet->findChildren<ThemedFill *>())
                probe = child;
        }
        QVERIFY(probe);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        applyTheme(halvoTheme(Brightness::dark));
        // Lets queued style changes and repaints arrive before the colours are read.
        QCoreApplication::processEvents();
        // Taken from a fresh dark theme and not from the current one, so a switch that did not
        // happen is noticed.
        const QColor expected = halvoTheme(Brightness::dark).colors.color(role);
        if (text) {
            probe->ensurePolished();
            // Letters are thin and blended with their ground, so the colour is read from the
            // palette and not from a pixel.
            QCOMPARE(probe->palette().color(QPalette::ButtonText), expected);
        } else {
            // Near the top edge but half way across, which keeps clear of the corners and of what
            // may stand in the middle.
            HALVO_COMPARE_COLOR(test::render(probe).pixelColor(probe->width() / 2, 3), expected);
        }
        // Reached only when the checks above hold; after a failure cleanupTestCase puts the light
        // theme back.
        applyTheme(halvoTheme(Brightness::light));
    }
};

HALVO_TEST(ThemeTest)
#include "ThemeTest.moc"
