#pragma once
#include "application/ServiceReader.h"
#include "application/rules/SecretRules.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;

namespace halvo {

class BusyButton;
class IconView;
class LoadingView;
class ThemedLabel;

// How long connecting a mailbox may take, to the answer's head and again for
// its body: the service signs in to the mailbox before it answers, so twice
// what the client allows any other write (40 seconds with the real limits).
std::chrono::milliseconds mailboxConnectTimeout(const AgentRuntime *service);

// The mailbox connect request: POSTs the form's body to the agent's mailbox
// path, waiting as long as the service takes to test the sign-in. Fails
// unless the answer says "connected"; gives the answer's "readable".
QCoro::Task<std::optional<bool>> connectMailbox(ServiceReader reader, QString agentId, QByteArray body,
                                                std::chrono::milliseconds timeout);

// The body of the agent's mailbox page: whether a mailbox is connected,
// connecting one through the mailbox form, and disconnecting it.
class MailboxPageView : public QWidget {
    Q_OBJECT
public:
    MailboxPageView(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);

    LoadingView *loading() const { return _loading; }

private:
    QCoro::Task<void> _load();
    void _show(const MailboxStatus &status);
    QCoro::Task<void> _connect();
    QCoro::Task<void> _disconnect();
    void _refresh();

    QString _agentId;
    AppContext _app;
    LoadingView *_loading;
    MailboxStatus _status;
    bool _busy = false;
    int _reloads = 0;
    IconView *_icon;
    ThemedLabel *_title;
    ThemedLabel *_account;
    BusyButton *_connectButton;
    QPushButton *_disconnectButton;
};

// The inside of the mailbox card of the agent's settings (the settings give
// the card, its icon and title): what the mailbox is for and a button to the
// mailbox page.
class MailboxCard : public QWidget {
    Q_OBJECT
public:
    MailboxCard(const PanelArguments &arguments, const AppContext &app, QWidget *parent = nullptr);
};

} // namespace halvo
