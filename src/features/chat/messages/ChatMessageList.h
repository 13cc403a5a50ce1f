#pragma once
#include "design/TextBinding.h"
#include "navigation/AppContext.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace halvo {

class MessageBubble;
class MessageColumn;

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

    // --- What else the page knows ------------------------------------------
    // A send or a replay runs: the replay actions are disabled meanwhile.
    void setSending(bool sending);
    // The names and icons of tools, from the agent's tool groups.
    void setToolNames(std::function<QString(const QString &)> label, std::function<QString(const QString &)> icon);
    // Reports being opened or saved show busy on their cards.
    void setReportBusy(const QString &path, bool busy);
    // Opens a file of the agent's workspace from a message's chip; completes
    // when its view closed. Without one, the chip saves the file.
    void setFileOpener(std::function<QCoro::Task<void>(QString agentId, QString path)> opener);
    // Saves a file of the agent's workspace under Documents/Halvo and says so
    // in the message bar, as a chip does without an opener.
    void saveFile(const QString &path);

    // --- Scrolling -----------------------------------------------------------
    // To the previous (up) or next prompt of the user.
    void jumpPrompt(bool up);
    int scrollOffset() const;
    int maxScrollOffset() const;
    // The offsets that bring each user message 12 pixels below the top.
    QList<int> promptOffsets() const;
    bool isAway() const;
    bool hasFresh() const;

    // The bubble of a message while it is built (near the screen), else null.
    MessageBubble *bubble(const QString &messageId) const;
    // How many bubbles exist now (they exist only near the screen).
    int bubbleCount() const;
    MessageColumn *column() const;

signals:
    // A short message for the page's message bar (file actions, copying).
    void snackRequested(const QString &text);
    // The message's replay or report action.
    void replayRequested(const QString &messageId);
    void reportRequested(const QString &messageId);
    // A context marker's memory action.
    void memoryRequested();
    // A research report's card: open (true) or save (false) the report.
    void reportActionRequested(const QString &path, bool open);
    // App links in replies: the agent's settings (on a tab, with a tool in
    // focus; both may be empty) or its mailbox.
    void settingsRequested(const QString &tab, const QString &tool);
    void mailboxRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool placed() const;
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace halvo
