#pragma once
#include "application/rules/ChatTools.h"
#include "features/chat/messages/ChatMessageList.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace halvo {

// The notes that the chat commands add under the messages. Each builds a
// fresh body whenever the card is shown anew; texts follow the app language.

// The memories of a "/memory" answer: the "content" of every entry that is an
// object with a text "content", in order.
QStringList memoryEntries(const QJsonObject &answer);

// The list of what the agent remembers: at most the first eight, a line for
// the rest, and a button that opens the agent's knowledge.
inline constexpr int memoryNoteItems = 8;
std::shared_ptr<ChatNote> memoryListNote(int position, const QString &agentName, const QStringList &entries,
                                         std::function<void()> openKnowledge);

// A note of one plain text.
std::shared_ptr<ChatNote> textNote(int position, Text title, Text text);

// Every command of the agent with its description.
std::shared_ptr<ChatNote> helpNote(int position, std::function<QList<ChatCommand>()> commands);

} // namespace halvo
