/*
 * Builds the full-window page of a voice call and links its widgets, the VoiceSession that listens
 * and speaks, and the workspace that holds the chat. An utterance leaves the session through _send
 * and becomes a chat message; changes of the workspace come back through _onChange and _follow,
 * which pick the reply, and _apply hands its text to the session. The session's change callback
 * runs _render, which sets the widgets from the session's state. The session exists only between
 * open() and _close, so handlers test for it first.
 */
#include "features/voice/VoiceCallScreen.h"

#include "application/Detached.h"
#include "application/TurnOperations.h"
#include "application/WorkspaceController.h"
#include "data/device/DeviceService.h"
#include "design/PageFrame.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/voice/VoiceCircle.h"
#include "l10n/Language.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The widest the call's column grows on a wide window.
constexpr int columnWidth = 520;
// The heard or spoken text scrolls beyond this height.
constexpr int textBoxHeight = 140;

// A round button of the call's bottom row, in two colour roles.
class CallButton : public QAbstractButton {
public:
    CallButton(const QString &glyph, int extent, int glyphSize, ColorRole fill, ColorRole glyphColor, QWidget *parent)
        : QAbstractButton(parent)
        , _glyph(glyph)
        , _glyphSize(glyphSize)
        , _fill(fill)
        , _glyphColor(glyphColor)
    {
        setFixedSize(extent, extent);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Repaints on hover without an event handler of its own.
        setAttribute(Qt::WA_Hover);
    }

