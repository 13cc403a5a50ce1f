#include "features/voice/VoiceSession.h"

#include "application/Detached.h"
#include "application/rules/SentenceBuffer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

// Engine calls with arguments are made before their co_await, never inside
// it: g++ 12 destroys the temporaries of a co_await expression twice.

namespace halvo {

namespace {
// Keeps the engine until it has let go.
QCoro::Task<void> disposeEngine(std::shared_ptr<VoiceEngine> engine)
{
    co_await engine->dispose();
}
} // namespace

struct VoiceSession::State {
    // Shared with every step that waits on it, so the engine outlives a
    // session that is destroyed while an engine call is pending.
    std::shared_ptr<VoiceEngine> engine;
    QString greeting;
    Send send;
    std::function<void()> cancel;
    std::function<void()> onChanged;

    VoicePhase phase = VoicePhase::idle;
    QString heard;
    QString reply;
    std::optional<QString> problem;
    bool muted = false;
    bool draining = false;
    bool replyDone = true;
    bool ended = false;
    std::optional<QString> stopText;
    int spokenCount = 0;
    SentenceBuffer buffer;
    QStringList queue;
    // Counts the turns that were cut short (interrupt, stop notice, failure).
    // A step that resumes after such a cut leaves the phase alone: the engine
    // may end a pending utterance while the step that cut it is still running.
    int cuts = 0;
};

VoiceSession::VoiceSession(std::unique_ptr<VoiceEngine> engine, QString greeting, Send send,
    std::function<void()> cancel, std::function<void()> onChanged, QObject *parent)
    : QObject(parent)
    , _s(std::make_unique<State>())
{
    _s->engine = std::move(engine);
    _s->greeting = std::move(greeting);
    _s->send = std::move(send);
    _s->cancel = std::move(cancel);
    _s->onChanged = std::move(onChanged);
}

VoiceSession::~VoiceSession()
{
    if (_s->ended || !_s->engine)
        return;
    // Dropped without end(): the engine still has to let go of the microphone
    // and the speech output. That waits for the next turn of the event loop,
    // so the steps it wakes find the session gone.
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QTimer::singleShot(0, app, [engine = _s->engine] { startDetached(disposeEngine(engine), "voice engine dispose"); });
}

VoicePhase VoiceSession::phase() const
{
    return _s->phase;
}
const QString &VoiceSession::heard() const
{
    return _s->heard;
}
const QString &VoiceSession::reply() const
{
    return _s->reply;
}
const std::optional<QString> &VoiceSession::problem() const
{
    return _s->problem;
}
bool VoiceSession::muted() const
{
    return _s->muted;
}
const std::optional<QString> &VoiceSession::stopText() const
{
    return _s->stopText;
}

void VoiceSession::_changed()
{
    if (_s->onChanged)
        _s->onChanged();
}

void VoiceSession::_set(VoicePhase phase)
{
    if (_s->ended)
        return;
    _s->phase = phase;
    _changed();
}

void VoiceSession::_speechProblem()
{
    if (_s->ended)
        return;
    if (const auto problem = _s->engine->lastProblem()) {
        _s->problem = problem;
        _changed();
    }
}

void VoiceSession::_cutTurn()
{
    _s->queue.clear();
    _s->replyDone = true;
    _s->draining = false;
    ++_s->cuts;
}

QCoro::Task<void> VoiceSession::start()
{
    QPointer<VoiceSession> self(this);
    auto engine = _s->engine;
    const bool ready = co_await engine->init();
    if (!self || _s->ended)
        co_return;
    if (!ready) {
        // The engine may know why: no recognition model, no microphone.
        if (const auto why = engine->lastProblem())
            _s->problem = why;
        _set(VoicePhase::denied);
        co_return;
    }
    if (!_s->greeting.isEmpty()) {
        const int cuts = _s->cuts;
        _set(VoicePhase::speaking);
        auto greeting = engine->speak(_s->greeting);
        co_await greeting;
        if (!self)
            co_return;
        _speechProblem();
        if (_s->ended || _s->phase != VoicePhase::speaking || _s->cuts != cuts)
            co_return;
        _set(VoicePhase::listening);
    }
    co_await _listen();
}

QCoro::Task<void> VoiceSession::_listen()
{
    if (_s->ended)
        co_return;
    if (_s->muted) {
        // The microphone stays off until unmuted.
        _set(VoicePhase::listening);
        co_return;
    }
    if (_s->phase != VoicePhase::speaking)
        _set(VoicePhase::listening);
    QPointer<VoiceSession> self(this);
    auto engine = _s->engine;
    VoiceEngine::Stopped onStopped = [self] {
        // The recogniser gives up after its own limits; keep it going.
        if (self && !self->_s->ended && self->_s->phase == VoicePhase::listening)
            startDetached(self->_listen(), "voice listen again");
    };
    VoiceEngine::Text onFinal = [self](const QString &text) {
        if (self)
            self->_final(text);
    };
    VoiceEngine::Text onPartial = [self](const QString &text) {
        if (self)
            self->_partial(text);
    };
    VoiceEngine::Text onProblem = [self](const QString &text) {
        if (!self || self->_s->ended)
            return;
        self->_s->problem = text;
        self->_changed();
    };
    auto started = engine->listen(std::move(onStopped), std::move(onFinal), std::move(onPartial), std::move(onProblem));
    co_await started;
}

void VoiceSession::_partial(const QString &text)
{
    _s->heard = text;
    _changed();
}

void VoiceSession::_final(const QString &text)
{
    const QString utterance = text.trimmed();
    if (utterance.isEmpty() || _s->ended)
        return;
    // Nothing the user says during the agent's turn is sent.
    if (_s->phase == VoicePhase::speaking || _s->phase == VoicePhase::thinking)
        return;
    _s->heard = utterance;
    startDetached(_ask(utterance), "voice send utterance");
}

QCoro::Task<void> VoiceSession::_ask(QString text)
{
    _s->buffer.reset();
    _s->spokenCount = 0;
    _s->queue.clear();
    _s->reply.clear();
    _s->replyDone = false;
    _set(VoicePhase::thinking);
    const int cuts = _s->cuts;
    QPointer<VoiceSession> self(this);
    bool sent = true;
    try {
        co_await _s->send(text);
    } catch (...) {
        sent = false;
    }
    // A turn the user already interrupted has nothing left to fail.
    if (!self || sent || _s->cuts != cuts)
        co_return;
    _s->replyDone = true;
    _set(VoicePhase::failed);
}

QCoro::Task<void> VoiceSession::onReply(QString text, bool done)
{
    // A reply that is complete, abandoned or failed takes no more updates,
    // not even a final one: after an interrupt it must stay unspoken.
    if (_s->ended || _s->replyDone)
        co_return;
    _s->reply = _lead(text);
    const QStringList sentences = done ? _s->buffer.flush(_s->reply) : _s->buffer.push(_s->reply);
    for (const QString &sentence : sentences) {
        if (_s->spokenCount >= maxSentences)
            break;
        _s->queue << sentence;
        ++_s->spokenCount;
    }
    if (done)
        _s->replyDone = true;
    // Decided before the loop starts: with an engine that answers at once
    // the loop is already over, and listening again is its own last step.
    const bool speak = !_s->queue.isEmpty();
    const bool nothingLeft = done && !speak && !_s->draining;
    if (speak)
        startDetached(_speakQueue(), "voice speak reply");
    if (nothingLeft)
        startDetached(_afterReply(), "voice after reply");
    _changed();
}

QCoro::Task<void> VoiceSession::_speakQueue()
{
    if (_s->draining)
        co_return;
    _s->draining = true;
    const int cuts = _s->cuts;
    _set(VoicePhase::speaking);
    QPointer<VoiceSession> self(this);
    auto engine = _s->engine;
    // The recogniser must not hear the speech output.
    co_await engine->stopListening();
    if (!self || _s->cuts != cuts)
        co_return;
    while (!_s->queue.isEmpty() && !_s->ended && _s->phase == VoicePhase::speaking) {
        auto sentence = engine->speak(_s->queue.takeFirst());
        co_await sentence;
        if (!self)
            co_return;
        _speechProblem();
        if (_s->cuts != cuts)
            co_return;
    }
    _s->draining = false;
    // With the reply still arriving the phase stays speaking and the
    // microphone off until more sentences come or the reply completes.
    if (_s->phase == VoicePhase::speaking)
        co_await _afterReply();
}

QCoro::Task<void> VoiceSession::_afterReply()
{
    if (!_s->replyDone || _s->ended)
        co_return;
    _set(VoicePhase::listening);
    co_await _listen();
}

QString VoiceSession::_lead(const QString &text)
{
    static const QRegularExpression blankLine(QStringLiteral("\n[ \t]*\n"));
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString body = text.mid(start);
    const QRegularExpressionMatch first = blankLine.match(body);
    if (!first.hasMatch())
        return body;
    const QString paragraph = body.left(first.capturedStart());
    // A paragraph that announces something ("Here is what I found:") is
    // spoken together with the one that follows.
    QStringView trimmedEnd = QStringView(paragraph);
    while (!trimmedEnd.isEmpty() && trimmedEnd.back().isSpace())
        trimmedEnd.chop(1);
    if (!trimmedEnd.endsWith(u':'))
        return paragraph;
    const QRegularExpressionMatch second = blankLine.match(body, first.capturedEnd());
    if (!second.hasMatch())
        return body;
    return body.left(second.capturedStart());
}

QCoro::Task<void> VoiceSession::interrupt()
{
    if (_s->phase != VoicePhase::speaking && _s->phase != VoicePhase::thinking)
        co_return;
    const bool notice = _s->stopText.has_value();
    _cutTurn();
    QPointer<VoiceSession> self(this);
    auto engine = _s->engine;
    co_await engine->stopSpeaking();
    if (!self || _s->ended)
        co_return;
    // The stop notice ends the call: cutting it short leaves it failed.
    if (notice)
        co_return;
    if (_s->cancel)
        _s->cancel();
    _set(VoicePhase::listening);
    co_await _listen();
}

QCoro::Task<void> VoiceSession::setMuted(bool muted)
{
    const bool wasMuted = std::exchange(_s->muted, muted);
    if (muted) {
        QPointer<VoiceSession> self(this);
        auto engine = _s->engine;
        co_await engine->stopListening();
        if (!self)
            co_return;
        _changed();
    } else if (wasMuted && _s->phase == VoicePhase::listening && !_s->ended) {
        co_await _listen();
    } else {
        _changed();
    }
}

QCoro::Task<void> VoiceSession::retry()
{
    if (_s->ended || _s->phase != VoicePhase::failed)
        co_return;
    _set(VoicePhase::listening);
    co_await _listen();
}

void VoiceSession::fail()
{
    if (_s->ended)
        return;
    _cutTurn();
    _set(VoicePhase::failed);
}

QCoro::Task<void> VoiceSession::stopWith(QString text)
{
    if (_s->ended || _s->stopText)
        co_return;
    _s->stopText = text;
    _s->reply = text;
    _cutTurn();
    _set(VoicePhase::speaking);
    QPointer<VoiceSession> self(this);
    auto engine = _s->engine;
    co_await engine->stopListening();
    if (!self)
        co_return;
    auto notice = engine->speak(text);
    co_await notice;
    if (!self)
        co_return;
    _set(VoicePhase::failed);
}

QCoro::Task<void> VoiceSession::end()
{
    if (_s->ended)
        co_return;
    const bool agentsTurn = _s->phase == VoicePhase::thinking || _s->phase == VoicePhase::speaking;
    _s->ended = true;
    _s->queue.clear();
    // Stopping the reply comes first: the owner usually drops the session
    // right after calling end, before the engine has let go.
    if (agentsTurn && _s->cancel)
        _s->cancel();
    auto engine = _s->engine;
    co_await engine->dispose();
}

} // namespace halvo
