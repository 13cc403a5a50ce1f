#pragma once
#include "application/WorkspaceController.h"
#include "features/chat/messages/ChatMessageList.h"
#include "support/ControllerFixture.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace halvo::test {

// The message list alone in an offscreen window, over a controller whose
// workspace holds agent "a1" and the given messages.
struct MessageListFixture : ControllerFixture {
    std::unique_ptr<QWidget> window;
    ChatMessageList *list = nullptr;

    void open(const QList<Message> &messages, int width = 600, int height = 700, bool signedIn = true,
              double textScale = 1.0);
    // Publishes the workspace that `edit` makes of the current one through the
    // controller's queued edit, so a test can publish exactly the change it
    // needs (one token, one new message).
    void edit(const std::function<Workspace(const Workspace &)> &edit);
    void append(const Message &message);
    void replace(const Message &message);
    // Scrolls the list by hand, as a user's wheel or drag would.
    void scrollTo(int offset);
    // Saves the window in light and dark, English and German, with HALVO_SHOTS set.
    void shot(const QString &name);
    ~MessageListFixture();
};

// A chat of `count` messages, alternating prompt and reply, with replies of
// mixed Markdown of realistic lengths.
QList<Message> sampleChat(int count, const QString &agentId = QStringLiteral("a1"));

} // namespace halvo::test