    // _render calls this on each update, so an unchanged glyph returns without a repaint.
    void setGlyph(const QString &glyph)
    {
        if (glyph == _glyph)
            return;
        _glyph = glyph;
        update();
    }
    QString glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &colors = themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = colors.color(_fill);
        // Pressed wins over hover: 112 divides the colour's brightness by 1.12, 106 by 1.06.
        if (underMouse() || isDown())
            fill = fill.darker(isDown() ? 112 : 106);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box);
        if (hasFocus()) {
            // The ring's centre line lies two pixels inside the widget, so its two-pixel stroke
            // covers pixels 1 to 3 and is not clipped at the edge.
            painter.setPen(QPen(colors.primary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        const QPixmap pixmap = iconPixmap(_glyph, _glyphSize, colors.color(_glyphColor), devicePixelRatioF());
        // A pixmap counts device pixels, the painter logical ones. One of 52 pixels at ratio 2
        // takes up 26, so in a button 56 wide it starts at (56 - 26) / 2 = 15.
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
    }

private:
    QString _glyph;
    int _glyphSize;
    ColorRole _fill;
    ColorRole _glyphColor;
};

// Ends a session that its page let go of, and frees it once it has ended.
QCoro::Task<void> endAndRelease(QPointer<VoiceSession> session)
{
    // The guard is passed by value and lives in the coroutine's frame, so it can be tested again
    // after the wait, when the session may be gone.
    if (!session)
        co_return;
    co_await session->end();
    if (session)
        session->deleteLater();
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// Builds the widgets once. Their changing texts and visibility come from _render, which returns at
// once until open() has made a session.
VoiceCallScreen::VoiceCallScreen(QWidget *context, const QString &agentId, const AppContext &app)
    : Overlay(context)
    , _agentId(agentId)
    , _controller(app.workspace)
    , _voiceEngines(app.voiceEngines)
    , _device(app.device)
{
    setObjectName(QStringLiteral("voice-call"));
    // The call sits on the surface colour, bar and all.
    PageOptions options;
    options.keys = QStringLiteral("voice");
    options.background = ColorRole::surface;
    options.onBack = [this] { finish(); };
    options.maximumWidth = columnWidth;
    options.margins = {24, 8, 24, 32};
    options.scrolls = false;
    auto *frame = new PageFrame(Text(QString()), std::move(options), this);
    _page = frame;
    _bar = frame->topBar();
    _bar->titleLabel()->setAlignment(Qt::AlignCenter);
    // As wide as what stands before the title, so that the title sits in the middle.
    auto *balance = new QWidget;
    balance->setFixedSize(_bar->backButton()->sizeHint().width() + 8, 1);
    _bar->addAction(balance);

    QVBoxLayout *column = frame->column();
    QWidget *columnWidget = column->parentWidget();

    // The top keeps its height while the texts below come and go, so the
    // status and the circle stay in place; only a low window takes it away.
    column->addSpacerItem(new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Maximum));
    _status = new ThemedLabel({}, currentTheme().text.titleLarge, columnWidget);
    _status->setObjectName(QStringLiteral("voice-status"));
    _status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_status);
    column->addSpacing(28);

    _circle = new VoiceCircle(columnWidget);
    _circle->setObjectName(QStringLiteral("interrupt-circle"));
    // There is something to interrupt only while the agent thinks or speaks; _render disables the
    // circle in the other phases.
    connect(_circle, &QAbstractButton::clicked, this, [this] {
        if (_session && (_session->phase() == VoicePhase::thinking || _session->phase() == VoicePhase::speaking))
            startDetached(_session->interrupt(), "interrupting the agent");
    });
    column->addWidget(_circle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    _hint = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), columnWidget);
    _hint->setObjectName(QStringLiteral("voice-hint"));
    _hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    bindText(_hint, Text("Tap the circle to interrupt", "Tippe auf den Kreis, um zu unterbrechen"));
    // The hint keeps its room while hidden, so the text below stays put.
    QSizePolicy hintPolicy = _hint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    _hint->setSizePolicy(hintPolicy);
    column->addWidget(_hint);
    column->addSpacing(16);

    _textBox = new QScrollArea(columnWidget);
    _textBox->setObjectName(QStringLiteral("voice-text-box"));
    _textBox->setFrameShape(QFrame::NoFrame);
    // The holder takes the viewport's width instead of its own size hint, so the text is laid out
    // to the width of the box.
    _textBox->setWidgetResizable(true);
    _textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textBox->setMaximumHeight(textBoxHeight);
    // The text sits on the page itself, without a box of its own.
    _textBox->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _textBox->viewport()->setAutoFillBackground(false);
    auto *textHolder = new QWidget;
    textHolder->setObjectName(QStringLiteral("voice-text-holder"));
    textHolder->setStyleSheet(QStringLiteral("#voice-text-holder { background: transparent; }"));
    auto *textColumn = new QVBoxLayout(textHolder);
    textColumn->setContentsMargins(0, 0, 0, 0);
    _text = new ThemedLabel({}, currentTheme().text.bodyLarge, textHolder);
    _text->setObjectName(QStringLiteral("voice-text"));
    _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    textColumn->addWidget(_text);
    _textBox->setWidget(textHolder);
    // Must come after setWidget(), which turns the automatic background of the widget it is given
    // on.
    textHolder->setAutoFillBackground(false);
    // Keeps the end of the text in view as it grows.
    connect(_textBox->verticalScrollBar(), &QScrollBar::rangeChanged, _textBox,
        [this](int, int maximum) { _textBox->verticalScrollBar()->setValue(maximum); });
    column->addWidget(_textBox);

    _problem = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::error), columnWidget);
    _problem->setObjectName(QStringLiteral("voice-problem"));
    _problem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addSpacing(8);
    column->addWidget(_problem);

    _deniedText
        = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), columnWidget);
    _deniedText->setObjectName(QStringLiteral("voice-denied-text"));
    _deniedText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    bindText(_deniedText,
        Text("Allow microphone and speech recognition in the settings so you can talk to your agent.",
            "Erlaube Mikrofon und Spracherkennung in den Einstellungen, damit du mit deinem Agent sprechen "
            "kannst."));
    column->addWidget(_deniedText);
    column->addSpacing(16);

    _openSettings = new QPushButton(columnWidget);
    _openSettings->setObjectName(QStringLiteral("voice-open-settings"));
    setButtonVariant(_openSettings, ButtonVariant::filled);
    bindText(_openSettings, Text("Open settings", "Einstellungen öffnen"));
    connect(_openSettings, &QAbstractButton::clicked, this,
        [device = _device] { startDetached(device->openAppSettings(), "opening the app settings"); });
    column->addWidget(_openSettings, 0, Qt::AlignHCenter);

    _tryAgain = new QPushButton(columnWidget);
    _tryAgain->setObjectName(QStringLiteral("voice-try-again"));
    setButtonVariant(_tryAgain, ButtonVariant::filled);
    bindText(_tryAgain, Text("Try again", "Nochmal versuchen"));
    connect(_tryAgain, &QAbstractButton::clicked, this, [this] {
        if (_session)
            startDetached(_session->retry(), "listening again");
    });
    column->addWidget(_tryAgain, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(40);
    controls->addStretch(1);
    // The glyph is only a start value: _render swaps it and sets the label, since both depend on
    // whether the session is muted.
    auto *mute = new CallButton(
        QStringLiteral("mic"), 56, 26, ColorRole::surfaceContainerHighest, ColorRole::onSurface, columnWidget);
    mute->setObjectName(QStringLiteral("voice-mute"));
    connect(mute, &QAbstractButton::clicked, this, [this] {
        if (_session)
            startDetached(_session->setMuted(!_session->muted()), "muting the microphone");
    });
    _mute = mute;
    controls->addWidget(mute, 0, Qt::AlignVCenter);
    auto *hangUp
        = new CallButton(QStringLiteral("call_end"), 72, 32, ColorRole::error, ColorRole::onError, columnWidget);
    hangUp->setObjectName(QStringLiteral("voice-hang-up"));
    // What this button does stays the same throughout the call, so its label is bound to the
    // language once and _render leaves it alone.
    bindText(hangUp, Text("Hang up", "Auflegen"), TextSlot::toolTip);
    bindText(hangUp, Text("Hang up", "Auflegen"), TextSlot::accessibleName);
    connect(hangUp, &QAbstractButton::clicked, this, [this] { finish(); });
    _hangUp = hangUp;
    controls->addWidget(hangUp, 0, Qt::AlignVCenter);
    // Balances the mute button and the gap, so that hang-up sits in the middle.
    controls->addSpacing(56 + controls->spacing());
    controls->addStretch(1);
    column->addLayout(controls);

    // Every way out (hang-up, Back, Escape) ends the call; so does the chat
    // that opened it going away.
    connect(this, &Overlay::finished, this, [this] { _close(); });
    if (context)
        connect(context, &QObject::destroyed, this, [this] { finish(); });
    if (_controller)
        connect(_controller.data(), &WorkspaceController::changed, this, &VoiceCallScreen::_onChange);
    // The status and the labels of the circle and the mute button are plain strings that tx()
    // picks while rendering, not bound texts, so a switch of language has to render them again.
    onLanguageChange(this, [this] {
        _renderTitle();
        _render();
    });
}

