/*
 * Offers and reads the composer's slash commands, and finds, names and illustrates the tools a
 * draft may call for. parseCommand and suggestCommands work on a list such as chatCommands builds
 * and share firstWord, so both cut a draft at the same place. suggestTools leaves drafts with a
 * leading slash alone, which keeps tools from being offered beside commands. Labels and icons are
 * looked up by tool id, with a fallback for ids that no table holds.
 */
#include "application/rules/ChatTools.h"

#include "l10n/Language.h"

#include <algorithm>

namespace halvo {

namespace {

// The letters that continue a word; anything else (digits, punctuation, white
// space, other scripts) starts a new one.
bool isWordLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || u == u'ä' || u == u'ö' || u == u'ü' || u == u'ß';
}

// The first word of a trimmed draft, lower-cased, and whether a blank follows it.
std::pair<QString, qsizetype> firstWord(const QString &trimmed)
{
    // Without a blank the search stops at cend(), so the second value equals the length; otherwise
    // it is the blank's index. "/Memory milk" gives "/memory" and 7.
    const auto blank = std::find_if(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
    const qsizetype end = blank - trimmed.cbegin();
    return {trimmed.left(end).toLower(), end};
}

} // namespace

// The list has ten entries with `full` and seven without. suggestCommands keeps this order, and
// the command words must stay in lower case because they are compared with a lower-cased draft.
QList<ChatCommand> chatCommands(const QString &name, bool paused, bool full)
{
    QList<ChatCommand> list;
    const auto add = [&list](ChatCommandKind kind, const char *command, const QString &description) {
        list.append({kind, QString::fromLatin1(command), description});
    };
    if (full) {
        add(ChatCommandKind::tools, "/tools",
            tx("Choose a tool for the next message", "Werkzeug für die nächste Nachricht wählen"));
        add(ChatCommandKind::skills, "/skills",
            tx(QStringLiteral("Own tools of ") + name, QStringLiteral("Eigene Werkzeuge von ") + name));
    }
    add(ChatCommandKind::memory, "/memory",
        tx(QStringLiteral("What ") + name + QStringLiteral(" has remembered · /memory text remembers something"),
           QStringLiteral("Was ") + name + QStringLiteral(" sich gemerkt hat · /memory Text merkt sich etwas")));
    add(ChatCommandKind::compact, "/compact",
        tx("Summarize the conversation, older messages stay readable",
           "Gespräch zusammenfassen, ältere Nachrichten bleiben lesbar"));
    add(ChatCommandKind::clear, "/clear",
        tx(QStringLiteral("Start over: ") + name + QStringLiteral(" forgets the previous history"),
           QStringLiteral("Neu beginnen: ") + name + QStringLiteral(" vergisst den bisherigen Verlauf")));
    add(ChatCommandKind::settings, "/settings", tx("Open settings", "Einstellungen öffnen"));
    if (full)
        add(ChatCommandKind::workspace, "/workspace", tx("Open workspace", "Arbeitsbereich öffnen"));
    add(ChatCommandKind::wissen, "/wissen", tx("Open knowledge and memory", "Wissen und Gedächtnis öffnen"));
    // One command serves both directions; only its description depends on `paused`.
    add(ChatCommandKind::pause, "/pause",
        paused ? tx("Resume agent", "Agent fortsetzen") : tx("Pause agent", "Agent pausieren"));
    add(ChatCommandKind::help, "/help", tx("Show all commands", "Alle Befehle anzeigen"));
    return list;
}

bool isCommandInput(const QString &text)
{
    return text.trimmed().startsWith(u'/');
}

ParsedCommand parseCommand(const QString &text, const QList<ChatCommand> &commands)
{
    const QString trimmed = text.trimmed();
    const auto [word, end] = firstWord(trimmed);
    ParsedCommand parsed;
    // Filled even when no command matches, so the argument alone does not prove a command.
    // "/Memory  buy milk" gives "buy milk"; a bare "/memory" gives an empty argument.
    parsed.argument = trimmed.mid(end).trimmed();
    for (const ChatCommand &command : commands) {
        if (command.command == word) {
            parsed.command = command;
            break;
        }
    }
    return parsed;
}

QList<ChatCommand> suggestCommands(const QString &text, const QList<ChatCommand> &commands)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'/'))
        return {};
    const auto [word, end] = firstWord(trimmed);
    // The draft is trimmed, so a blank after the word does not count until something follows it:
    // "/me" and "/memory " still match by prefix, "/memory x" only by equality.
    const bool typingWord = end == trimmed.size();
    QList<ChatCommand> offered;
    for (const ChatCommand &command : commands)
        if (typingWord ? command.command.startsWith(word) : command.command == word)
            offered << command;
    return offered;
}

