/*
 * Answers by exact lookup whether a text is in a fixed set of German sentences. The set is filled
 * once and then only read, so the answer depends on the argument alone. A sentence that is
 * reworded where it is produced has to be changed here in the same way, or it stops being known.
 */
#include "data/runtime/ServerTexts.h"

#include <QSet>

namespace halvo {

// An empty text is unknown, as no entry is empty. Nothing is trimmed, case-folded or normalised:
// "Budget reicht nicht." is found, the same words without the full stop are not, and an umlaut
// written as a letter plus a combining mark doesn't match the single character.
bool isKnownServerText(const QString &germanWording)
{
    // Built on the first call and kept until the program ends; if several threads make that first
    // call, C++ lets one fill the set while the others wait. Numbers are part of an entry: the
    // text about login attempts matches with 15 minutes only, so another waiting time needs an
    // entry of its own.
    static const QSet<QString> texts = {
        QStringLiteral("Anmeldung abgelehnt. Benutzername oder Passwort stimmt nicht; bei Gmail oder iCloud braucht es ein App-Passwort."),
        QStringLiteral("Keine Verbindung zum Mailserver. Server und Port prüfen."),
        QStringLiteral("SMTP-Server muss öffentlich erreichbar sein."),
        QStringLiteral("SMTP-Server prüfen."),
        QStringLiteral("SMTP-Port muss 465, 587 oder 2525 sein."),
        QStringLiteral("Server, Benutzername und Passwort angeben."),
        QStringLiteral("Das KI-Modell hat keine verwertbare Antwort geliefert."),
        QStringLiteral("Git-Aktion nicht bestätigt: Es liegt kein erfolgreicher Klon-Befehl vor."),
        QStringLiteral("Kein KI-Modell verbunden. Bitte die Servereinstellungen prüfen."),
        QStringLiteral("Das KI-Modell ist gerade nicht erreichbar. Bitte erneut versuchen."),
        QStringLiteral("E-Mail oder Passwort stimmt nicht."),
        QStringLiteral("Für diese E-Mail besteht bereits ein Konto. Bitte anmelden."),
        QStringLiteral("Dieses Konto ist bereits registriert. Bitte anmelden."),
        QStringLiteral("Zu viele Anmeldeversuche. Bitte in 15 Minuten erneut versuchen."),
        QStringLiteral("Der Code ist falsch oder abgelaufen."),
        QStringLiteral("Das aktuelle Passwort stimmt nicht."),
        QStringLiteral("Das Passwort muss 12 bis 128 Zeichen lang sein."),
        QStringLiteral("Dein Konto wartet auf Freischaltung."),
        QStringLiteral("Der lokale Stand überschreitet das Agentenlimit dieses Kontos."),
        QStringLiteral("Budget reicht nicht."),
        QStringLiteral("Zu viele Anfragen."),
        QStringLiteral("Dein monatliches Token-Limit ist erreicht. Ab dem nächsten Monat kannst du wieder Nachrichten senden."),
        QStringLiteral("Dein Agentenlimit ist erreicht. Entferne einen bestehenden Agenten, um einen neuen anzulegen."),
        QStringLiteral("Der Agent ist pausiert."),
        QStringLiteral("Agenten sind abgeschaltet."),
        QStringLiteral("Inferenz ist abgeschaltet."),
        QStringLiteral("Das Gedächtnis ist ausgeschaltet."),
        QStringLiteral("Zum Träumen fehlen bisherige Chatnachrichten."),
        QStringLiteral("Entwurf prüfen (1 bis 4000 Zeichen)."),
        QStringLiteral("Warte, bis die laufende Antwort oder Aufgabe beendet ist."),
        QStringLiteral("Es gibt noch keinen Gesprächskontext zum Komprimieren."),
        QStringLiteral("Der Chat hat sich inzwischen geändert. Bitte versuche es erneut."),
        QStringLiteral("Kontext-Aktion prüfen."),
        QStringLiteral("Der Chat-Kontext konnte nicht verdichtet werden. Bitte erneut versuchen."),
        QStringLiteral("In diesem Chat läuft bereits eine Recherche."),
        QStringLiteral("Es gibt keinen offenen Recherchebericht. Nenne ein Thema für einen neuen Bericht."),
        // The local demo service's refusal of what it does not serve yet.
        QStringLiteral("Das bietet der Demo-Dienst noch nicht an."),
    };
    // A hash lookup, so a longer list hardly slows the call.
    return texts.contains(germanWording);
}

} // namespace halvo
