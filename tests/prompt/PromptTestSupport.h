/*
 * Builds what the prompt tests share: a workspace, a service reply and a window with a preparer
 * installed. PromptWindow gives that preparer a lambda over its own workspace member, so a test
 * can change the member and the next read sees the new value.
 */
#pragma once
#include "design/MessageBar.h"
#include "design/PromptDraftSheet.h"
#include "design/PromptPreparer.h"
#include "domain/Workspace.h"
#include "support/FakeAgentService.h"
#include "support/MetaTypes.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace halvo::test {

// A signed-in workspace on the fake service (or without address or token).
inline Workspace signedInWorkspace(std::optional<QString> address, std::optional<QString> token)
{
    Workspace::Data data;
    data.agentServiceUrl = std::move(address);
    data.apiToken = std::move(token);
    return Workspace(std::move(data));
}

inline FakeAgentService::Reply suggestionReply(const QString &text)
{
    return FakeAgentService::Reply::json(200, QJsonObject{{QStringLiteral("text"), text}});
}

// A shown window whose views find a preparer that reads `workspace`.
struct PromptWindow {
    QWidget window;
    QVBoxLayout *column;
    std::optional<Workspace> workspace;

    explicit PromptWindow(std::optional<Workspace> initial) : workspace(std::move(initial))
    {
        window.resize(800, 700);
        // The layout belongs to the window, which deletes it; column is only a shortcut for adding
        // views.
        column = new QVBoxLayout(&window);
        // The lambda keeps `this`, so the object must stay at its address. The QWidget member
        // already rules out copying and moving.
        installPromptPreparer(&window, makePromptPreparer([this] { return workspace; }, std::make_shared<AgentRuntime>()));
    }
    void show()
    {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // Null while the window holds no sheet.
    PromptDraftSheet *sheet() const { return window.findChild<PromptDraftSheet *>(); }
    QString messageBar() { return MessageBarHost::of(&window)->currentText(); }
};

inline QAbstractButton *button(const QWidget *root, const QString &key)
{
    return root->findChild<QAbstractButton *>(key);
}

} // namespace halvo::test
