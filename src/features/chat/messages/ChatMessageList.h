#pragma once
#include "app/AppContext.h"
#include "design/TextBinding.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace halvo {

// A card that a chat command adds below the messages of the moment (the
// memory list, the help). It lives only as long as the chat page.
struct ChatNote {
    // The number of messages in the chat when the note was added.
    int position = 0;
    Text title;
    // Builds the views under the title; may run again whenever the card is
    // shown anew.
    std::function<QWidget *(QWidget *parent)> body;
};

// The message area of a chat page: the scrolling column of one agent's
// conversation (context line, empty-chat line, "Older messages", notes,
// bubbles, the avatar under a short chat) with its jump buttons. It reads the
// agent's messages from the workspace controller and follows its changes
// itself; the page above it sets what only the page knows.
class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    ChatMessageList(const AppContext &app, const QString &agentId, QWidget *parent = nullptr);
    ~ChatMessageList() override;

    // The line above the messages: while a context change runs, or for a
    // context mode other than "full".
    void setContextStatus(bool busy, const QString &mode);

    // Adds a note after the current messages and scrolls to the newest.
    void addNote(std::shared_ptr<const ChatNote> note);

    // Scrolls to the end of the conversation.
    void jumpToLatest();

signals:
    // A short message for the page's message bar (file actions, copying).
    void snackRequested(const QString &text);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace halvo
