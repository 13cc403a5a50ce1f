/*
 * Keeps one card for each pending approval of a single agent and sends the user's answers. The
 * controller's change signal leads to _sync, which compares the workspace with the cards by
 * approval id, drops, creates or updates cards and puts them in order. A card's decided signal
 * starts _decide, which notes the id in _deciding for as long as the answer is being sent. _sync
 * reads that same set, so a card shows the right state even if it is made anew during the wait.
 */
#include "features/chat/ChatApprovals.h"

#include "application/Detached.h"
#include "application/ConversationOperations.h"
#include "application/WorkspaceController.h"
#include "design/RunAction.h"
#include "features/chat/ChatApprovalCard.h"

#include <QPointer>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Whether the card shows anything different for the approval.
bool showsSame(const Approval &a, const Approval &b)
{
    // Id, agent and status are left out: _sync matches by id and has already filtered by the other
    // two. A field newly shown on the card must be added here, or existing cards will not pick up
    // its changes.
    return a.tool == b.tool && a.recipient == b.recipient && a.subject == b.subject && a.body == b.body;
}

} // namespace

ChatApprovals::ChatApprovals(const AppContext &app, const QString &agentId, QWidget *parent)
    : QWidget(parent), _app(app), _agentId(agentId)
{
    setObjectName(QStringLiteral("chat-approvals"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(14, 0, 14, 10);
    _layout->setSpacing(10);
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, &ChatApprovals::_onChange);
    // The signal reports later changes only, so approvals already waiting are fetched here.
    _sync();
}

void ChatApprovals::setWindow(QSize windowSize, bool desktop)
{
    if (windowSize == _window && desktop == _desktop)
        return;
    _window = windowSize;
    _desktop = desktop;
    // Four percent of the width within 14 to 48: 300 gives 12 and becomes 14, 800 gives 32, 1280
    // gives 51 and becomes 48.
    const int side = qBound(14, int(0.04 * windowSize.width()), 48);
    _layout->setContentsMargins(side, 0, side, 10);
    for (ChatApprovalCard *card : std::as_const(_cards))
        _applyWindow(card);
}

void ChatApprovals::_applyWindow(ChatApprovalCard *card) const
{
    card->setDesktop(_desktop);
    // 16 percent of the window's height within 80 to 160: 400 gives 64 and becomes 80, 800 gives
    // 128, 1200 gives 192 and becomes 160.
    card->setBodyMaxHeight(qBound(80, int(0.16 * _window.height()), 160));
}

void ChatApprovals::_onChange(const WorkspaceChange &change)
{
    if (change.everything || change.approvals)
        _sync();
}

void ChatApprovals::_sync()
{
    // Stays empty without a workspace or a loaded value, and then every card is removed below.
    QList<Approval> pending;
    if (_app.workspace && _app.workspace->value())
        for (const Approval &approval : _app.workspace->value()->approvals())
            if (approval.agentId == _agentId && approval.status == ApprovalStatus::pending)
                pending << approval;

    QSet<QString> keep;
    for (const Approval &approval : std::as_const(pending))
        keep.insert(approval.id);
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // A card whose button is what led here goes once the event is over.
        ChatApprovalCard *gone = it.value();
        gone->hide();
        // Until it is deleted the old card is still a child, so it gives up its name; a lookup by
        // name cannot find it in place of a new card for the same id.
        gone->setObjectName(QString());
        _layout->removeWidget(gone);
        gone->deleteLater();
        it = _cards.erase(it);
    }
    for (int index = 0; index < pending.size(); ++index) {
        const Approval &approval = pending[index];
        ChatApprovalCard *card = _cards.value(approval.id);
        if (!card) {
            card = new ChatApprovalCard(approval, this);
            connect(card, &ChatApprovalCard::decided, this, [this](const QString &id, bool approved) {
                startDetached(_decide(id, approved), "deciding an approval in the chat");
            });
            _applyWindow(card);
            _cards.insert(approval.id, card);
        } else if (!showsSame(card->approval(), approval)) {
            card->setApproval(approval);
        }
        card->setDeciding(_deciding.contains(approval.id));
        // Going through in order settles each position for good. With cards A, C and pending A, B,
        // C, the new B is inserted at 1, which moves C to 2, where it belongs.
        if (_layout->indexOf(card) != index) {
            _layout->removeWidget(card);
            _layout->insertWidget(index, card);
        }
        // A child created after its parent was shown stays hidden until it is shown itself.
        card->show();
    }
    setVisible(!_cards.isEmpty());
}

// The id is taken by value because the coroutine outlives the signal's arguments.
QCoro::Task<void> ChatApprovals::_decide(QString approvalId, bool approved)
{
    QPointer<ChatApprovals> self(this);
    if (_deciding.contains(approvalId))
        co_return;
    // Entered before the first wait, so a second click or a _sync during the sending already sees
    // it.
    _deciding.insert(approvalId);
    if (ChatApprovalCard *card = _cards.value(approvalId))
        card->setDeciding(true);
    const ApprovalStatus status = approved ? ApprovalStatus::approved : ApprovalStatus::rejected;
    ControllerCall decide = [approvalId, status](WorkspaceController &workspace) -> QCoro::Task<void> {
        co_await ConversationOperations::of(workspace).decideApproval(approvalId, status);
    };
    co_await runAction(this, _app.workspace, std::move(decide));
    // The widget may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    _deciding.remove(approvalId);
    // Looked up again, as _sync may have deleted the card meanwhile. If the approval is still
    // pending, its buttons work again.
    if (ChatApprovalCard *card = _cards.value(approvalId))
        card->setDeciding(false);
}

} // namespace halvo
