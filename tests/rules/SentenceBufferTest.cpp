/*
 * Drives a SentenceBuffer through text that grows as it would while streaming in. Every push or
 * flush hands over the whole text so far, not just the new part, and the buffer remembers how far
 * it has already cut. A push returns the sentences that are certainly finished, a flush also the
 * rest, and both return them cleaned for speech. The position counts characters of the raw text,
 * so what cleaning removes is still counted as consumed.
 */
#include "application/rules/SentenceBuffer.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace halvo;

// Each row feeds one buffer a sequence of calls: "push <text>", "flush <text>"
// or "reset"; every call's sentences are compared, joined by " | ".
class SentenceBufferTest : public QObject {
    Q_OBJECT
private slots:
    void cutsAndCleans_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("consumed");

        // Sentence ends while the text streams in.
        QTest::newRow("keeps the unfinished rest until flush")
            << QStringList { "push Hallo Welt. Wie", "push Hallo Welt. Wie geht's?", "flush Hallo Welt. Wie geht's?" }
            << QStringList { "Hallo Welt.", "", "Wie geht's?" } << 23;
        QTest::newRow("a point as the last character waits for the next")
            << QStringList { "push Gut.", "push Gut. Weiter" } << QStringList { "", "Gut." } << 4;
        // The position stops right behind the last mark: "Wirklich?" is 9 characters, the space
        // and "Ja!" make 13, and the space before "Gut" is left for later.
        QTest::newRow("question and exclamation marks end")
            << QStringList { "push Wirklich? Ja! Gut" } << QStringList { "Wirklich? | Ja!" } << 13;
        // A mark ends a sentence when white space follows it, so neither "3.5" nor "Liter.Echt" is
        // cut.
        QTest::newRow("a point inside a word or number does not end")
            << QStringList { "push Es sind 3.5 Liter.Echt. Ja" } << QStringList { "Es sind 3.5 Liter.Echt." } << 23;
        // The point of "ca." is passed over. "Gut." ends the pushed text and so has to wait, until
        // the flush returns it.
        QTest::newRow("abbreviation, then the rest on flush")
            << QStringList { "push Das kostet ca. 5 Euro. Gut.", "flush Das kostet ca. 5 Euro. Gut." }
            << QStringList { "Das kostet ca. 5 Euro.", "Gut." } << 27;
        // "usw." does not end the sentence even though a capital follows.
        QTest::newRow("abbreviations in any letter case")
            << QStringList { "push Z.B. Tee, Kaffee usw. Und ggf. Saft bei Dr. Klein. Ja" }
            << QStringList { "Z.B. Tee, Kaffee usw. Und ggf. Saft bei Dr. Klein." } << 50;
        // A single letter with a point is taken for an initial.
        QTest::newRow("initial") << QStringList { "push Herr A. Schmidt kommt. Ja" }
                                 << QStringList { "Herr A. Schmidt kommt." } << 22;

        // Ordinals and dates.
        QTest::newRow("date with a month name")
            << QStringList { "push Am 3. Mai kommt er. Dann" } << QStringList { "Am 3. Mai kommt er." } << 19;
        // The month is recognised in either case and after two spaces, which cleaning then reduces
        // to one.
        QTest::newRow("dates with lower- and upper-case months")
            << QStringList { "push Ab 1.  märz und am 24. Dezember. X" }
            << QStringList { "Ab 1. märz und am 24. Dezember." } << 32;
        // A number with a point goes on when a lower-case word or a digit follows, as after an
        // ordinal.
        QTest::newRow("ordinal before a lower-case word or a digit")
            << QStringList { "push Der 2. platz und Version 2. 0 Fehler. X" }
            << QStringList { "Der 2. platz und Version 2. 0 Fehler." } << 37;
        // "Dann" is a capital word but no month, so here the point after the 3 does end the
        // sentence.
        QTest::newRow("number before a capital ends") << QStringList { "push Es waren 3. Dann ging er. X" }
                                                      << QStringList { "Es waren 3. | Dann ging er." } << 25;
        // The comparison looks at the beginning of the word: "Maier" starts with "Mai", so the
        // point after the 3 is read as part of a date.
        QTest::newRow("a word that begins like a month counts as one")
            << QStringList { "push Es waren 3. Maier kam. X" } << QStringList { "Es waren 3. Maier kam." } << 22;

