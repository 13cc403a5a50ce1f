/*
 * Plays a speech engine whose answers and timing the test decides. The engine's coroutines note
 * their calls in the shared script, and listening leaves its callbacks there, so the test can feed
 * results back to whoever listens. A speech suspends on an entry in the pending list until the
 * test, a stop or a dispose ends it. The state sits in the script and can still be read once the
 * engine is gone.
 */
#include "support/ScriptedVoiceEngine.h"

namespace halvo::test {

VoiceScript::~VoiceScript()
{
    finishAllSpeaks();
}

QStringList VoiceScript::spoken() const
{
    QStringList texts;
    for (const QString &call : calls)
        if (call.startsWith(QLatin1String("speak: ")))
            texts << call.mid(7);
    return texts;
}

// Stopping or disposing does not clear the callbacks, so a test can still deliver a late event;
// before the first listen this does nothing.
void VoiceScript::recogniserStopped()
{
    if (_onStopped)
        _onStopped();
}

void VoiceScript::finalResult(const QString &text)
{
    if (_onFinal)
        _onFinal(text);
}

void VoiceScript::partialResult(const QString &text)
{
    if (_onPartial)
        _onPartial(text);
}

void VoiceScript::recognitionProblem(const QString &text)
{
    if (_onProblem)
        _onProblem(text);
}

QStringList VoiceScript::pendingSpeeches() const
{
    QStringList texts;
    for (const auto &speech : _pending)
        texts << speech->text;
    return texts;
}

void VoiceScript::finish(const std::shared_ptr<Speech> &speech)
{
    // Marked done before resuming, so a step that has not yet suspended will not wait at all.
    // Taking the handle out means it is resumed at most once.
    speech->done = true;
    if (auto waiter = std::exchange(speech->waiter, {}))
        waiter.resume();
}

bool VoiceScript::finishSpeak()
{
    if (_pending.empty())
        return false;
    const auto speech = _pending.front();
    // Removed before it is finished, because the resumed step runs right here and may change the
    // list; the local copy keeps the speech alive.
    _pending.erase(_pending.begin());
    finish(speech);
    return true;
}

void VoiceScript::finishAllSpeaks()
{
    // A resumed step may start a new speech; that one waits for the test.
    auto ending = std::exchange(_pending, {});
    // With A and B pending, if ending A starts C, then B still ends in this loop and C stays
    // pending.
    for (const auto &speech : ending)
        finish(speech);
}

ScriptedVoiceEngine::ScriptedVoiceEngine(std::shared_ptr<VoiceScript> script)
    : _script(std::move(script))
{
}

QCoro::Task<bool> ScriptedVoiceEngine::init()
{
    _script->calls << QStringLiteral("init");
    co_return _script->initResult;
}

QCoro::Task<void> ScriptedVoiceEngine::listen(Stopped onStopped, Text onFinal, Text onPartial, Text onProblem)
{
    _script->calls << QStringLiteral("listen");
    _script->listening = true;
    _script->_onStopped = std::move(onStopped);
    _script->_onFinal = std::move(onFinal);
    _script->_onPartial = std::move(onPartial);
    _script->_onProblem = std::move(onProblem);
    co_return;
}

QCoro::Task<void> ScriptedVoiceEngine::stopListening()
{
    _script->calls << QStringLiteral("stopListening");
    _script->listening = false;
    co_return;
}

QCoro::Task<void> ScriptedVoiceEngine::speak(QString text)
{
    _script->calls << QStringLiteral("speak: ") + text;
    // The call is already noted, but the speech never becomes pending.
    if (_script->speakAtOnce)
        co_return;
    auto speech = std::make_shared<VoiceScript::Speech>();
    speech->text = text;
    _script->_pending.push_back(speech);
    // Touches nothing of the engine afterwards: the session may be gone and
    // the engine with it by the time the test ends the speech.
    VoiceScript::SpeechEnd end { speech.get() };
    co_await end;
}

QCoro::Task<void> ScriptedVoiceEngine::stopSpeaking()
{
    // Noted before the speeches end, so calls made by the resumed steps come after it in the list.
    _script->calls << QStringLiteral("stopSpeaking");
    _script->finishAllSpeaks();
    co_return;
}

QCoro::Task<void> ScriptedVoiceEngine::dispose()
{
    _script->calls << QStringLiteral("dispose");
    _script->listening = false;
    _script->finishAllSpeaks();
    co_return;
}

std::optional<QString> ScriptedVoiceEngine::lastProblem() const
{
    return _script->lastProblem;
}

} // namespace halvo::test