// A session still parented to the page would be deleted with the page's children, without end()
// having run. _close takes it out before that, and does nothing if the page was closed earlier.
VoiceCallScreen::~VoiceCallScreen()
{
    // The window went away with the page still open.
    _close();
}

// The order counts: the voice call is marked before anything can be said, the session exists
// before the first render, and the page is shown before start(), so the connecting state is
// visible while the engine gets ready.
void VoiceCallScreen::open()
{
    if (_controller)
        _voiceCall = _controller->markVoiceCall(_agentId);

    // The session can outlive the page, so its callbacks hold a guarded pointer and never a bare
    // `this`.
    QPointer<VoiceCallScreen> self(this);
    std::shared_ptr<Follow> followed = _followed;
    QPointer<WorkspaceController> controller = _controller;
    // This lambda returns a task but is no coroutine itself. _send takes the text by value, so the
    // reference need not outlast the call.
    auto send = [self](const QString &utterance) -> QCoro::Task<void> {
        if (self)
            return self->_send(utterance);
        // With the page gone the session still needs something to await: a task that completes at
        // once.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    // Also runs when the session ends after the page has gone.
    auto cancel = [followed, controller] {
        // The id is set once _follow has seen a new reply; until then this does nothing.
        if (controller && followed->followReplyId)
            startDetached(TurnOperations::of(*controller).stopReply(*followed->followReplyId), "stopping the reply of a call");
    };
    // A finished page can still exist for a while, so being alive is not enough to render.
    auto changed = [self] {
        if (self && !self->_closed)
            self->_render();
    };
    // The page is the session's parent until _close detaches it. The factory is called here, once
    // for each open().
    _session = new VoiceSession(
        _voiceEngines(), _greeting(), std::move(send), std::move(cancel), std::move(changed), this);
    _renderTitle();
    _render();
    present();
    startDetached(_session->start(), "starting a voice call");
}

void VoiceCallScreen::layoutPanel()
{
    _page->setGeometry(rect());
    // Laying out at once gives the text box its new width before _fitTextBox measures the text
    // against it.
    if (_page->layout())
        _page->layout()->activate();
    _fitTextBox();
}

std::optional<Workspace> VoiceCallScreen::_workspace() const
{
    if (!_controller)
        return std::nullopt;
    return _controller->value();
}

std::optional<Agent> VoiceCallScreen::_agent() const
{
    const std::optional<Workspace> workspace = _workspace();
    return workspace ? workspace->agent(_agentId) : std::nullopt;
}

// Read once, when open() builds the session: a later rename or switch of language does not change
// it. An agent with a blank name gets the greeting without a name.
QString VoiceCallScreen::_greeting() const
{
    const std::optional<Agent> agent = _agent();
    if (agent && !blank(agent->name()))
        return tx(QStringLiteral("Hello, this is ") + agent->name() + QStringLiteral(". How can I help?"),
            QStringLiteral("Hallo, hier ist ") + agent->name() + QStringLiteral(". Wie kann ich helfen?"));
    return tx("Hello. How can I help?", "Hallo. Wie kann ich helfen?");
}

std::optional<Message> VoiceCallScreen::_lastReply(const Workspace &workspace) const
{
    // From the end: this runs on every streamed token, and the reply being
    // followed is among the newest messages.
    const MessageList &messages = workspace.messages();
    // The index is signed, so an empty list starts at -1 and the loop does not run.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &message = messages.at(i);
        if (message.agentId() == _agentId && !message.fromUser() && !message.contextEvent())
            return message;
    }
    return std::nullopt;
}

