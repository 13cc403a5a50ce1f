/*
 * Plays voice calls turn by turn against a scripted engine and checks the phase, the calls made to
 * the engine and what the owner is told. Call builds the session with callbacks that note
 * utterances, cancels and changes; its static helpers bring it to a given phase and then clear the
 * engine's call list, so a test sees only what follows. A test then acts as the engine (a final
 * result, a finished speech) or as the owner (a reply, a failure, a stop notice). The session's
 * coroutines go on inside the call that wakes them, so nearly all checks follow without waiting.
 */
#include "features/voice/VoiceSession.h"
#include "application/Detached.h"
#include "support/ScriptedVoiceEngine.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stdexcept>

using namespace halvo;
using namespace halvo::test;

// Needed for the data columns of this type. It has to stand outside any namespace and before the
// first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(halvo::VoicePhase)

namespace {

// A session over a scripted engine, with an owner that notes what the
// session asked of it.
struct Call {
    // Shared with the engine, which the session owns, so a test can still read the calls after the
    // session is gone.
    std::shared_ptr<VoiceScript> script = std::make_shared<VoiceScript>();
    QStringList sent;
    bool sendThrows = false;
    int cancels = 0;
    int changes = 0;
    // Declared last so that it is destroyed first: its callbacks write to the members above.
    std::unique_ptr<VoiceSession> session;

    // The callbacks capture this, so a Call must stay at its address. That is why the helpers
    // below hand it out in a unique_ptr.
    explicit Call(const QString &greeting = {})
    {
        session = std::make_unique<VoiceSession>(
            std::make_unique<ScriptedVoiceEngine>(script), greeting,
            [this](const QString &utterance) -> QCoro::Task<void> {
                // Noted before the throw, so an utterance whose sending fails is in the list as
                // well.
                sent << utterance;
                if (sendThrows)
                    throw std::runtime_error("The message was not sent.");
                // Makes the lambda a coroutine. An exception is then kept in the task and comes
                // out where the session awaits it, not at the call itself.
                co_return;
            },
            [this] { ++cancels; }, [this] { ++changes; });
    }

    // Both operators lead to the session. With a unique_ptr<Call>, "call->" therefore reaches the
    // members of Call and "(*call)->" those of the session.
    VoiceSession &operator*() { return *session; }
    VoiceSession *operator->() { return session.get(); }

    // Started and listening, with the calls so far forgotten.
    static std::unique_ptr<Call> listening()
    {
        auto call = std::make_unique<Call>();
        // Without a greeting nothing holds start() up, so the session is already listening when
        // this line returns.
        startDetached(call->session->start(), "test start");
        call->script->calls.clear();
        return call;
    }
    // Listening, then the user said something: the agent is thinking.
    static std::unique_ptr<Call> thinking()
    {
        auto call = listening();
        call->script->finalResult(QStringLiteral("Wie spät ist es?"));
        call->script->calls.clear();
        return call;
    }
    // Thinking, then the first sentence is being spoken, the reply still arriving.
    static std::unique_ptr<Call> speaking()
    {
        auto call = thinking();
        // Only "Es ist drei." is a finished sentence and goes to the engine; "Und" waits for more
        // text. The speech stays pending until a test calls finishSpeak().
        startDetached(call->session->onReply(QStringLiteral("Es ist drei. Und"), false), "test reply");
        call->script->calls.clear();
        return call;
    }
    // The text is the whole reply so far, not just what was added, and done marks the last update.
    void reply(const QString &text, bool done) { startDetached(session->onReply(text, done), "test reply"); }
};

} // namespace

