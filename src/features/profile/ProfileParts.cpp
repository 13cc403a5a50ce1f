#include "features/profile/ProfileParts.h"

#include "design/IconView.h"
#include "design/Icons.h"
#include "design/SurfaceGroup.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace halvo {

PersonAvatar::PersonAvatar(int radius, QWidget *parent) : QWidget(parent), _radius(radius)
{
    setFixedSize(2 * radius, 2 * radius);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PersonAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ColorRole::primaryContainer));
    painter.drawEllipse(rect());
    const int glyph = _radius;
    const QPixmap person = iconPixmap(QStringLiteral("person"), glyph, themeColor(ColorRole::primary), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - glyph) / 2, (height() - glyph) / 2), person);
}

ProfileHeader::ProfileHeader(bool tappable, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("profile-header"));
    setEnabled(tappable);
    if (tappable)
        setCursor(Qt::PointingHandCursor);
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
    if (!isEnabled() || !(underMouse() || isDown() || hasFocus()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, withAlpha(themeColor(ColorRole::onSurface), isDown() ? 0.1 : 0.05));
}

QWidget *profileCard(QWidget *content, const QString &key)
{
    auto *padded = new QWidget;
    auto *column = new QVBoxLayout(padded);
    column->setContentsMargins(16, 14, 16, 16);
    column->addWidget(content);
    auto *card = new SurfaceGroup({padded});
    card->setObjectName(key);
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