        // Lines and fenced code.
        QTest::newRow("line feed ends a piece, empty lines yield nothing")
            << QStringList { "push Eins.\n\n  \nZwei\nDr" } << QStringList { "Eins. | Zwei" } << 15;
        // Line feeds cut inside a fence too, so cleaning sees the opening marks without their
        // partner and a backtick remains. The closing line yields nothing but is consumed: 10 + 20
        // + 4 characters make 34.
        QTest::newRow("fence is cut at its lines, each cleaned alone")
            << QStringList { "push ```python\nprint('hallo welt')\n```\n" }
            << QStringList { "`python | print('hallo welt')" } << 34;
        // Dropped lines move the position as well. The symbol counts as two characters, as QString
        // stores UTF-16: 6 + 4 + 3 + 4 + 7 = 24.
        QTest::newRow("rule or symbol alone is dropped")
            << QStringList { "push Oben.\n---\n🎉\n***\nUnten.\n" } << QStringList { "Oben. | Unten." } << 24;

        // Cleaning, through the flush of a single piece.
        QTest::newRow("link to a web address keeps its label")
            << QStringList { "flush Siehe [die Doku](https://example.com/docs) ." } << QStringList { "Siehe die Doku." }
            << 44;
        QTest::newRow("web addresses in any case")
            << QStringList { "flush Mehr auf https://example.com/a?b=1 und HTTP://X.DE/y oder www.example.org heute" }
            << QStringList { "Mehr auf und oder heute" } << 79;
        QTest::newRow("mail address") << QStringList { "flush Schreib an max.muster@example.com bitte" }
                                      << QStringList { "Schreib an bitte" } << 39;
        // The order matters: once the code is gone, "Ergebnis: ." is left, and then the colon and
        // the space before the point can go.
        QTest::newRow("fenced code, space and colon before the point")
            << QStringList { "flush Ergebnis: ```x = 1``` ." } << QStringList { "Ergebnis." } << 23;
        // Brackets are emptied by removing the code inside them, so they have to be cleared after
        // it.
        QTest::newRow("inline code leaves empty brackets behind, which go")
            << QStringList { "flush Nutze `git status` oder (`ls`) und [ ] jetzt" }
            << QStringList { "Nutze oder und jetzt" } << 44;
        // The token of 31 characters goes and the one of 25 stays, so long ordinary words are not
        // lost.
        QTest::newRow("identifiers and long tokens go, shorter tokens stay")
            << QStringList { "flush Lauf 3f2a9c1e-1234-5678-9abc-def012345678 mit sk_live_abcdefghijklmnopqrstuvw "
                             "und abcdefghijklmnopqrstuvwxy" }
            << QStringList { "Lauf mit und abcdefghijklmnopqrstuvwxy" } << 107;
        // The invisible characters that join or style symbols have to go with them, or they would
        // remain as a piece of text between the words.
        QTest::newRow("symbols, variation selector and joiner")
            << QStringList { "flush Super 🎉 gemacht ✅ ❤️ 👨‍👩‍👧 ok ⬆" }
            << QStringList { "Super gemacht ok" } << 35;
        // Spaces before the marker do not hide it.
        QTest::newRow("heading marker") << QStringList { "flush   ### Titel hier" } << QStringList { "Titel hier" }
                                        << 16;
        QTest::newRow("quote marker") << QStringList { "flush > Zitat" } << QStringList { "Zitat" } << 7;
        // The resets let one buffer take three separate texts; without them the next flush would
        // start behind the previous one. The 6 is the length of the last text alone.
        QTest::newRow("bullet markers") << QStringList { "flush - eins", "reset", "flush * zwei", "reset",
            "flush • drei" } << QStringList { "eins", "", "zwei", "", "drei" }
                                        << 6;
        // "1." is no sentence end here, because a lower-case word follows, so the marker is still
        // at the front of its piece when cleaning removes it.
        QTest::newRow("numbered markers") << QStringList { "flush 2) zweitens", "reset", "flush 1. erstens" }
                                          << QStringList { "zweitens", "", "erstens" } << 10;
        // Markers are removed at the start of a piece, and this hyphen stands in the middle.
        QTest::newRow("hyphen inside a line is no marker")
            << QStringList { "flush Hin - und zurück" } << QStringList { "Hin - und zurück" } << 16;
        QTest::newRow("markup characters") << QStringList { "flush Das ist **fett**, __so__ und ~~weg~~ | Spalte" }
                                           << QStringList { "Das ist fett, so und weg Spalte" } << 45;
        // Three or more in a row count as a rule; the two hyphens before "gut" stay.
        QTest::newRow("rules of hyphens and equals signs, shorter runs stay")
            << QStringList { "flush Vorher ----- nachher === Ende -- gut" }
            << QStringList { "Vorher nachher Ende -- gut" } << 36;
        QTest::newRow("space before punctuation")
            << QStringList { "flush Hallo , Welt ; ja : gut !" } << QStringList { "Hallo, Welt; ja: gut!" } << 25;
        // Separators go before a closing mark and at the very end. The flush also consumes the two
        // trailing spaces, which brings the position to 29.
        QTest::newRow("dangling separators before a mark or the end")
            << QStringList { "flush Liste: . Dann, ! Folgendes:  " } << QStringList { "Liste. | Dann! | Folgendes" }
            << 29;
        QTest::newRow("white space runs")
            << QStringList { "flush Viel   Platz\t \t hier" } << QStringList { "Viel Platz hier" } << 20;
        // A piece needs a letter or a digit to be returned: marks alone yield nothing, "42" is
        // enough.
        QTest::newRow("letters of any script are speakable")
            << QStringList { "flush — Привет —", "reset", "flush ** ... !", "reset", "flush 42" }
            << QStringList { "— Привет —", "", "", "", "42" } << 2;