// Resets the follow record before the message goes out. A change of the workspace may arrive while
// the send is running, and _follow would ignore it if `settled` were still true from the turn
// before.
QCoro::Task<void> VoiceCallScreen::_send(QString text)
{
    const std::optional<Workspace> workspace = _workspace();
    const std::optional<Message> last = workspace ? _lastReply(*workspace) : std::nullopt;
    // The newest reply so far belongs to an earlier turn. If it is m4, _follow passes over m4 and
    // waits for another id.
    _followed->baselineReplyId = last ? std::optional<QString>(last->id()) : std::nullopt;
    _followed->followReplyId.reset();
    _followed->asked = true;
    _followed->settled = false;
    // The turn runs on by itself; its reply reaches us through the workspace.
    startDetached(_sendMessage(std::move(text)), "sending what was said");
    // The session gets no exception from here when the send is refused; _sendMessage reports that
    // through fail().
    co_return;
}

QCoro::Task<void> VoiceCallScreen::_sendMessage(QString text)
{
    // The page may be deleted during the wait below, so after it no member is touched before this
    // guard has been tested.
    QPointer<VoiceCallScreen> self(this);
    QPointer<WorkspaceController> controller = _controller;
    bool refused = false;
    try {
        // Takes a missing workspace down the same path as a refused send.
        if (!controller)
            throw std::runtime_error("no workspace");
        // The task is made before the co_await, as VoiceSession.cpp does with its engine calls, to
        // keep temporaries out of the awaited expression.
        auto sending = TurnOperations::of(*controller).sendMessage(_agentId, text);
        co_await sending;
    } catch (...) {
        refused = true;
    }
    if (!refused || !self || self->_closed)
        co_return;
    // Settled first, so that a later change of the conversation is not taken for the answer to a
    // message that was refused.
    self->_followed->settled = true;
    if (self->_session)
        self->_session->fail();
}

void VoiceCallScreen::_onChange(const WorkspaceChange &change)
{
    if (_closed)
        return;
    // The title depends on the agent and the reply on the conversation. One change may touch both,
    // so the two tests are independent.
    if (change.everything || change.agentIds.contains(_agentId))
        _renderTitle();
    if (change.everything || change.conversations.contains(_agentId))
        _follow();
}

