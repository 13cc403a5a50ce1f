#pragma once
#include "features/voice/VoiceEngine.h"

#include <QObject>
#include <QString>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace halvo {

enum class VoicePhase { idle, listening, thinking, speaking, denied, failed };

// One voice call with an agent: listens through its engine, hands every
// finished utterance to `send`, and speaks the followed reply sentence by
// sentence while it arrives. Owns the engine. Runs on the UI thread; its
// steps interleave only where they wait on the engine.
class VoiceSession : public QObject {
public:
    using Send = std::function<QCoro::Task<void>(const QString &utterance)>;

    VoiceSession(std::unique_ptr<VoiceEngine> engine, QString greeting, Send send, std::function<void()> cancel,
                 std::function<void()> onChanged, QObject *parent = nullptr);
    ~VoiceSession() override;

    // Initialises the engine (a refusal ends in denied, with the engine's
    // reason as problem when it gives one), greets and listens.
    QCoro::Task<void> start();
    // The followed reply's whole text so far, and whether it is complete.
    // Once the reply is complete, interrupted or failed, updates are ignored.
    QCoro::Task<void> onReply(QString text, bool done);
    // Only while the agent thinks or speaks. Cutting the stop notice short
    // leaves the call failed and calls no cancel.
    QCoro::Task<void> interrupt();
    QCoro::Task<void> setMuted(bool muted);
    QCoro::Task<void> retry();
    void fail();
    // Speaks a notice once and leaves the call failed for good.
    QCoro::Task<void> stopWith(QString text);
    // Calls cancel at once when the agent was thinking or speaking, then lets
    // the engine go; the owner may drop the session right after calling it.
    QCoro::Task<void> end();

    VoicePhase phase() const;
    const QString &heard() const;
    const QString &reply() const;
    const std::optional<QString> &problem() const;
    bool muted() const;
    const std::optional<QString> &stopText() const;

    static constexpr int maxSentences = 6;

private:
    void _changed();
    void _set(VoicePhase phase);
    QCoro::Task<void> _listen();
    void _partial(const QString &text);
    void _final(const QString &text);
    QCoro::Task<void> _ask(QString text);
    QCoro::Task<void> _speakQueue();
    QCoro::Task<void> _afterReply();
    void _speechProblem();
    void _cutTurn();
    static QString _lead(const QString &text);

    struct State;
    std::unique_ptr<State> _s;
};

} // namespace halvo
