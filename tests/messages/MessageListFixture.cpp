/*
 * Puts a single ChatMessageList into a real window and drives it through the controller. open()
 * stores a workspace, builds the controller and shows the list. After that edit(), append() and
 * replace() publish changed workspaces, while scrollTo() and shot() act on the widgets directly.
 * All five rely on what open() set up, so it has to run first. sampleChat() stands apart and makes
 * repeatable input for it.
 */
#include "MessageListFixture.h"

#include "controller/FrameAccess.h"
#include "support/ScreenFixture.h"
#include "support/Shots.h"

#include <QScrollBar>
#include <QTest>

#include "features/chat/messages/MessageColumn.h"

namespace halvo::test {

void MessageListFixture::open(const QList<Message> &messages, int width, int height, bool signedIn,
                              double textScale)
{
    Workspace::Data data;
    data.onboardingCompleted = true;
    data.agents = {makeAgent(QStringLiteral("a1"), QStringLiteral("c1"))};
    data.messages = messages;
    data.chatTextScale = textScale;
    store(signedIn ? this->signedIn(data) : Workspace(data));
    build();
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the parent and owns the list. The `list` pointer only borrows it and is
    // dangling once the window is reset.
    list = new ChatMessageList(appContext(*this), QStringLiteral("a1"), window.get());
    layout->addWidget(list);
    window->resize(width, height);
    window->show();
    // Throws because a QVERIFY here would only return from open() and let the test go on without a
    // shown window.
    if (!QTest::qWaitForWindowExposed(window.get()))
        throw std::runtime_error("The window was not shown.");
}

// Destroys the window, and the list inside it, while the ControllerFixture base that the list's
// context was made from still exists.
MessageListFixture::~MessageListFixture() { window.reset(); }

void MessageListFixture::edit(const std::function<Workspace(const Workspace &)> &edit)
{
    await(FrameAccess::change(*controller, edit));
}

void MessageListFixture::append(const Message &message)
{
    // The workspace passed in is const, so the message goes onto a copy of its list and a new
    // workspace is returned.
    edit([message](const Workspace &workspace) {
        MessageList messages = workspace.messages();
        messages.append(message);
        Workspace::Changes changes;
        changes.messages = messages;
        return workspace.copyWith(changes);
    });
}

void MessageListFixture::replace(const Message &message)
{
    // The result is dereferenced unchecked, so the message must carry an id for which
    // withMessage() yields a value.
    edit([message](const Workspace &workspace) { return *workspace.withMessage(message.id(), message); });
}

// QScrollBar clamps the value to its range, so an offset that is too large ends at the bottom.
void MessageListFixture::scrollTo(int offset) { list->column()->verticalScrollBar()->setValue(offset); }

void MessageListFixture::shot(const QString &name) { saveShots(window.get(), name); }

QList<Message> sampleChat(int count, const QString &agentId)
{
    static const QStringList replies = {
        QStringLiteral("Sure. Here is the plan for **tomorrow**:\n\n1. Review the draft\n2. Call the printer\n3. Send "
                       "the invoice to *Maria*\n\nTell me if I should move anything."),
        QStringLiteral("The numbers look fine. The total is `1,284.50 EUR`, which is 4 % above last month."),
        QStringLiteral("## Summary\n\nThe meeting covered three topics. First the budget, which stays as it is. "
                       "Then the new hires: two people start in May. Last, the office move, planned for the "
                       "summer.\n\n> Nothing needs your decision right now.\n\n- Budget: unchanged\n- Hires: two in "
                       "May\n- Move: summer"),
        QStringLiteral("Done."),
        QStringLiteral("```\nname,amount\nrent,1200\npower,85\n```\nThose are the fixed costs I found in the folder."),
    };
    static const QStringList prompts = {
        QStringLiteral("What is on my plan for tomorrow?"),
        QStringLiteral("Can you check the invoice numbers against last month?"),
        QStringLiteral("Summarise the meeting notes for me, please."),
        QStringLiteral("Thanks!"),
        QStringLiteral("Which fixed costs do we have?"),
    };
    QList<Message> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        // Halving the index gives a prompt and its reply the same place in both lists: messages 6
        // and 7 both take entry 3, "Thanks!" and "Done.". With five entries each, message 10
        // starts over at the first prompt.
        const QString text = user ? prompts[(i / 2) % prompts.size()] : replies[(i / 2) % replies.size()];
        messages << makeMessageAt(QStringLiteral("m%1").arg(i), agentId, text, user, i);
    }
    return messages;
}

} // namespace halvo::test