// Pins the first new reply by its id and stays with it on later changes, even if more replies come
// in after it.
void VoiceCallScreen::_follow()
{
    Follow &f = *_followed;
    // Nothing has been asked before the first utterance, and a settled turn takes no more updates.
    if (f.settled || !f.asked)
        return;
    const std::optional<Workspace> workspace = _workspace();
    if (!workspace)
        return;
    const std::optional<Message> last = _lastReply(*workspace);
    // An empty baseline equals no id, so in a chat without earlier replies the first one passes.
    if (!last || last->id() == f.baselineReplyId)
        return;
    if (!f.followReplyId)
        f.followReplyId = last->id();
    // If the pinned reply is no longer found, the newest one stands in, but only once it is
    // complete. The pointer is used only while the local workspace lives.
    if (const Message *followed = workspace->message(*f.followReplyId))
        _apply(*followed);
    else if (!last->pending())
        _apply(*last);
}

// Turns one state of the reply into one step of the session. Cancelled, failed and complete
// replies settle the turn; a pending one leaves it open for the next change.
void VoiceCallScreen::_apply(const Message &message)
{
    if (!_session)
        return;
    Follow &f = *_followed;
    // A stopped reply is what the user asked for by interrupting (or what
    // another window did): the call goes on listening without a word.
    if (message.isCancelled()) {
        f.settled = true;
        return;
    }
    if (!message.failed()) {
        if (!message.pending())
            f.settled = true;
        // Passes the whole text so far, not just what was added, because the session replaces its
        // reply with it. "One." while pending and "One. Two." when complete arrive as those two
        // full texts, the second with done set.
        startDetached(_session->onReply(message.text(), !message.pending()), "speaking a reply");
        return;
    }
    f.settled = true;
    // A notice of blanks counts as none. With a notice the session speaks it and keeps it as its
    // stop text, which hides the try-again button; without one the call fails plainly and the
    // button is offered.
    const QString notice = message.notice().value_or(QString()).trimmed();
    if (!notice.isEmpty())
        startDetached(_session->stopWith(notice), "saying why the call cannot go on");
    else
        _session->fail();
}

void VoiceCallScreen::_renderTitle()
{
    const std::optional<Agent> agent = _agent();
    const QString name = agent ? agent->name() : QString();
    // The name is captured by value, so the title holds it until the next render. The generic word
    // shows only when the agent is not found.
    _bar->setTitle(agent ? Text([name] { return name; }) : Text("Agent", "Agent"));
}

