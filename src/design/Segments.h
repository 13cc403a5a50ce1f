#pragma once
#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace halvo {

// A segmented choice in a pill: one equal-width button per label, the chosen
// one filled. A tap reports its index, also for the one already chosen.
class Segments : public QWidget {
    Q_OBJECT
public:
    Segments(const QStringList &labels, int selected, std::function<void(int)> onChanged, QWidget *parent = nullptr);

    int selected() const { return _selected; }
    // Screens keep the choice in their own state and pass it back here.
    void setSelected(int index);
    QList<QAbstractButton *> buttons() const { return _buttons; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Button;
    // Every button as wide as the widest label asks, also after a label changed.
    void _fitLabels();
    QList<QAbstractButton *> _buttons;
    int _selected;
};

} // namespace halvo
