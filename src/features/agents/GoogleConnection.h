#pragma once
#include "application/ServiceReader.h"
#include "design/ExternalLinks.h"
#include "design/Perform.h"
#include "design/TextBinding.h"
#include "domain/Agent.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace halvo {

class IconView;
class LoadingView;
class ProgressRing;
class ThemedLabel;

// How the start button looks: filled only while it is the one way to connect.
enum class GoogleStartLook { filled, outlined };
GoogleStartLook googleStartLook(bool linked, bool offersTakeOver);

// One agent's link to the user's Google account: connecting through the
// browser, taking a link over from another agent, disconnecting. While it
// waits for the browser, it reads the link again when the app comes back to
// the front.
class GoogleConnection : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString agentId;
        QList<Agent> otherAgents;
        bool includesGmail = false;
        ExternalOpener openUrl;
        QUrl accountsOrigin;
    };
    GoogleConnection(Setup setup, const AppContext &app, QWidget *parent = nullptr);

    bool isLoaded() const { return _loaded; }
    bool isWaitingForBrowser() const { return _waiting; }

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _start();
    QCoro::Task<void> _copy(Agent from);
    QCoro::Task<void> _disconnect();
    // Runs one of the view's requests: a failure shows in the view's error
    // line, in the service's words or `failure`.
    QCoro::Task<bool> _act(UserAction action, Text failure, std::optional<QString> success = std::nullopt);
    void _setBusy(bool busy);
    void _appStateChanged(Qt::ApplicationState state);
    void _show();
    void _showOffers();
    void _setError(std::optional<Text> error);
    QString _agentName() const;
    Text _what() const;

    Setup _setup;
    AppContext _app;
    ServiceReader _reader;
    std::optional<QJsonObject> _link;
    QList<Agent> _takeOver;
    bool _loaded = false;
    int _generation = 0;
    bool _busy = false;
    bool _waiting = false;
    std::optional<Text> _error;

    ProgressRing *_ring;
    QWidget *_body;
    QVBoxLayout *_offers;
    QWidget *_connected;
    QPushButton *_startButton;
    QPushButton *_disconnectButton;
    QPushButton *_refreshButton;
    ThemedLabel *_errorLabel;
};

// The Google connection as a page's body, in a scrolling column of its own:
// it reads the agent's tool permissions once (to know whether Gmail is among
// them), then shows the connection.
class GooglePageView : public QWidget {
    Q_OBJECT
public:
    GooglePageView(const PanelArguments &arguments, const AppContext &app, QUrl accountsOrigin,
                   QWidget *parent = nullptr);

private:
    QCoro::Task<void> _load();

    PanelArguments _arguments;
    AppContext _app;
    QUrl _accountsOrigin;
    QVBoxLayout *_column;
    ProgressRing *_ring = nullptr;
};

} // namespace halvo
