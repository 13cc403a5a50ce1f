#pragma once
#include "domain/AvatarPreset.h"
#include "navigation/AppContext.h"

#include <QWidget>
#include <QCoroTask>

#include <optional>

class QLineEdit;
class QPushButton;

namespace halvo {

class AgentAvatar;
class BusyButton;
struct RouteMatch;

// The page on which the user creates an agent: a name and a face. At "/setup"
// (first-agent mode) it is the first page of a new account and offers to sign
// out; at "/chats/new" it stands over the shell with a way back. Creating the
// agent goes on to its chat.
class CreateAgentScreen : public QWidget {
    Q_OBJECT
public:
    CreateAgentScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ~CreateAgentScreen() override;

    bool firstAgent() const { return _firstAgent; }
    AvatarKind chosenFace() const { return _face; }
    const std::optional<AvatarPreset> &studioPick() const { return _pick; }
    bool isBusy() const { return _busy; }

    QCoro::Task<void> create();
    QCoro::Task<void> pickInStudio();
    QCoro::Task<void> signOut();

private:
    class FaceChoice;

    void _choose(AvatarKind face);
    void _refresh();

    AppContext _app;
    bool _firstAgent;
    AvatarKind _face = AvatarKind::atlas;
    std::optional<AvatarPreset> _pick;
    bool _busy = false;

    AgentAvatar *_bigFace;
    QLineEdit *_name;
    QList<FaceChoice *> _faces;
    QPushButton *_studio;
    QPushButton *_signOut = nullptr;
    BusyButton *_create;
};

} // namespace halvo