class VoiceSessionTest : public QObject {
    Q_OBJECT
    DetachedFailureHandler _previous;
    // The handler holds its own share of the list, so it does not depend on the test object.
    std::shared_ptr<QStringList> _failures = std::make_shared<QStringList>();

private slots:
    void init()
    {
        _failures->clear();
        // A detached coroutine has no caller to throw to. Its failures are gathered here by the
        // name given to startDetached, so that cleanup() can fail the test over them.
        _previous = setDetachedFailureHandler(
            [failures = _failures](const char *work, std::exception_ptr) { *failures << QString::fromUtf8(work); });
    }
    void cleanup()
    {
        // Restored before the comparison, because QCOMPARE leaves the function when it fails and
        // the handler would then stay in place.
        setDetachedFailureHandler(_previous);
        // This holds for the cases with a failing send too: the session has to deal with that
        // exception itself.
        QCOMPARE(*_failures, QStringList());
    }

    void startsByWhatTheEngineAnswers_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("engineProblem");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<VoicePhase>("phase");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ready without greeting listens")
            << true << ""
            << "" << VoicePhase::listening << "" << QStringList { "init", "listen" };
        QTest::newRow("greeting first, then listening")
            << true << ""
            << "Hallo." << VoicePhase::listening << "" << QStringList { "init", "speak: Hallo.", "listen" };
        // A greeting that could not be spoken properly does not end the call: the problem is shown
        // and the session listens all the same.
        QTest::newRow("speech output problem of the greeting is shown")
            << true << "Sprachausgabe: kaputt"
            << "Hallo." << VoicePhase::listening << "Sprachausgabe: kaputt"
            << QStringList { "init", "speak: Hallo.", "listen" };
        // A refusal ends the start right after "init": the greeting is not spoken and no
        // recogniser is started.
        QTest::newRow("refused without a reason") << false << ""
                                                  << "Hallo." << VoicePhase::denied << "" << QStringList { "init" };
        QTest::newRow("refused, the engine says why")
            << false << "No speech recognition model for de-DE."
            << "Hallo." << VoicePhase::denied << "No speech recognition model for de-DE." << QStringList { "init" };
    }
    void startsByWhatTheEngineAnswers()
    {
        QFETCH(bool, ready);
        QFETCH(QString, engineProblem);
        QFETCH(QString, greeting);
        QFETCH(VoicePhase, phase);
        QFETCH(QString, problem);
        QFETCH(QStringList, calls);
        Call call(greeting);
        call.script->initResult = ready;
        if (!engineProblem.isEmpty())
            call.script->lastProblem = engineProblem;
        startDetached(call->start(), "test start");
        // start() waits inside the greeting until the engine reports its end. finishSpeak() wakes
        // it, and it goes on to listening before the next line runs.
        if (ready && !greeting.isEmpty()) {
            QCOMPARE(call->phase(), VoicePhase::speaking);
            QCOMPARE(call.script->pendingSpeeches(), QStringList { greeting });
            QVERIFY(call.script->finishSpeak());
        }
        QCOMPARE(call->phase(), phase);
        // Having no problem and having an empty one count as the same here, since the rows write
        // both as "".
        QCOMPARE(call->problem().value_or(QString()), problem);
        QCOMPARE(call.script->calls, calls);
        QVERIFY(call.changes > 0);

        // Try again only follows a failure, never a refusal.
        startDetached(call->retry(), "test retry");
        QCOMPARE(call->phase(), phase);
        QCOMPARE(call.script->calls, calls);
    }

    // Follows one whole turn, from the first words heard to the microphone being on again, with
    // the reply growing while earlier parts of it are being spoken.
    void speaksTheReplyWhileItArrives()
    {
        auto call = Call::listening();
        call->script->partialResult(QStringLiteral("wie spät"));
        QCOMPARE((*call)->heard(), QStringLiteral("wie spät"));
        // The blanks and the line break around the utterance are cut off, both in heard() and in
        // what is sent.
        call->script->finalResult(QStringLiteral("  wie spät ist es \n"));
        QCOMPARE((*call)->heard(), QStringLiteral("wie spät ist es"));
        QCOMPARE(call->sent, QStringList { "wie spät ist es" });
        QCOMPARE((*call)->phase(), VoicePhase::thinking);

        // No sentence is finished yet, so there is nothing to speak and the phase stays at
        // thinking.
        call->reply(QStringLiteral("Es ist"), false);
        QCOMPARE((*call)->phase(), VoicePhase::thinking);
        call->reply(QStringLiteral("Es ist drei **Uhr**. Sonst"), false);
        QCOMPARE((*call)->phase(), VoicePhase::speaking);
        QCOMPARE((*call)->reply(), QStringLiteral("Es ist drei **Uhr**. Sonst"));
        // The Markdown stars are taken out for the voice only; reply() above still has them.
        // "Sonst" is held back until its sentence ends.
        QCOMPARE(call->script->pendingSpeeches(), QStringList { "Es ist drei Uhr." });
        // More text while a sentence is spoken joins the same loop.
        call->reply(QStringLiteral("Es ist drei **Uhr**. Sonst noch was? Ich"), false);
        // The last update releases "Ich bin da" although no full stop follows, because nothing
        // more can complete it.
        call->reply(QStringLiteral("Es ist drei **Uhr**. Sonst noch was? Ich bin da"), true);
        // Three sentences need three ends of speech. The phase stays at speaking in between and
        // only the third end leads back to listening.
        QVERIFY(call->script->finishSpeak());
        QCOMPARE((*call)->phase(), VoicePhase::speaking);
        QVERIFY(call->script->finishSpeak());
        QVERIFY(call->script->finishSpeak());
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        // The microphone is turned off once for all three sentences, not once for each, because
        // they are spoken in one run.
        QCOMPARE(call->script->calls,
            (QStringList {
                "stopListening", "speak: Es ist drei Uhr.", "speak: Sonst noch was?", "speak: Ich bin da", "listen" }));
        QVERIFY(call->script->listening);
        QCOMPARE(call->cancels, 0);
    }

    void waitsSpeakingWhileTheReplyIsIncomplete()
    {
        auto call = Call::speaking();
        QVERIFY(call->script->finishSpeak());
        // The queue ran dry but the reply goes on: the microphone stays off.
        QCOMPARE((*call)->phase(), VoicePhase::speaking);
        QVERIFY(!call->script->listening);
        // The update repeats "Es ist drei.", which was already spoken. Only the text after it is
        // new, and the waiting "Und" becomes part of the next sentence.
        call->reply(QStringLiteral("Es ist drei. Und zwar genau."), true);
        QCOMPARE(call->script->pendingSpeeches(), QStringList { "Und zwar genau." });
        QVERIFY(call->script->finishSpeak());
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        // Here stopListening is called for the later sentence, as the queue had run dry and
        // speaking starts afresh.
        QCOMPARE(call->script->calls, (QStringList { "stopListening", "speak: Und zwar genau.", "listen" }));
    }

    // What is spoken is the lead: the first paragraph, or the first two if the first ends in a
    // colon, and at most six sentences of it. The last column is what reply() shows, which keeps
    // sentences beyond the sixth.
    void speaksTheLeadOfAReply_data()
    {
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<QString>("reply");
        const QString ten = QStringLiteral("Eins. Zwei. Drei. Vier. Fünf. Sechs. Sieben. Acht. Neun. Zehn.");
        QTest::newRow("ten sentences, six spoken")
            << QStringList { ten.left(40), ten }
            << QStringList { "Eins.", "Zwei.", "Drei.", "Vier.", "Fünf.", "Sechs." } << ten;
        // A line holding only a space and a tab ends the paragraph too. The colon in mid-sentence
        // does not count, so "Details folgen." is left out.
        QTest::newRow("first paragraph only") << QStringList { "\n  Kurz gesagt: ja.\n \t\nDetails folgen." }
                                              << QStringList { "Kurz gesagt: ja." } << "Kurz gesagt: ja.";
        // The colon is dropped from the spoken text but kept in reply(). The second paragraph ends
        // at the next blank line, so "Danach nichts mehr." is not spoken.
        QTest::newRow("a colon takes the next paragraph too")
            << QStringList { "Hier ist der Plan:\n\nErstens", "Hier ist der Plan:\n\nErstens kaufen.\nZweitens",
                   "Hier ist der Plan:\n\nErstens kaufen.\nZweitens kochen.\n\nDanach nichts mehr." }
            << QStringList { "Hier ist der Plan", "Erstens kaufen.", "Zweitens kochen." }
            << "Hier ist der Plan:\n\nErstens kaufen.\nZweitens kochen.";
        QTest::newRow("a colon without a second paragraph end takes everything")
            << QStringList { "Liste:  \n\nEins.\nZwei" } << QStringList { "Liste", "Eins.", "Zwei" }
            << "Liste:  \n\nEins.\nZwei";
        // The end of the paragraph only arrives after its sentence was spoken. The sentence must
        // not be repeated, and "Weiter." no longer belongs to the lead.
        QTest::newRow("lead cut shorter after it was spoken")
            << QStringList { "Gut gemacht.\n", "Gut gemacht.\n\nWeiter." } << QStringList { "Gut gemacht." }
            << "Gut gemacht.";
        // A lead with nothing to pronounce still shows in reply(), and the turn goes back to
        // listening without any call to speak.
        QTest::newRow("only a web address: nothing")
            << QStringList { "https://example.com/x\n\nMehr dazu." } << QStringList {} << "https://example.com/x";
        QTest::newRow("only a rule and symbols: nothing")
            << QStringList { "---\n🎉 ✅\n\nText." } << QStringList {} << "---\n🎉 ✅";
    }
    void speaksTheLeadOfAReply()
    {
        QFETCH(QStringList, updates);
        QFETCH(QStringList, spoken);
        QFETCH(QString, reply);
        auto call = Call::thinking();
        // Each speech now ends by itself, so the whole turn runs through inside the calls to
        // reply().
        call->script->speakAtOnce = true;
        for (qsizetype i = 0; i < updates.size(); ++i)
            call->reply(updates.at(i), i == updates.size() - 1);
        QCOMPARE(call->script->spoken(), spoken);
        QCOMPARE((*call)->reply(), reply);
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        // Exactly one start of the recogniser, however many updates and sentences the turn had.
        QCOMPARE(call->script->calls.count(QStringLiteral("listen")), qsizetype(1));
        QVERIFY(call->script->listening);

        // The reply is complete: whatever else comes of it is not spoken.
        call->reply(updates.last() + QStringLiteral(" Noch ein Satz. Und mehr."), false);
        call->reply(updates.last() + QStringLiteral(" Noch ein Satz. Und mehr."), true);
        QCOMPARE(call->script->spoken(), spoken);
        QCOMPARE((*call)->phase(), VoicePhase::listening);
    }

    // An utterance counts only while the session listens, and only if something is left after
    // trimming. A late result from the recogniser must not start a second turn.
    void dropsUtterancesOutsideTheUsersTurn_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("utterance");
        QTest::newRow("while thinking") << "thinking"
                                        << "Halt";
        QTest::newRow("while speaking") << "speaking"
                                        << "Halt";
        QTest::newRow("blank while listening") << "listening"
                                               << " \n ";
    }
    void dropsUtterancesOutsideTheUsersTurn()
    {
        QFETCH(QString, phase);
        QFETCH(QString, utterance);
        // Any name other than the first two gives a listening session, which is the blank row
        // here.
        auto call = phase == "thinking" ? Call::thinking() : phase == "speaking" ? Call::speaking() : Call::listening();
        const QStringList before = call->sent;
        const VoicePhase was = (*call)->phase();
        call->script->finalResult(utterance);
        QCOMPARE(call->sent, before);
        QCOMPARE((*call)->phase(), was);
    }

    void interruptStopsTheAgentsTurn_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("thinking") << "thinking";
        QTest::newRow("speaking") << "speaking";
    }
    // Interrupting cancels the reply with the owner, silences the engine and hands the turn back
    // to the user, all before interrupt() returns.
    void interruptStopsTheAgentsTurn()
    {
        QFETCH(QString, phase);
        auto call = phase == "thinking" ? Call::thinking() : Call::speaking();
        startDetached((*call)->interrupt(), "test interrupt");
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        QCOMPARE(call->cancels, 1);
        // The calls are the same in both rows: stopSpeaking is also sent while thinking, when no
        // sentence is being spoken yet.
        QCOMPARE(call->script->calls, (QStringList { "stopSpeaking", "listen" }));
        QVERIFY(call->script->pendingSpeeches().isEmpty());

        // The stopped reply goes on arriving for a moment, and then ends.
        call->reply(QStringLiteral("Es ist drei. Und zwar genau. Vier"), false);
        // The end of the stopped reply must not be taken for the end of a turn, or the recogniser
        // would be started a second time.
        call->reply(QStringLiteral("Es ist drei. Und zwar genau. Vier Minuten."), true);
        QCOMPARE(call->script->calls, (QStringList { "stopSpeaking", "listen" }));
        QCOMPARE((*call)->phase(), VoicePhase::listening);

        // Outside the agent's turn there is nothing to interrupt.
        startDetached((*call)->interrupt(), "test interrupt");
        QCOMPARE(call->cancels, 1);
        QCOMPARE(call->script->calls.size(), qsizetype(2));
    }

    void interruptDuringTheGreetingListens()
    {
        Call call(QStringLiteral("Hallo, hier ist Emma."));
        startDetached(call->start(), "test start");
        // start() is still waiting for the greeting to end when this stops it. Both start() and
        // interrupt() are then on their way to listening, yet "listen" may appear only once.
        startDetached(call->interrupt(), "test interrupt");
        QCOMPARE(call->phase(), VoicePhase::listening);
        // One recogniser, however the ends of speech and interrupt interleave.
        QCOMPARE(
            call.script->calls, (QStringList { "init", "speak: Hallo, hier ist Emma.", "stopSpeaking", "listen" }));
    }

    void aFailedTurnIgnoresTheReplyAndCanBeRetried_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sending throws") << "send";
        QTest::newRow("owner fails while thinking") << "fail-thinking";
        QTest::newRow("owner fails while speaking") << "fail-speaking";
    }
    // However the turn fails, the phase is failed, a reply that still comes in is neither spoken
    // nor able to change that, and retry() goes back to listening.
    void aFailedTurnIgnoresTheReplyAndCanBeRetried()
    {
        QFETCH(QString, how);
        std::unique_ptr<Call> call;
        if (how == "send") {
            call = Call::listening();
            // The exception comes out of the send callback while finalResult() runs, so the phase
            // has changed by the next check.
            call->sendThrows = true;
            call->script->finalResult(QStringLiteral("Hallo"));
        } else {
            call = how == "fail-thinking" ? Call::thinking() : Call::speaking();
            (*call)->fail();
        }
        QCOMPARE((*call)->phase(), VoicePhase::failed);
        // Ends any speech that is still pending, so steps waiting on it wake up now. Clearing the
        // calls afterwards keeps their traces out of the checks below.
        call->script->finishAllSpeaks();
        call->script->calls.clear();

        call->reply(QStringLiteral("Es ist drei. Und zwar genau."), true);
        QCOMPARE(call->script->calls, QStringList());
        QCOMPARE((*call)->phase(), VoicePhase::failed);

        startDetached((*call)->retry(), "test retry");
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        QCOMPARE(call->script->calls, QStringList { "listen" });
        // An empty stopText() tells a failure that can be retried from a call ended by stopWith().
        QVERIFY(!(*call)->stopText());
    }

    // The notice takes the place of the reply, is spoken like one, and leaves the session in the
    // failed phase with its text kept in stopText().
    void aStopNoticeIsSpokenAndEndsTheCall()
    {
        auto call = Call::speaking();
        const QString notice = QStringLiteral("Zu viele Anfragen.");
        startDetached((*call)->stopWith(notice), "test stop");
        QCOMPARE((*call)->phase(), VoicePhase::speaking);
        QCOMPARE((*call)->reply(), notice);
        QCOMPARE((*call)->stopText(), std::optional<QString>(notice));
        QCOMPARE(call->script->calls, (QStringList { "stopListening", "speak: " + notice }));

        // The first notice stands: neither a second one nor the rest of the reply adds a call to
        // the engine.
        startDetached((*call)->stopWith(QStringLiteral("Noch etwas.")), "test stop");
        call->reply(QStringLiteral("Es ist drei. Und zwar genau."), true);
        QCOMPARE(call->script->calls.size(), qsizetype(2));

        // Cutting the notice short does not reopen the call.
        startDetached((*call)->interrupt(), "test interrupt");
        QCOMPARE((*call)->phase(), VoicePhase::failed);
        // Neither stopWith() nor the interrupt of a notice asks the owner to cancel, unlike an
        // interrupt of the agent's own turn.
        QCOMPARE(call->cancels, 0);
        QVERIFY(!call->script->listening);
        QCOMPARE((*call)->stopText(), std::optional<QString>(notice));
    }

    void endCancelsOnlyTheAgentsTurn_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("cancels");
        QTest::newRow("listening") << "listening" << 0;
        QTest::newRow("thinking") << "thinking" << 1;
        QTest::newRow("speaking") << "speaking" << 1;
    }
    // Ending asks the owner to cancel only if a reply is under way, then disposes of the engine.
    // The phase stays as it was, since there is no phase for an ended call.
    void endCancelsOnlyTheAgentsTurn()
    {
        QFETCH(QString, phase);
        QFETCH(int, cancels);
        auto call = phase == "thinking" ? Call::thinking() : phase == "speaking" ? Call::speaking() : Call::listening();
        const VoicePhase was = (*call)->phase();
        // Counted before end(), so the comparison further down shows that ending the call sends no
        // change notice either.
        const int changes = call->changes;
        startDetached((*call)->end(), "test end");
        // The second call must do nothing: one "dispose" and at most one cancel are expected after
        // both.
        startDetached((*call)->end(), "test end");
        QCOMPARE(call->cancels, cancels);
        QCOMPARE(call->script->calls, QStringList { "dispose" });

        // Nothing moves any more.
        call->script->finishAllSpeaks();
        // In a running call this would start the recogniser again; after the end it must not.
        call->script->recogniserStopped();
        call->script->finalResult(QStringLiteral("Hallo"));
        call->reply(QStringLiteral("Es ist drei. Gut."), true);
        startDetached((*call)->stopWith(QStringLiteral("Zu viele Anfragen.")), "test stop");
        (*call)->fail();
        QCOMPARE((*call)->phase(), was);
        QCOMPARE(call->changes, changes);
        QCOMPARE(call->script->calls, QStringList { "dispose" });
    }

    void mutingDuringTheAgentsTurnKeepsTheMicrophoneOff()
    {
        auto call = Call::thinking();
        startDetached((*call)->setMuted(true), "test mute");
        QVERIFY((*call)->muted());
        QCOMPARE((*call)->phase(), VoicePhase::thinking);
        QCOMPARE(call->script->calls, QStringList { "stopListening" });

        call->script->speakAtOnce = true;
        call->reply(QStringLiteral("Gern."), true);
        // The phase tells whose turn it is, not whether the microphone is on: a muted session gets
        // to listening without starting the recogniser.
        QCOMPARE((*call)->phase(), VoicePhase::listening);
        QVERIFY(!call->script->calls.contains(QStringLiteral("listen")));
        QVERIFY(!call->script->listening);

        startDetached((*call)->setMuted(false), "test unmute");
        // Unmuting in the user's turn makes up for the start that was left out.
        QCOMPARE(call->script->calls.count(QStringLiteral("listen")), qsizetype(1));
        QVERIFY(call->script->listening);
    }

    // A recogniser may stop without being asked, for instance after silence. It is started again
    // only in the user's turn and when not muted.
    void recogniserStopsByItself_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("listening: listen again") << "listening" << QStringList { "listen" };
        // The stopListening comes from setMuted() itself. What the row proves is that no "listen"
        // follows it.
        QTest::newRow("muted: stays off") << "muted" << QStringList { "stopListening" };
        QTest::newRow("thinking: stays off") << "thinking" << QStringList {};
    }
    void recogniserStopsByItself()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        auto call = state == "thinking" ? Call::thinking() : Call::listening();
        if (state == "muted")
            startDetached((*call)->setMuted(true), "test mute");
        call->script->recogniserStopped();
        QCOMPARE(call->script->calls, calls);
    }

    void problemsAreShownWithoutChangingThePhase()
    {
        auto call = Call::listening();
        call->script->recognitionProblem(QStringLiteral("Spracherkennung: error_network"));
        QCOMPARE((*call)->problem(), std::optional<QString>(QStringLiteral("Spracherkennung: error_network")));
        QCOMPARE((*call)->phase(), VoicePhase::listening);

        call->script->finalResult(QStringLiteral("Hallo"));
        // Two sentences are needed, so that the session is still speaking after the first one ends
        // with a problem.
        call->reply(QStringLiteral("Hallo zurück. Wie geht's?"), true);
        // Set while the first sentence is pending: the session picks it up when that speech ends,
        // and it replaces the recogniser's problem from above.
        call->script->lastProblem = QStringLiteral("Sprachausgabe: kein Ton");
        QVERIFY(call->script->finishSpeak());
        QCOMPARE((*call)->problem(), std::optional<QString>(QStringLiteral("Sprachausgabe: kein Ton")));
        QCOMPARE((*call)->phase(), VoicePhase::speaking);
        QVERIFY(call->script->finishSpeak());
        QCOMPARE((*call)->phase(), VoicePhase::listening);
    }

    void dropsTheSessionWhileTheEngineSpeaks_data()
    {
        QTest::addColumn<QString>("greeting");
        QTest::newRow("the greeting") << "Hallo.";
        QTest::newRow("a sentence of the reply") << "";
    }
    // Destroys the session while one of its coroutines waits for the engine, once inside start()
    // and once while a reply is spoken. Neither may touch the session or its owner afterwards.
    void dropsTheSessionWhileTheEngineSpeaks()
    {
        QFETCH(QString, greeting);
        std::unique_ptr<Call> call;
        if (greeting.isEmpty()) {
            call = Call::speaking();
        } else {
            call = std::make_unique<Call>(greeting);
            startDetached((*call)->start(), "test start");
        }
        QCOMPARE(call->script->pendingSpeeches().size(), qsizetype(1));
        const auto script = call->script;
        const int changes = call->changes;
        call->session.reset();
        // The engine still lets go of microphone and speaker; the waiting
        // steps wake up to a session that is gone and do nothing.
        QTRY_VERIFY(script->calls.contains(QStringLiteral("dispose")));
        QVERIFY(script->pendingSpeeches().isEmpty());
        // The count was taken just before the session was destroyed, so a woken step that still
        // called the owner would show here.
        QCOMPARE(call->changes, changes);
        QVERIFY(!script->calls.contains(QStringLiteral("listen")));
    }
};

HALVO_TEST(VoiceSessionTest)
#include "VoiceSessionTest.moc"
