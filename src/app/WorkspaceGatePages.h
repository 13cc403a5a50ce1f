#pragma once
#include <QWidget>

class QPushButton;
class QTimer;

namespace halvo {

class ThemedLabel;

// What the root shows while the workspace loads: a turning ring in the middle.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *_turn;
    int _angle = 0;
};

// What the root shows when the workspace could not be loaded. The stored file
// is left as it is; "Try again" loads it once more.
class LoadErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit LoadErrorPage(QWidget *parent = nullptr);

signals:
    void tryAgainRequested();

private:
    ThemedLabel *_title;
    ThemedLabel *_message;
    QPushButton *_tryAgain;
};

} // namespace halvo
