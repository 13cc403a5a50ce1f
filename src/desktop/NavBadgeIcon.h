#pragma once
#include "design/Theme.h"

#include <QWidget>

namespace halvo {

// A navigation icon that wears a small count badge at its upper right while
// the count is above 0.
class NavBadgeIcon : public QWidget {
    Q_OBJECT
public:
    NavBadgeIcon(const QString &icon, int glyphSize, QWidget *parent = nullptr);

    int badge() const { return _badge; }
    void setBadge(int count);
    void setColorRole(ColorRole role);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    int _glyphSize;
    int _badge = 0;
    ColorRole _color = ColorRole::onSurfaceVariant;
};

} // namespace halvo