// Works out each widget from the session's present state and not from what changed, so it can run
// at any time and as often as needed.
void VoiceCallScreen::_render()
{
    if (!_session)
        return;
    const VoicePhase phase = _session->phase();
    const bool stopped = _session->stopText().has_value();
    const std::optional<QString> &problem = _session->problem();
    // Denied with a problem: the engine could not start for want of a
    // recogniser or a microphone, not because the user refused access.
    const bool unavailable = phase == VoicePhase::denied && problem && !blank(*problem);
    const bool agentsTurn = phase == VoicePhase::thinking || phase == VoicePhase::speaking;

    QString status;
    switch (phase) {
    case VoicePhase::idle:
        status = tx("Connecting …", "Verbinde …");
        break;
    case VoicePhase::listening:
        status = _session->muted() ? tx("Muted", "Stumm") : tx("I'm listening", "Ich höre zu");
        break;
    case VoicePhase::thinking:
        status = tx("Thinking …", "Denkt nach …");
        break;
    case VoicePhase::speaking:
        status = tx("Speaking", "Spricht");
        break;
    case VoicePhase::denied:
        status = unavailable ? tx("Speech recognition not available", "Spracherkennung nicht verfügbar")
                             : tx("Microphone not allowed", "Mikrofon nicht erlaubt");
        break;
    case VoicePhase::failed:
        status = stopped ? tx("Not possible right now", "Gerade nicht möglich")
                         : tx("That didn't work", "Das hat nicht geklappt");
        break;
    }
    // This also runs for partial utterances and streamed text. Comparing first keeps screen
    // readers from announcing the same status each time.
    if (status != _status->text()) {
        _status->setText(status);
        _status->setAccessibleName(status);
        // Screen readers read the new state out at once, like a live region.
        if (QAccessible::isActive()) {
            QAccessibleEvent named(_status, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
            QAccessibleEvent alert(_status, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }

    // Grows while the agent speaks and shrinks in every other phase. The circle ignores a repeated
    // target, so frequent renders do not restart its animation.
    _circle->setTargetDiameter(
        phase == VoicePhase::speaking ? VoiceCircle::speakingDiameter : VoiceCircle::restingDiameter);
    _circle->setGlyph(phase == VoicePhase::thinking ? QStringLiteral("more_horiz")
            : phase == VoicePhase::speaking         ? QStringLiteral("graphic_eq")
                                                    : QStringLiteral("mic"));
    _circle->setAlarm(phase == VoicePhase::denied || phase == VoicePhase::failed);
    _circle->setEnabled(agentsTurn);
    _circle->setCursor(agentsTurn ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Outside the agent's turn the circle cannot be pressed, so it is named after the state
    // instead of an action.
    _circle->setAccessibleName(agentsTurn ? tx("Interrupt", "Unterbrechen") : status);
    _circle->setToolTip(agentsTurn ? tx("Interrupt", "Unterbrechen") : QString());
    _hint->setVisible(agentsTurn);

    // Reads as (agentsTurn || stopped) ? reply : heard. After a stop notice the phase is failed,
    // but the reply still holds the notice, which therefore stays on screen.
    const QString text = agentsTurn || stopped ? _session->reply() : _session->heard();
    _text->setText(text);
    _textBox->setVisible(!blank(text));
    _fitTextBox();

    // A problem shows in whatever phase it comes up. Denied with a problem shows that text alone;
    // denied without one shows the text about permissions and the settings button.
    _problem->setText(problem.value_or(QString()));
    _problem->setVisible(problem && !blank(*problem));
    _deniedText->setVisible(phase == VoicePhase::denied && !unavailable);
    _openSettings->setVisible(phase == VoicePhase::denied && !unavailable);
    _tryAgain->setVisible(phase == VoicePhase::failed && !stopped);

    // The cast holds because the constructor stores a CallButton in _mute; another kind of button
    // there would break it.
    auto *mute = static_cast<CallButton *>(_mute);
    mute->setGlyph(_session->muted() ? QStringLiteral("mic_off") : QStringLiteral("mic"));
    const QString muteLabel = _session->muted() ? tx("Unmute", "Stumm aus") : tx("Muted", "Stumm");
    mute->setToolTip(muteLabel);
    mute->setAccessibleName(muteLabel);
}

void VoiceCallScreen::_fitTextBox()
{
    // As high as the text, up to the most the box shows before it scrolls.
    const int width = qMax(_textBox->width(), 200);
    const int margins = _textBox->widget()->layout()->contentsMargins().top()
        + _textBox->widget()->layout()->contentsMargins().bottom();
    // On a low window it gives up height before the buttons below do.
    const int fitted = qMin(textBoxHeight, _text->heightForWidth(width) + margins);
    // Without margins, a text 60 high gives a maximum of 60 and a minimum of 48, one 300 high
    // gives 140 and 48 and scrolls, and one 20 high gives 20 for both.
    _textBox->setMaximumHeight(fitted);
    _textBox->setMinimumHeight(qMin(fitted, 48));
}

// Reached from the finished signal and again from the destructor; the flag turns the second call
// into nothing.
void VoiceCallScreen::_close()
{
    if (_closed)
        return;
    // Set before the session is ended, so whatever it calls back meanwhile finds the page closed.
    _closed = true;
    _voiceCall.reset();
    if (_session) {
        // The session may still be talking to its engine: it ends on its own
        // and is freed when it has.
        _session->setParent(nullptr);
        startDetached(endAndRelease(_session), "ending a voice call");
        // endAndRelease has its own copy of the guard, so clearing this one does not disturb it.
        // From here on session() returns null.
        _session.clear();
    }
}

} // namespace halvo