bool startsWord(const QString &text, const QString &keyword)
{
    // An empty keyword would be found at position 0 of any text and so match every draft.
    if (keyword.isEmpty())
        return false;
    // Only the text is lower-cased, so keywords need to be in lower case already. isWordLetter
    // depends on this step too, as it knows no capitals.
    const QString lower = text.toLower();
    // Goes on after a hit inside a word, since a later one may start a word. For the keyword
    // "mail", "email" gives no match, while "e-mail" matches after the hyphen.
    for (qsizetype at = lower.indexOf(keyword); at >= 0; at = lower.indexOf(keyword, at + 1)) {
        if (at == 0 || !isWordLetter(lower.at(at - 1)))
            return true;
    }
    return false;
}

QList<ToolGroup> suggestTools(const QString &text, const QList<ToolGroup> &groups, const QStringList &chosen)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 3 || trimmed.startsWith(u'/'))
        return {};
    QList<ToolGroup> offered;
    for (const ToolGroup &group : groups) {
        if (chosen.contains(group.id))
            continue;
        const bool matches = std::any_of(group.keywords.cbegin(), group.keywords.cend(),
                                         [&trimmed](const QString &keyword) { return startsWord(trimmed, keyword); });
        if (matches) {
            offered << group;
            // Groups are taken in the given order, which therefore decides which five remain when
            // more would match.
            if (offered.size() == 5)
                break;
        }
    }
    return offered;
}

// Built on each call, unlike the static glyphs in toolIcon, because the labels change with the
// language.
QMap<QString, QString> toolGroupLabels()
{
    return {
        {QStringLiteral("web.search"), tx("Web search", "Websuche")},
        {QStringLiteral("web.fetch"), tx("Read web page", "Webseite lesen")},
        {QStringLiteral("research"), tx("Deep research", "Tiefe Recherche")},
        {QStringLiteral("google.calendar"), tx("Google Calendar", "Google-Kalender")},
        {QStringLiteral("google.gmail"), QStringLiteral("Gmail")},
        {QStringLiteral("mail.send"), tx("Send e-mail", "E-Mail senden")},
        {QStringLiteral("mail.read"), tx("Read e-mails", "E-Mails lesen")},
        {QStringLiteral("halvo.calendar"), tx("Halvo calendar", "Halvo-Kalender")},
        {QStringLiteral("alarm"), tx("Alarm & reminder", "Wecker & Erinnerung")},
        {QStringLiteral("routine"), QStringLiteral("Routine")},
        {QStringLiteral("workspace"), tx("Workspace", "Arbeitsbereich")},
        {QStringLiteral("pdf"), tx("Create PDF", "PDF erstellen")},
    };
}

QString toolLabel(const QString &id, const QList<ToolGroup> &groups)
{
    // The label of a given group wins. After that "own:invoice" reads "invoice", a built-in id
    // gets its label, and an id found nowhere is shown as it is.
    for (const ToolGroup &group : groups)
        if (group.id == id)
            return group.label;
    if (id.startsWith(QLatin1String("own:")))
        return id.mid(4);
    return toolGroupLabels().value(id, id);
}

QString toolIcon(const QString &id)
{
    static const QMap<QString, QString> glyphs = {
        {QStringLiteral("web.search"), QStringLiteral("travel_explore")},
        {QStringLiteral("web.fetch"), QStringLiteral("language")},
        {QStringLiteral("research"), QStringLiteral("menu_book")},
        {QStringLiteral("google.calendar"), QStringLiteral("calendar_today")},
        {QStringLiteral("google.gmail"), QStringLiteral("mark_email_unread")},
        {QStringLiteral("mail.send"), QStringLiteral("send")},
        {QStringLiteral("mail.read"), QStringLiteral("mark_email_unread")},
        {QStringLiteral("halvo.calendar"), QStringLiteral("calendar_today")},
        {QStringLiteral("alarm"), QStringLiteral("alarm")},
        {QStringLiteral("routine"), QStringLiteral("autorenew")},
        {QStringLiteral("workspace"), QStringLiteral("folder_open")},
        {QStringLiteral("pdf"), QStringLiteral("picture_as_pdf")},
    };
    if (id.startsWith(QLatin1String("own:")))
        return QStringLiteral("sell");
    return glyphs.value(id, QStringLiteral("auto_awesome"));
}

ToolFix toolFix(const ToolGroup &group)
{
    // The connection is checked first: a disconnected "google." or "mail." group leads to its own
    // place, while the same group in another status goes on to the abilities below.
    const bool disconnected = group.status == QLatin1String("DISCONNECTED");
    if (disconnected && group.id.startsWith(QLatin1String("google.")))
        return {ToolFixPlace::google, {}};
    if (disconnected && group.id.startsWith(QLatin1String("mail.")))
        return {ToolFixPlace::mail, {}};
    const QString bash = QStringLiteral("workspace.bash");
    if (group.id == QLatin1String("pdf") || group.id == QLatin1String("workspace"))
        return {ToolFixPlace::abilities, bash};
    if (group.id == QLatin1String("research"))
        return {ToolFixPlace::abilities, {}};
    if (group.own)
        return {ToolFixPlace::abilities, bash};
    // value(0) gives an empty default for a group without tools, where at(0) would be out of
    // range.
    return {ToolFixPlace::abilities, group.tools.value(0)};
}

} // namespace halvo
