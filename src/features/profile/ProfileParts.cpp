/*
 * Holds the pieces the profile pages share: the avatar and header painted in theme colours, the
 * two look rows, the card and the page title. The builders return widgets without a parent, which
 * the calling page places in its own layout. Text that depends on the workspace is left empty
 * here; the pages fill the header's labels themselves and call LookRows::show() whenever the
 * stored choices may have changed.
 */
#include "features/profile/ProfileParts.h"

#include "application/Detached.h"
#include "application/rules/ProfileChoices.h"
#include "design/CompactRow.h"
#include "design/FormRows.h"
#include "design/IconView.h"
#include "design/Icons.h"
#include "design/Theme.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "domain/Workspace.h"
#include "navigation/Locations.h"
#include "navigation/Navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace halvo {

PersonAvatar::PersonAvatar(int radius, QWidget *parent) : QWidget(parent), _radius(radius)
{
    setFixedSize(2 * radius, 2 * radius);
    // Mouse events pass through the picture to the header button it sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PersonAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorRole::primaryContainer));
    painter.drawEllipse(rect());
    // The glyph is half as wide as the circle. Radius 29 gives a circle of 58 pixels and a glyph
    // of 29, placed at (58 - 29) / 2 = 14, as the integer division drops the half pixel.
    const int glyph = _radius;
    const QPixmap person = iconPixmap(QStringLiteral("person"), glyph, themeColor(ColorRole::primary), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - glyph) / 2, (height() - glyph) / 2), person);
}

ProfileHeader::ProfileHeader(bool tappable, QWidget *parent) : QAbstractButton(parent), _tappable(tappable)
{
    setObjectName(QStringLiteral("profile-header"));
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    else
        setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 12, 10);
    row->setSpacing(16);
    row->addWidget(new PersonAvatar(29, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new ThemedLabel(QString(), TextRole::titleLarge, this);
    _name->setObjectName(QStringLiteral("profile-name"));
    _caption = new ThemedLabel(QString(), currentTheme().text.bodySmall.withSize(12).withColor(ColorRole::onSurfaceVariant),
                               this);
    _caption->setObjectName(QStringLiteral("profile-caption"));
    // The labels let mouse events through, so a press on the text counts as a press on the header.
    for (ThemedLabel *label : {_name, _caption}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    if (tappable) {
        auto *edit = new IconView(QStringLiteral("edit"), 20, ColorRole::onSurfaceVariant, this);
        edit->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(edit);
    }
}

void ProfileHeader::paintEvent(QPaintEvent *)
{
    // The children draw the content; this paints just the highlight behind them, at 0.1 opacity
    // while pressed and 0.05 for hover or keyboard focus. A header that is not tappable gets none.
    if (!_tappable || !(underMouse() || isDown() || hasFocus()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, withAlpha(themeColor(ColorRole::onSurface), isDown() ? 0.1 : 0.05));
}

LookRows LookRows::make(QWidget *page)
{
    // Both rows get a copy of this handler. It keeps the page pointer and looks up the navigator
    // at the tap, so the page has to outlive the rows.
    auto openSettings = [page] {
        if (Navigator *navigator = Navigator::of(page))
            startDetached(navigator->push(locations::settings()), "opening the settings");
    };
    return {makeValueRow(QStringLiteral("profile-appearance"), QStringLiteral("palette"), {"Appearance", "Darstellung"},
                         QString(), openSettings),
            makeValueRow(QStringLiteral("profile-language"), QStringLiteral("translate"), {"Language", "Sprache"},
                         QString(), openSettings)};
}

void LookRows::show(const Workspace &workspace) const
{
    appearance->setValue(appearanceValue(workspace.appearance()));
    language->setValue(storedLanguageName(workspace.language()));
}

QWidget *profileCard(QWidget *content, const QString &key, const QMargins &margins)
{
    // A plain layout, so that wrapped text gets its height at the card's width.
    auto *card = new ThemedFill(ColorRole::surfaceContainerLow, 16);
    card->setObjectName(key);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(margins);
    // Adding the content makes the card its parent, so the card deletes it. The card itself has no
    // parent until the caller adds it to a layout.
    column->addWidget(content);
    return card;
}

ThemedLabel *profileTitle(Text title, const QString &key)
{
    auto *label = new ThemedLabel(QString(), TextRole::headlineMedium);
    label->setObjectName(key);
    bindText(label, std::move(title));
    return label;
}

} // namespace halvo