        // Shrinking text and reset.
        QTest::newRow("shorter text yields nothing and keeps the position")
            << QStringList { "push Eins. Zwei.\n", "push Eins. Zwei.", "push Eins. Zwei.\nDrei. x" }
            << QStringList { "Eins. | Zwei.", "", "Drei." } << 17;
        // The first push leaves the position at 5. Without the reset, "Neu. Text" would be read
        // from "Text" on and give no sentence.
        QTest::newRow("reset starts from the first character")
            << QStringList { "push Eins. Zwei", "reset", "push Neu. Text" } << QStringList { "Eins.", "", "Neu." } << 4;
    }
    void cutsAndCleans()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, expected);
        QFETCH(int, consumed);
        // The loop reads both lists by the same index, so a row with uneven lists must stop here.
        QCOMPARE(calls.size(), expected.size());
        // One buffer serves the whole row, since its position between calls is what the rows test.
        SentenceBuffer buffer;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QString &call = calls.at(i);
            // Stays empty for a reset, which returns nothing; the row therefore has "" at that
            // place. The numbers 5 and 6 below are the lengths of "push " and "flush ", so further
            // spaces belong to the text.
            QStringList sentences;
            if (call == QLatin1String("reset"))
                buffer.reset();
            else if (call.startsWith(QLatin1String("push ")))
                sentences = buffer.push(call.mid(5));
            else if (call.startsWith(QLatin1String("flush ")))
                sentences = buffer.flush(call.mid(6));
            else
                QFAIL(qPrintable(QStringLiteral("unknown call: ") + call));
            // Joining no sentences gives an empty string, which is how a row writes a call without
            // a result.
            QCOMPARE(sentences.join(QLatin1String(" | ")), expected.at(i));
        }
        // Checked once, after the last call, so a row's number describes the final position and
        // not the steps before it.
        QCOMPARE(buffer.consumed(), qsizetype(consumed));
    }
};

HALVO_TEST(SentenceBufferTest)
#include "SentenceBufferTest.moc"
