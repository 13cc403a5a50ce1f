#include "features/chat/messages/ChatMessageList.h"

#include <vector>

namespace halvo {

struct ChatMessageList::State {
    AppContext app;
    QString agentId;
    std::vector<std::shared_ptr<const ChatNote>> notes;
};

ChatMessageList::ChatMessageList(const AppContext &app, const QString &agentId, QWidget *parent)
    : QWidget(parent), _state(std::make_unique<State>(State{app, agentId, {}}))
{
    setObjectName(QStringLiteral("conversation"));
}

ChatMessageList::~ChatMessageList() = default;

void ChatMessageList::setContextStatus(bool, const QString &) {}

void ChatMessageList::addNote(std::shared_ptr<const ChatNote> note)
{
    _state->notes.push_back(std::move(note));
}

void ChatMessageList::jumpToLatest() {}

} // namespace halvo
