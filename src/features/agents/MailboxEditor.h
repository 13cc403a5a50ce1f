#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QWidget>

#include <functional>

class QComboBox;

namespace halvo {

class BusyButton;
class FormField;
class ThemedLabel;

// Hands the form's request body to the service; completes once the mailbox is
// connected and fails with the service's failure otherwise.
using MailboxSaveStep = std::function<QCoro::Task<void>(QByteArray body)>;

// The mailbox form: server, port, user name, password, sender address and
// reading server. The password goes only into the body of `save`; the field
// is emptied after a connection and when the form goes.
class MailboxEditor : public QWidget {
    Q_OBJECT
public:
    explicit MailboxEditor(MailboxSaveStep save, QWidget *parent = nullptr);
    ~MailboxEditor() override;

    bool canSave() const;
    bool isBusy() const { return _busy; }
    // "Connect and test".
    QCoro::Task<void> save();

signals:
    // The mailbox is connected: the form should close.
    void connected();
    void busyChanged(bool busy);
    void cancelled();

private:
    QByteArray _body() const;
    void _refresh();

    MailboxSaveStep _save;
    bool _busy = false;
    FormField *_host;
    QComboBox *_port;
    FormField *_user;
    FormField *_password;
    FormField *_from;
    FormField *_imap;
    ThemedLabel *_error;
    BusyButton *_saveButton;
    QWidget *_cancel;
};

// Opens the form in a sheet over the window of `context`; true when it closed
// connected. The sheet cannot be dismissed while the connection is tested.
QCoro::Task<bool> openMailboxEditor(QWidget *context, MailboxSaveStep save);

} // namespace halvo
