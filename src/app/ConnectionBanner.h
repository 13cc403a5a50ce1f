#pragma once
#include "domain/Enums.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace halvo {

// The line above every page while the service cannot be used: an expired
// session offers to sign in again, an unreachable service to reconnect. It is
// hidden while connected or signed out.
class ConnectionBanner : public QFrame {
    Q_OBJECT
public:
    explicit ConnectionBanner(QWidget *parent = nullptr);

    void setConnection(ServiceConnection connection);
    ServiceConnection connection() const { return _connection; }

signals:
    void signInAgainRequested();
    void reconnectRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _update(bool announce);

    ServiceConnection _connection = ServiceConnection::signedOut;
    QLabel *_text;
    QPushButton *_action;
};

} // namespace halvo
