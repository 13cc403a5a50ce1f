#pragma once
#include <QAbstractButton>
#include <QPushButton>

namespace halvo {

class Text;

// The Apple sign-in button: a pill 44 high, black in the light theme and white
// in the dark one, with the apple and its label centred.
class AppleSignInButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppleSignInButton(const Text &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The outlined pill with the Google "G" in front of its label.
QPushButton *makeGoogleSignInButton(const Text &label, QWidget *parent);

} // namespace halvo
