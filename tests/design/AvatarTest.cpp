/*
 * Checks avatars and the empty state by painting or laying out real widgets and measuring the
 * result. Glow and status dot are tested pixel by pixel: renderOn() paints a widget over a known
 * page colour, and the tests compare chosen points with colours worked out by over() or taken from
 * the theme. The empty state is shown first, so that its layout is settled before distances and
 * scroll range are read. The last test writes PNG files for people and checks no more than that
 * they could be saved.
 */
#include "DesignTestSupport.h"
#include "design/AgentAvatar.h"
#include "design/EmptyState.h"
#include "design/RobotPortrait.h"
#include "design/Theme.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>

using namespace halvo;

namespace {

// Paints the widget over a filled image, so that every place it leaves transparent shows
// `background` and can be told apart by colour.
QImage renderOn(QWidget &widget, QColor background)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which would otherwise cover the
    // page colour with the widget's own background.
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Ordinary source-over blending for each channel, rounded. Emma's E9A2AB at 0.16 over white gives
// red 233 × 0.16 + 255 × 0.84 = 251.48, so 251, then green 240 and blue 242.
QColor over(QColor top, double alpha, QColor below)
{
    auto mix = [&](int t, int b) { return int(std::lround(t * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

} // namespace

class AvatarTest : public QObject {
    Q_OBJECT
private slots:
    // The glow sits behind the robot; its rim, left free by every base picture, shows the
    // colour of the design's base at 16 % over the page.
    void glowColour_data()
    {
        QTest::addColumn<AvatarKind>("kind");
        QTest::addColumn<std::optional<AvatarDesign>>("design");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("emma") << AvatarKind::emma << std::optional<AvatarDesign>() << QRgb(0xFFE9A2AB);
        QTest::newRow("atlas") << AvatarKind::atlas << std::optional<AvatarDesign>() << QRgb(0xFF88B7EB);
        QTest::newRow("nova") << AvatarKind::nova << std::optional<AvatarDesign>() << QRgb(0xFF8BBDA0);
        QTest::newRow("sage") << AvatarKind::sage << std::optional<AvatarDesign>() << QRgb(0xFFE8BD70);
        // The kind says emma but the design is built on atlas, so atlas's colour is expected. The
        // rows above give no design and fall back to the kind.
        QTest::newRow("design base wins over kind")
            << AvatarKind::emma << std::optional(AvatarDesign::defaultFor(AvatarKind::atlas)) << QRgb(0xFF88B7EB);
    }
    void glowColour()
    {
        QFETCH(AvatarKind, kind);
        QFETCH(std::optional<AvatarDesign>, design);
        QFETCH(QRgb, color);
        const QColor page(Qt::white);
        AgentAvatar avatar(kind, 200, std::nullopt, true, design);
        const QImage image = renderOn(avatar, page);
        const QColor expected = over(QColor::fromRgba(color), 0.16, page);
        // In a 200-pixel avatar, (32, 32) lies about 96 from the centre: inside the circle of
        // radius 100, but close to its rim. (2, 2) lies about 139 away and so outside.
        QVERIFY2(test::near(image.pixelColor(32, 32), expected, 2),
                 qPrintable(image.pixelColor(32, 32).name() + QStringLiteral(" != ") + expected.name()));
        // Outside the circle the page shows through.
        QCOMPARE(image.pixelColor(2, 2), page);

        // With the glow off, the same point shows the bare page. This proves that the colour
        // measured above came from the glow and not from the robot's picture.
        AgentAvatar plain(kind, 200, std::nullopt, false, design);
        QCOMPARE(renderOn(plain, page).pixelColor(32, 32), page);
    }

    void defaultLookOfKind()
    {
        AgentAvatar avatar(AvatarKind::sage, 48);
        QCOMPARE(avatar.portrait()->design(), AvatarDesign::defaultFor(AvatarKind::sage));
        const AvatarDesign custom{AvatarKind::nova, EyeShape::focused, MouthShape::calm, EyeTone::mint, false};
        avatar.setDesign(custom);
        QCOMPARE(avatar.portrait()->design(), custom);
        // Clearing the design brings back the look of the avatar's kind, not the last custom one.
        avatar.setDesign(std::nullopt);
        QCOMPARE(avatar.portrait()->design(), AvatarDesign::defaultFor(AvatarKind::sage));
    }

    // The dot's fill, measured across its middle row, is its diameter less the 2-pixel
    // ring on each side: 11 on avatars up to 80 pixels, 15 above.
    void statusDot_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<std::optional<bool>>("active");
        QTest::addColumn<int>("fillWidth");
        QTest::newRow("80, active") << 80.0 << std::optional(true) << 7;
        // Half a pixel over the limit already takes the larger dot: 15 less twice 2 leaves 11. At
        // exactly 80 it is still 11 less 4, so 7.
        QTest::newRow("80.5, active") << 80.5 << std::optional(true) << 11;
        QTest::newRow("144, inactive") << 144.0 << std::optional(false) << 11;
        QTest::newRow("40, inactive") << 40.0 << std::optional(false) << 7;
        QTest::newRow("no dot") << 144.0 << std::optional<bool>() << 0;
    }
    void statusDot()
    {
        QFETCH(double, size);
        QFETCH(std::optional<bool>, active);
        QFETCH(int, fillWidth);
        const QColor page(Qt::magenta);
        AgentAvatar avatar(AvatarKind::emma, size, active);
        const QImage image = renderOn(avatar, page);
        const double diameter = size > 80 ? 15 : 11;
        // 1 pixel from the right edge, 3 from the bottom.
        const int row = int(size - 3 - diameter / 2);
        // Without a dot the active colour is searched for, and the row then expects to find none
        // of it.
        const QColor fill = active.value_or(true) ? AgentAvatar::activeDotColor() : themeColor(ColorRole::outline);
        int width = 0;
        // For size 80 the scan starts at 80 - 11 - 4 = 65, a little left of the dot, which covers
        // columns 68 to 78.
        int lastFill = -1;
        // Only the corner where the dot belongs; the robot has greys of its own.
        for (int x = int(size - diameter - 4); x < image.width(); ++x) {
            if (test::near(image.pixelColor(x, row), fill, 24)) {
                ++width;
                lastFill = x;
            }
        }
        // Smoothing at the circle's edge may cost one pixel, so 6 or 7 pass for an expected 7. For
        // an expected 0 the range is -1 to 0, which leaves 0 alone.
        QCOMPARE(width >= fillWidth - 1 && width <= fillWidth, true);
        if (fillWidth > 0) {
            // Ring in the surface colour between the fill and the right edge gap.
            QVERIFY(test::near(image.pixelColor(lastFill + 2, row), themeColor(ColorRole::surface), 40));
            QVERIFY(lastFill + 2 < image.width() - 1);
        }
    }

    void emptyStateLaysOutInOrder()
    {
        auto *action = new QPushButton(QStringLiteral("Create agent"));
        EmptyState state(Text(QStringLiteral("No chats <b>yet</b>")), Text(QStringLiteral("Create your first agent to start.")),
                         AvatarKind::nova, action);
        state.resize(600, 700);
        state.show();
        // Lets pending layout and show events run; positions read before this could be out of
        // date.
        QCoreApplication::processEvents();

        AgentAvatar *avatar = state.avatar();
        QCOMPARE(avatar->avatarSize(), 144.0);
        QVERIFY(avatar->glow());
        QVERIFY(!avatar->active().has_value());
        QVERIFY(!avatar->animate());
        QCOMPARE(avatar->kind(), AvatarKind::nova);

        auto *title = state.findChild<QWidget *>(QStringLiteral("empty-state-title"));
        auto *message = state.findChild<QWidget *>(QStringLiteral("empty-state-message"));
        QVERIFY(title && message);
        // Markup in a title stays literal text.
        QCOMPARE(title->accessibleName(), QStringLiteral("No chats <b>yet</b>"));
        // Measures in the page's own coordinates, as the parts may sit in nested containers.
        // mapTo() requires each part, the button included, to be a descendant of `state`.
        auto top = [&](QWidget *w) { return w->mapTo(&state, QPoint(0, 0)).y(); };
        auto bottom = [&](QWidget *w) { return top(w) + w->height(); };
        QCOMPARE(top(title) - bottom(avatar), 24);
        QCOMPARE(top(message) - bottom(title), 10);
        QCOMPARE(top(action) - bottom(message), 20);
        // Centred across the page, and vertically while it fits.
        const int avatarCentre = avatar->mapTo(&state, avatar->rect().center()).x();
        QVERIFY(std::abs(avatarCentre - state.width() / 2) <= 1);
        // The space above the avatar must equal the space below the button, with 2 pixels allowed
        // for rounding.
        QVERIFY(std::abs(top(avatar) - (state.height() - bottom(action))) <= 2);
        QVERIFY(action->isVisible());
    }

    void emptyStateScrollsWhenShort()
    {
        // Forty sentences in a 320 × 240 window need more height than there is, and no button is
        // passed here.
        EmptyState state(Text(QStringLiteral("Nothing here")), Text(QStringLiteral("A message. ").repeated(40)), AvatarKind::emma);
        state.resize(320, 240);
        state.show();
        QCoreApplication::processEvents();
        auto *scroll = state.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // A maximum above 0 means there is content beyond the visible part that can be scrolled
        // to.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    // Pictures of every robot on both page colours, for a person to look at.
    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("page");
        QTest::newRow("light") << QStringLiteral("light") << QRgb(0xFFFDFBFF);
        QTest::newRow("dark") << QStringLiteral("dark") << QRgb(0xFF19151F);
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, page);
        const QString folder = test::screenshotFolder(QStringLiteral("robots"));
        const std::vector<AvatarDesign> variants = {
            {AvatarKind::emma, EyeShape::round, MouthShape::surprised, EyeTone::rose, true},
            {AvatarKind::atlas, EyeShape::focused, MouthShape::calm, EyeTone::ice, false},
            {AvatarKind::nova, EyeShape::smile, MouthShape::smile, EyeTone::mint, true},
            {AvatarKind::sage, EyeShape::round, MouthShape::calm, EyeTone::gold, false},
        };
        constexpr int cell = 176;
        // Four columns of 176 make the sheet 704 wide, and 176 + 96 + 48 makes it 320 high. A
        // 144-pixel robot placed at 16 leaves 16 free on both sides of its cell.
        QImage sheet(cell * 4, cell + 96 + 48, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor::fromRgba(page));
        QPainter painter(&sheet);
        for (const AvatarKind kind : {AvatarKind::emma, AvatarKind::atlas, AvatarKind::nova, AvatarKind::sage}) {
            // The enum's value serves as column and as index into `variants`, so the four kinds
            // must be numbered 0 to 3 and the variants listed in that same order.
            const int column = int(kind);
            AgentAvatar large(kind, 144, std::nullopt, true);
            const QImage single = renderOn(large, QColor::fromRgba(page));
            QVERIFY(single.save(QStringLiteral("%1/%2-%3.png").arg(folder, enumName(kind), name)));
            painter.drawImage(column * cell + 16, 16, single);
            AgentAvatar variant(kind, 80, std::nullopt, true, variants[column]);
            variant.render(&painter, QPoint(column * cell + 16, cell + 8), QRegion(), QWidget::DrawChildren);
            // The small avatar starts at 112, 16 to the right of the 80-pixel variant, which ends
            // at 96. Its top at cell + 32 puts both centres at the same height, 224.
            AgentAvatar small(kind, 32);
            small.render(&painter, QPoint(column * cell + 112, cell + 32), QRegion(), QWidget::DrawChildren);
        }
        // Painting has to be finished before the sheet is saved.
        painter.end();
        QVERIFY(sheet.save(QStringLiteral("%1/robots-%2.png").arg(folder, name)));
    }
};

HALVO_TEST(AvatarTest)
#include "AvatarTest.moc"
