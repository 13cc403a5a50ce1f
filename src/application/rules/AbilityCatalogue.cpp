/*
 * Pairs a fixed, bilingual list of tools with the permissions the service reports for an agent. An
 * answer is first turned into a map by readPermissions; isOffered and isAllowed then look a
 * catalogue id up in it, and both translate the id through serviceToolId first. A key in the map
 * means the tool is offered, and its value says whether it is switched on, so the two questions
 * can have different answers for one tool.
 */
#include "application/rules/AbilityCatalogue.h"

#include <QJsonArray>

namespace halvo {

const QList<AbilitySection> &abilityCatalogue()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference. The order of sections and of the abilities in them is the order of
    // display. Each tool id must match the service's spelling exactly, except for the computer
    // tool, which is translated per agent type.
    static const QList<AbilitySection> sections{
        {{"Research", "Recherche"},
         {{QStringLiteral("web.search"),
           {"Search the internet", "Im Internet suchen"},
           {"Finds pages on a question, such as news or prices. This ability does not open the pages themselves.",
            "Findet Seiten zu einer Frage, etwa Nachrichten oder Preise. Die Seiten selbst öffnet diese Funktion "
            "nicht."},
           AbilityBadge::free},
          {QStringLiteral("web.fetch"),
           {"Read a web page", "Eine Webseite lesen"},
           {"Opens a specific link that you name or that the search found, and reads the text. Nothing is submitted "
            "or entered.",
            "Öffnet einen konkreten Link, den du nennst oder den die Suche gefunden hat, und liest den Text. Es wird "
            "nichts abgeschickt oder eingegeben."},
           AbilityBadge::free}}},
        {{"E-mail and calendar", "E-Mail und Kalender"},
         {{QStringLiteral("google.gmail.read"),
           {"Read Gmail", "Gmail lesen"},
           {"Reads your messages to find or summarize them. Changes or deletes nothing.",
            "Liest deine Nachrichten, um sie zu finden oder zusammenzufassen. Verändert oder löscht nichts."},
           AbilityBadge::read},
          {QStringLiteral("mail.read"),
           {"Read e-mails", "E-Mails lesen"},
           {"Reads messages from the inbox of your connected mailbox to find or summarize them. Changes or deletes "
            "nothing.",
            "Liest Nachrichten aus dem Posteingang deines verbundenen Postfachs, um sie zu finden oder "
            "zusammenzufassen. Verändert oder löscht nichts."},
           AbilityBadge::read},
          {QStringLiteral("mail.send"),
           {"Write and send e-mails", "E-Mails schreiben und senden"},
           {"Writes messages in your name. Nothing is sent until you approve each one.",
            "Verfasst Nachrichten in deinem Namen. Gesendet wird erst, wenn du jede einzelne freigibst."},
           AbilityBadge::approve},
          {QStringLiteral("google.calendar.read"),
           {"Read calendar", "Kalender lesen"},
           {"Sees your events to plan. Adds nothing.", "Sieht deine Termine, um zu planen. Trägt nichts ein."},
           AbilityBadge::read},
          {QStringLiteral("google.calendar.create"),
           {"Add events", "Termine eintragen"},
           {"Suggests events. They are only added after your approval.",
            "Schlägt Termine vor. Eingetragen wird erst nach deiner Freigabe."},
           AbilityBadge::approve}}},
        {Text(QStringLiteral("Computer")),
         {{QString::fromLatin1(computerToolId),
           {"Do tasks on the computer", "Aufgaben am Computer erledigen"},
           {"Runs commands in a protected workspace, for example creating files or running scripts. Only there, "
            "never on your own device.",
            "Führt Befehle in einem geschützten Arbeitsbereich aus, zum Beispiel Dateien erstellen oder Skripte "
            "laufen lassen. Nur dort, nie auf deinem eigenen Gerät."},
           AbilityBadge::sandbox},
          {QStringLiteral("workspace.network"),
           {"Network access", "Netzwerkzugriff"},
           {"The workspace may access the internet, for example to install packages or fetch data. Any address is "
            "reachable; only switch it on when you need it.",
            "Der Arbeitsbereich darf ins Internet, zum Beispiel Pakete installieren oder Daten abrufen. Beliebige "
            "Adressen sind erreichbar, schalte es nur ein, wenn du es brauchst."},
           AbilityBadge::network}}},
    };
    return sections;
}

Text badgeLabel(AbilityBadge badge)
{
    // There is no default case, so a compiler can warn when a new badge has no label here. The
    // network case leaves the switch to reach the last return, which also gives the function a
    // result for a value outside the enum.
    switch (badge) {
    case AbilityBadge::free:
        return {"Without asking", "Ohne Rückfrage"};
    case AbilityBadge::read:
        return {"Read only", "Nur lesen"};
    case AbilityBadge::approve:
        return {"You approve every action", "Du gibst jede Aktion frei"};
    case AbilityBadge::sandbox:
        return {"Protected workspace", "Geschützter Arbeitsbereich"};
    case AbilityBadge::network:
        break;
    }
    return {"Full internet access", "Voller Internetzugriff"};
}

std::optional<PermissionMap> readPermissions(const QJsonObject &answer)
{
    // A missing key yields an undefined value, which is no array either, so it also gives none. An
    // empty array gives an empty map instead: the answer was readable, but nothing is offered.
    const QJsonValue list = answer.value(u"permissions");
    if (!list.isArray())
        return std::nullopt;
    PermissionMap permissions;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonValue toolId = item.toObject().value(u"toolId");
        // Calling toObject on something else yields an empty object, so reading the id before this
        // test does no harm.
        if (!item.isObject() || !toolId.isString())
            continue;
        const QJsonValue allowed = item.toObject().value(u"allowed");
        // A tool with a malformed "allowed", such as 1 or "true", is still entered, as false: it
        // stays offered but switched off. When an id occurs twice, the later item replaces the
        // earlier one.
        permissions.insert(toolId.toString(), allowed.isBool() && allowed.toBool());
    }
    return permissions;
}

QString serviceToolId(const QString &toolId, AgentType type)
{
    // Only the computer tool has a second name. For an assistant "workspace.bash" becomes
    // "workspace.execute", while "web.search" comes back unchanged for every type.
    if (toolId != QLatin1String(computerToolId))
        return toolId;
    // Assistants and researchers run their commands through the general executor.
    if (type == AgentType::assistant || type == AgentType::research)
        return QStringLiteral("workspace.execute");
    return toolId;
}

bool isOffered(const PermissionMap &permissions, const QString &toolId, AgentType type)
{
    // Only the key counts here, so a tool stored as false is offered too.
    return permissions.contains(serviceToolId(toolId, type));
}

bool isAllowed(const PermissionMap &permissions, const QString &toolId, AgentType type)
{
    const QString id = serviceToolId(toolId, type);
    // An entry under the type's id decides even when it is false. For an assistant,
    // "workspace.execute" false with "workspace.bash" true gives false.
    if (permissions.contains(id))
        return permissions.value(id);
    // Reached when the type's id has no entry. For an assistant, "workspace.bash" true on its own
    // gives true here, although isOffered gives false. For other tools both ids are the same, so
    // the result is false.
    return permissions.value(toolId, false);
}

} // namespace halvo
