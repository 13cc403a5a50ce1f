#pragma once
#include "application/ControllerHandle.h"
#include "design/Overlay.h"
#include "domain/Message.h"
#include "domain/Workspace.h"
#include "domain/WorkspaceChange.h"
#include "features/voice/VoiceSession.h"
#include "navigation/AppContext.h"

#include <QPointer>

#include <memory>
#include <optional>

class QAbstractButton;
class QPushButton;
class QScrollArea;

namespace halvo {

class ScreenTopBar;
class ThemedLabel;
class VoiceCircle;
class WorkspaceController;

// A voice call with one agent over the whole window. Every finished
// utterance goes out as an ordinary chat message, so the talk shows in the
// chat as well; the page then follows the agent's newest reply as it streams
// in and hands it to the session, which speaks it. While the page is open it
// holds a voice call in the controller, which makes the agent's turns voice
// turns. The page closes on hang-up, Back, Escape, or when `context` goes
// away; closing ends the session.
class VoiceCallScreen : public Overlay {
    Q_OBJECT
public:
    VoiceCallScreen(QWidget *context, const QString &agentId, const AppContext &app);
    ~VoiceCallScreen() override;

    // Shows the page and starts the call.
    void open();

    const QString &agentId() const { return _agentId; }
    VoiceSession *session() const { return _session; }

protected:
    QWidget *panel() const override { return _page; }
    void layoutPanel() override;

private:
    // What the page knows about the reply it follows. Shared with the
    // session's cancel, which may run after the page has gone.
    struct Follow {
        std::optional<QString> baselineReplyId;
        std::optional<QString> followReplyId;
        bool settled = true;
        bool asked = false;
    };

    std::optional<Workspace> _workspace() const;
    std::optional<Agent> _agent() const;
    QString _greeting() const;
    std::optional<Message> _lastReply(const Workspace &workspace) const;
    QCoro::Task<void> _send(QString text);
    QCoro::Task<void> _sendMessage(QString text);
    void _onChange(const WorkspaceChange &change);
    void _follow();
    void _apply(const Message &message);
    // The session's state; the title is kept by _renderTitle, on agent
    // changes only, not on every streamed token.
    void _render();
    void _renderTitle();
    void _fitTextBox();
    // Leaves the call once, whichever way the page closes.
    void _close();

    QString _agentId;
    QPointer<WorkspaceController> _controller;
    VoiceEngineFactory _voiceEngines;
    // Held from open() until the page closes: the agent's turns are voice turns.
    VoiceCallHandle _voiceCall;
    std::shared_ptr<const DeviceService> _device;
    std::shared_ptr<Follow> _followed = std::make_shared<Follow>();
    QPointer<VoiceSession> _session;
    bool _closed = false;

    QWidget *_page = nullptr;
    ScreenTopBar *_bar = nullptr;
    ThemedLabel *_status = nullptr;
    VoiceCircle *_circle = nullptr;
    ThemedLabel *_hint = nullptr;
    QScrollArea *_textBox = nullptr;
    ThemedLabel *_text = nullptr;
    ThemedLabel *_problem = nullptr;
    ThemedLabel *_deniedText = nullptr;
    QPushButton *_openSettings = nullptr;
    QPushButton *_tryAgain = nullptr;
    QAbstractButton *_mute = nullptr;
    QAbstractButton *_hangUp = nullptr;
};

} // namespace halvo
