#pragma once
#include "domain/Enums.h"
#include "domain/ToolGroup.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace halvo {

// The words a signed-in user can type into the chat composer. They run on the
// client and never reach the agent as a message.
enum class ChatCommandKind { tools, skills, memory, compact, clear, settings, workspace, wissen, pause, help };

struct ChatCommand {
    ChatCommandKind kind;
    QString command;     // the word with its slash, the same in both languages
    QString description; // in the current language
};

// The commands of an agent called `name`; `full` is false for chat agents,
// which have no tools, skills or workspace.
QList<ChatCommand> chatCommands(const QString &name, bool paused, bool full);

// The trimmed draft starts with "/".
bool isCommandInput(const QString &text);

// The draft's first word (lower-cased) matched exactly against `commands`,
// and the rest of the draft, trimmed.
struct ParsedCommand {
    std::optional<ChatCommand> command;
    QString argument;
};
ParsedCommand parseCommand(const QString &text, const QList<ChatCommand> &commands);

// The commands to offer while the draft is being typed: every command that
// starts with the first word while there is no blank yet, afterwards only the
// one that equals it.
QList<ChatCommand> suggestCommands(const QString &text, const QList<ChatCommand> &commands);

// At most five groups, not chosen yet, whose keywords begin a word of the draft.
QList<ToolGroup> suggestTools(const QString &text, const QList<ToolGroup> &groups, const QStringList &chosen);

// `keyword` occurs in `text` (case-insensitively) at the start of a word: at
// the very start, or after anything that is not a letter a-z, ä, ö, ü or ß.
bool startsWord(const QString &text, const QString &keyword);

// The built-in tool ids and their labels in the current language.
QMap<QString, QString> toolGroupLabels();
QString toolLabel(const QString &id, const QList<ToolGroup> &groups);
// The icon font's glyph name for a tool id.
QString toolIcon(const QString &id);
// Where the user makes an unusable group usable.
ToolFix toolFix(const ToolGroup &group);

// At most this many tools go with one message.
inline constexpr int maxToolsPerMessage = 3;

} // namespace halvo
