/*
 * Draws a page of the shared views in the light and the dark theme and checks single pixels of the
 * picture against the theme's colours. Each run applies the theme, builds a fresh Gallery, renders
 * its window into an image, saves that image and then probes it at points worked out from the
 * widgets' geometry. The overlay test opens a sheet with a message bar, a confirmation and a time
 * picker over such a page, and closes the last two with Escape. The theme outlives a test, so
 * cleanup() puts the light one back.
 */
#include "DesignTestSupport.h"
#include "design/AddCircleButton.h"
#include "design/BottomSheet.h"
#include "design/CompactRow.h"
#include "design/DesktopEmptyDetail.h"
#include "design/DialogOverlay.h"
#include "design/FlowLayout.h"
#include "design/HalvoBrand.h"
#include "design/HalvoStyle.h"
#include "design/Information.h"
#include "design/MessageBar.h"
#include "design/PageHeading.h"
#include "design/Segments.h"
#include "design/SurfaceGroup.h"
#include "design/Switch.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace halvo;

namespace {

QString suffix(Brightness b) { return b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark"); }

// Every shared view on one page, as a screen would use them.
struct Gallery {
    // Owns every view below through Qt's parent links. The pointers are kept only so that tests
    // can find the views, and are valid as long as the window is.
    QWidget window;
    PageHeading *heading;
    AddCircleButton *add;
    SurfaceGroup *group;
    CompactGroup *compact;
    Segments *segments;
    HalvoBrand *brand;
    QPushButton *filled;
    Switch *toggleOn;
    DesktopEmptyDetail *empty;

    Gallery()
    {
        window.resize(1000, 900);
        // Makes the window fill itself with its background colour, which the tests read at (2, 2).
        window.setAutoFillBackground(true);
        auto *columns = new QHBoxLayout(&window);
        columns->setContentsMargins(0, 0, 0, 0);
        auto *left = new QVBoxLayout;
        left->setSpacing(16);
        columns->addLayout(left, 1);
        add = new AddCircleButton({}, QStringLiteral("New agent"));
        heading = new PageHeading(QStringLiteral("Settings"), add, QStringLiteral("Your team and your account"));
        left->addWidget(heading);
        auto *body = new QVBoxLayout;
        body->setContentsMargins(24, 0, 24, 24);
        body->setSpacing(16);
        left->addLayout(body);
        brand = new HalvoBrand;
        body->addWidget(brand);
        group = new SurfaceGroup({
            new CompactRow(QStringLiteral("badge"), QStringLiteral("Change name"), QStringLiteral("Mika"), {}, false,
                           true),
            new CompactRow(QStringLiteral("psychology"), QStringLiteral("Knowledge"),
                           QStringLiteral("Switched off"), {}, false, true),
            new CompactRow(QStringLiteral("delete"), QStringLiteral("Delete agent"), std::nullopt, {}, true),
        });
        body->addWidget(group);
        compact = new CompactGroup({
            new CompactRow(QStringLiteral("language"), QStringLiteral("Language"), QStringLiteral("English"), {},
                           false, true),
            new CompactRow(QStringLiteral("dark_mode"), QStringLiteral("Appearance"), QStringLiteral("System"), {},
                           false, true),
        });
        body->addWidget(compact);
        // Index 1, “Light”, is chosen in the dark run too; the probes rely on button 1 being
        // chosen and button 0 not.
        segments = new Segments({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}, 1, {});
        body->addWidget(segments);
        auto *buttonRow = new QWidget;
        auto *buttons = new FlowLayout(buttonRow, 8, 8);
        filled = new QPushButton(QStringLiteral("Create agent"));
        setButtonVariant(filled, ButtonVariant::filled);
        auto *outlined = new QPushButton(QStringLiteral("Cancel"));
        auto *text = new QPushButton(QStringLiteral("Adjust face"));
        setButtonVariant(text, ButtonVariant::text);
        auto *chip = new QPushButton(QStringLiteral("Research"));
        setButtonVariant(chip, ButtonVariant::chip);
        // Has to come first, as setChecked() does nothing on a button that is not checkable.
        chip->setCheckable(true);
        chip->setChecked(true);
        auto *disabled = new QPushButton(QStringLiteral("Saving …"));
        setButtonVariant(disabled, ButtonVariant::filled);
        disabled->setEnabled(false);
        for (auto *b : {filled, outlined, text, chip, disabled})
            buttons->addWidget(b);
        body->addWidget(buttonRow);
        auto *switches = new QHBoxLayout;
        toggleOn = new Switch;
        toggleOn->setChecked(true);
        switches->addWidget(toggleOn);
        switches->addWidget(new Switch);
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Name"));
        switches->addWidget(field, 1);
        body->addLayout(switches);
        body->addStretch(1);
        empty = new DesktopEmptyDetail;
        columns->addWidget(empty, 1);
        // The probes need final geometry, so the window is shown and given time to lay out its
        // views. The result of the wait is dropped because render() paints into an image and not
        // from the screen.
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Turns a point inside w into a pixel of the rendered picture, which has one pixel per logical
    // pixel. w must be inside the window, as mapTo() climbs its parents.
    QPoint in(QWidget *w, QPoint p) const { return w->mapTo(&window, p); }
};

} // namespace

class GalleryTest : public test::EnglishTest {
    Q_OBJECT
private slots:
    // Runs after each data row. It takes the place of the base class's slot, so it has to call
    // that one itself; without the reset, a dark run would leave its theme to the tests that
    // follow.
    void cleanup()
    {
        EnglishTest::cleanup();
        applyTheme(halvoTheme(Brightness::light));
    }

    // The table for both tests, called by their own data functions. Qt Test does not run a slot
    // whose name ends in _data as a test.
    void brightness_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }

    void sharedViews_data() { brightness_data(); }
    void sharedViews()
    {
        QFETCH(Brightness, brightness);
        // Applied before the colours are read and the views are built, so that both come from the
        // theme under test.
        applyTheme(halvoTheme(brightness));
        const ColorScheme &c = themeColors();
        Gallery g;
        const QImage shot = test::render(&g.window);
        test::saveShot(shot, QStringLiteral("gallery-") + suffix(brightness));

        HALVO_COMPARE_COLOR(shot.pixelColor(2, 2), c.pageBackground);
        // The card: surface inside, outlineVariant on its edge, dividers between rows.
        const QRect card = QRect(g.in(g.group, QPoint(0, 0)), g.group->size());
        HALVO_COMPARE_COLOR(shot.pixelColor(card.center().x(), card.top()), c.outlineVariant);
        HALVO_COMPARE_COLOR(shot.pixelColor(card.left() + 30, card.top() + 4), c.surface);
        const auto firstRow = g.group->items().first();
        // A row's own pixels end at height() - 1, so height() is the first line below it, where
        // the divider is. With the indent of 52, x = 60 lies on the divider and x = 40 before it.
        const int dividerY = g.in(firstRow, QPoint(0, firstRow->height())).y();
        HALVO_COMPARE_COLOR(shot.pixelColor(card.left() + 60, dividerY), c.outlineVariant);
        HALVO_COMPARE_COLOR(shot.pixelColor(card.left() + 40, dividerY), c.surface); // indented by 52
        // The chosen segment is filled with primary, the pill with surfaceContainerLow.
        const auto chosen = g.segments->buttons().at(1);
        // Four pixels from the top and halfway across: above the label and away from the rounded
        // ends.
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(chosen, QPoint(chosen->width() / 2, 4))), c.primary);
        const auto other = g.segments->buttons().at(0);
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(other, QPoint(other->width() / 2, 4))), c.surfaceContainerLow);
        // The add button is a primary disc.
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(g.add, QPoint(8, 24))), c.primary);
        // The brand mark's ring is drawn in primary.
        auto *mark = g.brand->findChild<BrandMark *>();
        // Shares of 31 pixels: 4.34 and 14.26 round to the pixel (4, 14).
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(mark, QPoint(qRound(0.14 * 31), qRound(0.46 * 31)))), c.primary);
        // The filled button.
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(g.filled, QPoint(8, g.filled->height() / 2))), c.primary);
        QVERIFY(g.filled->height() >= 52);
        HALVO_COMPARE_COLOR(shot.pixelColor(g.in(g.toggleOn, QPoint(8, 16))), c.primary);
        // The empty detail pane says what to do.
        QCOMPARE(g.empty->title(), QStringLiteral("Choose a chat"));
        // The pane was made without arguments, so these are its defaults.
        QCOMPARE(g.empty->kind(), AvatarKind::nova);
        QVERIFY(!g.empty->action());
    }

    void overlays_data() { brightness_data(); }
    void overlays()
    {
        QFETCH(Brightness, brightness);
        applyTheme(halvoTheme(brightness));
        const ColorScheme &c = themeColors();
        // Declared outside the blocks so that it outlives the message bar that is given it.
        test::ManualClock clock;

        {
            Gallery g;
            showInformation(&g.window, QStringLiteral("Abilities"),
                            QStringLiteral("The tool permissions could not be loaded without an active server "
                                           "connection. Sign in again and check the connection to your Halvo server."));
            auto *sheet = g.window.findChild<BottomSheet *>(QStringLiteral("information-sheet"));
            auto *bar = MessageBarHost::of(&g.window);
            // Set before the text is shown, so that the bar's time runs on this clock and it
            // cannot vanish before the picture is taken.
            bar->setClock(clock);
            bar->showText(QStringLiteral("Saved."));
            const QImage shot = test::render(&g.window);
            test::saveShot(shot, QStringLiteral("sheet-") + suffix(brightness));
            // geometry() is relative to the parent. It serves as a picture position because the
            // sheet covers the window from its top left corner; the bar and the dialog card are
            // read the same way.
            const QRect panel = sheet->sheetPanel()->geometry();
            HALVO_COMPARE_COLOR(shot.pixelColor(panel.left() + 10, panel.bottom() - 4), c.surface);
            QVERIFY(panel.width() <= BottomSheet::defaultMaximumWidth);
            // The scrim dims the page behind the sheet.
            QVERIFY(!test::near(shot.pixelColor(2, 2), c.pageBackground));
            const QRect barRect = bar->geometry();
            HALVO_COMPARE_COLOR(shot.pixelColor(barRect.left() + 6, barRect.center().y()), c.inverseSurface);
            // Rounded corners: the very corner is not bar-coloured.
            QVERIFY(!test::near(shot.pixelColor(barRect.topLeft()), c.inverseSurface));
            // Lets the bar's time run out while its window still exists.
            clock.advance(MessageBarHost::showDuration);
        }
        {
            Gallery g;
            // Not awaited yet: the answer comes only after Escape is pressed below, so waiting
            // here would never end. Escape counts as a refusal and gives false.
            auto answer = confirmAction(&g.window, QStringLiteral("Delete agent?"),
                                        QStringLiteral("The agent and its chat will be removed."),
                                        QStringLiteral("Delete"), true);
            auto *dialog = g.window.findChild<DialogOverlay *>(QStringLiteral("confirm-dialog"));
            const QImage shot = test::render(&g.window);
            test::saveShot(shot, QStringLiteral("dialog-") + suffix(brightness));
            auto *card = dialog->findChild<QWidget *>(QStringLiteral("dialog-card"));
            HALVO_COMPARE_COLOR(shot.pixelColor(card->geometry().center().x(), card->geometry().top() + 8),
                                c.surfaceContainerHigh);
            QTest::keyClick(dialog, Qt::Key_Escape);
            QCOMPARE(QCoro::waitFor(answer), false);
        }
        {
            Gallery g;
            // Escape must give an empty optional and not the 19:00 the picker was opened with.
            auto picked = pickTime(&g.window, QTime(19, 0));
            test::saveShot(test::render(&g.window), QStringLiteral("time-picker-") + suffix(brightness));
            QTest::keyClick(g.window.findChild<DialogOverlay *>(QStringLiteral("time-picker")), Qt::Key_Escape);
            QCOMPARE(QCoro::waitFor(picked), std::optional<QTime>());
        }
    }
};

HALVO_TEST(GalleryTest)
#include "GalleryTest.moc"
