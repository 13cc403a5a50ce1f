// The chat page's commands and tools: the menu above the composer, running a
// command, the agent's memory, choosing a tool and the way to an unusable
// one, and the change of the chat's context.
#include "application/clients/MemoryClient.h"
#include "application/ConversationOperations.h"
#include "features/chat/ChatScreen.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/DialogOverlay.h"
#include "design/RunAction.h"
#include "design/MessageBar.h"
#include "features/chat/ChatComposer.h"
#include "features/chat/ChatNotes.h"
#include "features/chat/ChatSuggestions.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"

#include <QPointer>

namespace halvo {

// Decides what the menu above the composer shows, from the draft and _menuMode. A guest gets
// nothing. With no menu open a command draft lists matching commands and any other draft lets
// suggestTools choose; an open tools or skills menu lists its groups whatever the draft says.
void ChatScreen::_updateSuggestions()
{
    if (!_suggestions)
        return;
    if (_guest()) {
        _suggestions->showNothing();
        return;
    }
    const QString draft = _composer->draft();
    if (isCommandInput(draft) && _menuMode.isEmpty()) {
        _suggestions->showCommands(suggestCommands(draft, _commands()));
        return;
    }
    QList<ToolGroup> groups;
    if (_menuMode == QLatin1String("tools") || _menuMode == QLatin1String("skills")) {
        const bool own = _menuMode == QLatin1String("skills");
        // The two menus split the groups by their own flag: "skills" takes the agent's own ones,
        // "tools" the rest. Groups already picked are left out, so the menu doesn't offer one
        // twice.
        for (const ToolGroup &group : _toolGroups)
            if (!_pickedTools.contains(group.id) && group.own == own)
                groups << group;
    } else {
        groups = suggestTools(draft, _toolGroups, _pickedTools);
    }
    _suggestions->showTools(groups);
}

// Runs the command picked from the menu. An argument already typed is kept only if the draft names
// that same command: a draft parsed as /help with the argument "me" runs "/help me", while
// choosing a different command runs that one bare.
void ChatScreen::_commandChosen(const ChatCommand &command)
{
    const ParsedCommand parsed = parseCommand(_composer->draft(), _commands());
    const bool withArgument = parsed.command && parsed.command->command == command.command
                              && !parsed.argument.isEmpty();
    const QString text = withArgument ? command.command + QStringLiteral(" ") + parsed.argument : command.command;
    startDetached(_runCommand(text), "running a chat command");
}

// Runs one command line, whether it came from the menu or was sent from the field. The text is
// parsed first, then the draft and any open menu are cleared, so an unknown command leaves the
// field empty too and shows only a notice.
QCoro::Task<void> ChatScreen::_runCommand(QString text)
{
    QPointer<ChatScreen> self(this);
    const std::optional<Agent> agent = _agent();
    if (!agent || !_composer)
        co_return;
    const ParsedCommand parsed = parseCommand(text, _commands());
    _composer->setDraft({});
    _menuMode.clear();
    _refresh();
    _composer->field()->setFocus();
    if (!parsed.command) {
        _notice(tx("Unknown command. /help shows all commands.", "Unbekannter Befehl. /help zeigt alle Befehle."));
        co_return;
    }
    const QString name = agent->name();
    switch (parsed.command->kind) {
    case ChatCommandKind::tools:
        // The menu mode was cleared above, so it is set again here and needs a second refresh to
        // show.
        _menuMode = QStringLiteral("tools");
        _refresh();
        break;
    case ChatCommandKind::skills:
        // An empty skills menu would explain nothing, so without a single own group a note tells
        // the user how to get one.
        if (std::any_of(_toolGroups.cbegin(), _toolGroups.cend(), [](const ToolGroup &g) { return g.own; })) {
            _menuMode = QStringLiteral("skills");
            _refresh();
        } else {
            _addNote(textNote(0, Text("Own tools", "Eigene Werkzeuge"), Text([name] {
                                  return tx(name + QStringLiteral(" has no own tools yet. For example, ask: “Build "
                                                                  "yourself a tool that fetches the weather for "
                                                                  "Berlin every morning.”"),
                                            name + QStringLiteral(" hat noch keine eigenen Werkzeuge. Bitte zum "
                                                                  "Beispiel: „Bau dir ein Werkzeug, das mir jeden "
                                                                  "Morgen das Wetter für Berlin holt.“"));
                              })));
        }
        break;
    case ChatCommandKind::memory:
        // This case and the two context cases wait for their work. The page may be gone when they
        // resume, so nothing after the wait touches it.
        co_await _memory(*agent, parsed.argument);
        break;
    case ChatCommandKind::compact:
        co_await _changeContext(QStringLiteral("compact"));
        break;
    case ChatCommandKind::clear:
        co_await _changeContext(QStringLiteral("clear"));
        break;
    case ChatCommandKind::settings:
        _openSettings(std::nullopt);
        break;
    case ChatCommandKind::workspace:
        _openPanel(QStringLiteral("workspace"));
        break;
    case ChatCommandKind::wissen:
        _openPanel(QStringLiteral("memory"));
        break;
    case ChatCommandKind::pause:
        // A toggle: a paused agent becomes active, and one in any other status becomes paused.
        _setAgentStatus(agent->status() == AgentStatus::paused ? AgentStatus::active : AgentStatus::paused);
        break;
    case ChatCommandKind::help: {
        // The note lists the commands as they were when it was asked for;
        // only their language follows later changes.
        const QString name = agent->name();
        const bool paused = agent->status() == AgentStatus::paused;
        const bool full = agent->agentType() != AgentType::chat;
        _addNote(helpNote(0, [name, paused, full] { return chatCommands(name, paused, full); }));
        break;
    }
    }
}

// With an argument it stores that text as a memory, without one it lists what is stored. Agent and
// argument are taken by value because the coroutine goes on after its caller's variables may have
// ended. After each wait the page must still exist and be visible before a note or notice is
// added.
QCoro::Task<void> ChatScreen::_memory(Agent agent, QString argument)
{
    QPointer<ChatScreen> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    if (!reader.signedIn() || !_app.service) {
        _notice(tx("Connect to your Halvo server to see the memory.",
                   "Verbinde dich mit deinem Halvo-Server, um das Gedächtnis zu sehen."));
        co_return;
    }
    const QString name = agent.name();
    try {
        const MemoryClient memories(reader);
        if (!argument.isEmpty()) {
            // The order of the test below matters: self has to be found alive before isVisible()
            // is called on it.
            const std::optional<QJsonObject> stored = co_await memories.add(agent.id(), argument);
            if (!stored || !self || !self->isVisible())
                co_return;
            _addNote(textNote(0, Text("Remembered", "Gemerkt"), Text(argument)));
            co_return;
        }
        const std::optional<QJsonObject> answer = co_await memories.list(agent.id());
        // None: another account meanwhile, whose memory this is not.
        if (!answer || !self || !self->isVisible())
            co_return;
        // The note keeps this callback for as long as it is shown, so it holds a guarded pointer
        // and does nothing once the page is gone.
        QPointer<ChatScreen> page(this);
        _addNote(memoryListNote(0, name, memoryEntries(*answer), [page] {
            if (page)
                page->_openMemorySheet();
        }));
    } catch (const AgentRuntimeException &failure) {
        if (!self || !self->isVisible())
            co_return;
        // The fallback depends on which of the two requests failed. It is used only when the
        // service gave no message or an empty one.
        const QString fallback = argument.isEmpty()
                                     ? tx("The memory could not be loaded.", "Das Gedächtnis konnte nicht geladen werden.")
                                     : tx("I couldn't remember that.", "Das konnte ich mir nicht merken.");
        const std::optional<QString> &message = failure.message();
        _notice(message && !message->isEmpty() ? *message : fallback);
    }
}

// Adds a tool to the next message. The limit is tested before anything changes, so a refused
// choice leaves the menu and the draft as they were.
void ChatScreen::_choose(const ToolGroup &group)
{
    if (_pickedTools.size() >= maxToolsPerMessage) {
        _notice(tx("At most 3 tools per message.", "Höchstens 3 Werkzeuge pro Nachricht."));
        return;
    }
    _pickedTools << group.id;
    _menuMode.clear();
    // A draft that is a command was typed to reach the menu and is dropped; ordinary message text
    // stays.
    if (isCommandInput(_composer->draft()))
        _composer->setDraft({});
    _refresh();
    _composer->field()->setFocus();
}

// Leads to the place where an unusable tool can be set up; toolFix picks that place. The section
// names are plain literals, not tx texts, so _openSettings gets the same value in either language.
// Only the abilities case also passes which tool is meant.
void ChatScreen::_fixTool(const ToolGroup &group)
{
    const ToolFix fix = toolFix(group);
    switch (fix.place) {
    case ToolFixPlace::abilities:
        _openSettings(QStringLiteral("Fähigkeiten"), fix.tool);
        break;
    case ToolFixPlace::google:
        _openSettings(QStringLiteral("Google"));
        break;
    case ToolFixPlace::mail:
        _openMailbox();
        break;
    }
}

// Compresses or resets the chat's context, with "compact" or "clear" as the action. Only "clear"
// asks first. A second call while a change is running returns at once.
QCoro::Task<void> ChatScreen::_changeContext(QString action)
{
    QPointer<ChatScreen> self(this);
    if (_contextBusy)
        co_return;
    if (action == QLatin1String("clear")) {
        const QString title = tx("Reset chat context?", "Chat-Kontext zurücksetzen?");
        const QString text =
            tx("Old messages stay visible but, like the conversation note, are no longer sent along. Agent "
               "instructions and stored memory are kept.",
               "Alte Nachrichten bleiben sichtbar, werden aber ebenso wie die Gesprächsnotiz nicht mehr mitgesendet. "
               "Agentenanweisungen und gespeichertes Gedächtnis bleiben erhalten.");
        const QString reset = tx("Reset", "Zurücksetzen");
        const bool confirmed = co_await confirmAction(this, title, text, reset);
        if (!confirmed || !self || !self->isVisible())
            co_return;
    }
    // Set before the refresh, because _canSendDraft counts it among the locks: no message can be
    // sent while the context is changing.
    _contextBusy = true;
    _refresh();
    // Captures id and action by value and receives the controller as a parameter, so the running
    // call refers to nothing in the page.
    std::function<QCoro::Task<QJsonObject>(WorkspaceController &)> change
        = [id = _id, action](WorkspaceController &workspace) -> QCoro::Task<QJsonObject> {
        std::optional<QString> requested = action;
        co_return co_await ConversationOperations::of(workspace).chatContext(id, std::move(requested));
    };
    ActionReport report;
    report.success = action == QLatin1String("compact")
        ? tx("The chat context was compressed.", "Der Chat-Kontext wurde komprimiert.")
        : tx("You now start with a new chat context.", "Du startest jetzt mit einem neuen Chat-Kontext.");
    // A function, unlike the success text: it is put into words only when called, while the
    // success text is fixed in the language of this moment.
    report.failureText = [] {
        return tx("The chat context could not be changed. Please try again.",
                  "Der Chat-Kontext konnte nicht geändert werden. Bitte versuche es erneut.");
    };
    const std::optional<QJsonObject> answer
        = co_await runActionFor(this, _app.workspace, std::move(change), std::move(report));
    if (answer && self && self->isVisible()) {
        // The mode named in the answer wins. If the answer to "clear" has no string there,
        // _contextMode becomes "clear" itself.
        const QJsonValue mode = answer->value(u"mode");
        _contextMode = mode.isString() ? mode.toString() : action;
    }
    // Only a destroyed page stops here. A hidden page, or one that got no answer, still has to
    // release the lock, or its composer would stay blocked.
    if (!self)
        co_return;
    _contextBusy = false;
    _refresh();
}

} // namespace halvo
