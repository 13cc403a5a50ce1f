#pragma once
#include <QWidget>

class QHBoxLayout;

namespace halvo {

class NavBadgeIcon;

// The narrow layout's bottom bar: one destination per entry with its icon and
// label, the labels always shown.
class BottomNavigationBar : public QWidget {
    Q_OBJECT
public:
    struct Destination {
        QString icon;
        QString label;
        int badge = 0;
        QString key;
    };

    explicit BottomNavigationBar(QWidget *parent = nullptr);

    void setDestinations(const QList<Destination> &destinations);
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    int count() const { return int(_buttons.size()); }

signals:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Button;
    QHBoxLayout *_layout;
    QList<Destination> _destinations;
    QList<Button *> _buttons;
    int _selected = 0;
};

} // namespace halvo
