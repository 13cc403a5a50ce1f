/*
 * Two full-window pages around a workspace load: one paints a turning ring, the other shows an
 * error text with a retry button. The ring's timer runs between show and hide; each tick moves the
 * angle and asks for a repaint, and the paint handler draws the arc from that angle. The error
 * page does not retry anything itself, it passes the click on as its signal.
 */
#include "app/WorkspaceGatePages.h"

#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/Theme.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo {

namespace {
constexpr int ringSize = 36;
constexpr int ringWidth = 4;

// The ring in the middle of the page, with room for its round caps.
QRect ringArea(const QWidget &page)
{
    // The pen is centred on the arc, so half its width, 2 pixels, lies outside the 36-pixel ring.
    // A margin of 4 on each side gives 44 and also covers antialiasing and the half pixel lost
    // when an odd page width is halved.
    const int side = ringSize + 2 * ringWidth;
    return QRect((page.width() - side) / 2, (page.height() - side) / 2, side, side);
}
} // namespace

LoadingPage::LoadingPage(QWidget *parent) : QWidget(parent), _turn(new QTimer(this))
{
    setObjectName(QStringLiteral("loadingPage"));
    // At 6 degrees a tick, 60 ticks of 16 ms make a full turn in about one second.
    _turn->setInterval(16);
    connect(_turn, &QTimer::timeout, this, [this] {
        _angle = (_angle + 6) % 360;
        // Only the ring turns; the rest of the window is left as it is.
        update(ringArea(*this));
    });
    bindText(this, {"Loading your team", "Dein Team wird geladen"}, TextSlot::accessibleName);
}

void LoadingPage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a tick the exposed part is just the ring's square; filling it covers the arc of the
    // previous angle.
    painter.fillRect(event->rect(), themeColor(ColorRole::pageBackground));
    QPen pen(themeColor(ColorRole::primary), ringWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring(width() / 2.0 - ringSize / 2.0, height() / 2.0 - ringSize / 2.0, ringSize, ringSize);
    // drawArc counts in sixteenths of a degree, counter-clockwise for positive values. The negated
    // angle therefore turns the ring clockwise, and a span of 270 leaves a quarter open.
    painter.drawArc(ring, -_angle * 16, 270 * 16);
}

void LoadingPage::showEvent(QShowEvent *)
{
    _turn->start();
}

void LoadingPage::hideEvent(QHideEvent *)
{
    // Without this a hidden page would keep waking the event loop some 60 times a second.
    _turn->stop();
}

LoadErrorPage::LoadErrorPage(QWidget *parent)
    : QWidget(parent),
      _title(new ThemedLabel(QString(), TextRole::headlineSmall, this)),
      _message(new ThemedLabel(QString(), TextRole::bodyMedium, this)),
      _tryAgain(new QPushButton(this))
{
    setObjectName(QStringLiteral("loadErrorPage"));
    _title->setObjectName(QStringLiteral("loadErrorTitle"));
    _message->setObjectName(QStringLiteral("loadErrorMessage"));
    _tryAgain->setObjectName(QStringLiteral("tryAgain"));
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _message->setColorRole(ColorRole::onSurfaceVariant);
    setButtonVariant(_tryAgain, ButtonVariant::filled);

    auto *icon = new IconView(QStringLiteral("folder_off"), 48, ColorRole::onSurfaceVariant, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // This stretch and the equal one at the end hold the block in the vertical middle.
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(_title);
    column->addWidget(_message);
    column->addSpacing(8);
    column->addWidget(_tryAgain, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(_tryAgain, &QPushButton::clicked, this, &LoadErrorPage::tryAgainRequested);
    bindText(_title, {"Your workspace could not be loaded.", "Dein Arbeitsbereich konnte nicht geladen werden."});
    bindText(_message, {"Your saved data is kept. Please try again.",
                        "Deine gespeicherten Daten bleiben erhalten. Versuche es bitte erneut."});
    bindText(_tryAgain, {"Try again", "Erneut versuchen"});
}

} // namespace halvo
