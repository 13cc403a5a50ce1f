#pragma once
#include <QAbstractButton>

namespace halvo {

class NavBadgeIcon;
class ThemedLabel;

// One entry of the desktop sidebar: its icon with the badge, and its label
// beside it when there is room. Collapsed, the label becomes the tooltip.
class NavTile : public QAbstractButton {
    Q_OBJECT
public:
    NavTile(const QString &icon, const QString &label, int badge, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    void setBadge(int badge);
    int badge() const;
    QString label() const { return _labelText; }
    void setLabel(const QString &label);
    // Whether the label is drawn beside the icon now.
    bool labelShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _relayout();

    QString _labelText;
    NavBadgeIcon *_icon;
    ThemedLabel *_label;
    bool _selected = false;
    bool _collapsed = false;
    bool _hovered = false;
};

} // namespace halvo
