#pragma once
#include "domain/WorkspaceChange.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace halvo {

class ChatApprovalCard;

// The place above the composer where the chat's agent's pending approvals
// wait, one card each in the workspace's order. A card goes when its approval
// is no longer pending. It follows the controller's approval changes itself.
class ChatApprovals : public QWidget {
    Q_OBJECT
public:
    ChatApprovals(const AppContext &app, const QString &agentId, QWidget *parent = nullptr);

    // The window's size and whether it is a desktop one: the cards' side
    // margins, their body height and where their buttons stand follow them.
    void setWindow(QSize windowSize, bool desktop);

    // The approvals whose decision is being sent.
    const QSet<QString> &deciding() const { return _deciding; }
    ChatApprovalCard *card(const QString &approvalId) const { return _cards.value(approvalId); }

private:
    void _onChange(const WorkspaceChange &change);
    void _sync();
    void _applyWindow(ChatApprovalCard *card) const;
    QCoro::Task<void> _decide(QString approvalId, bool approved);

    AppContext _app;
    QString _agentId;
    QVBoxLayout *_layout;
    QHash<QString, ChatApprovalCard *> _cards;
    QSet<QString> _deciding;
    QSize _window{1280, 800};
    bool _desktop = true;
};

} // namespace halvo
