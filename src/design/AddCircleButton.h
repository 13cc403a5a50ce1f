#pragma once
#include <QAbstractButton>
#include <functional>

namespace halvo {

// The round filled button with a plus that adds an item to a page.
class AddCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    AddCircleButton(std::function<void()> onPressed, const QString &tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace halvo
