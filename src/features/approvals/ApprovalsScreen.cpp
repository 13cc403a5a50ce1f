#include "features/approvals/ApprovalsScreen.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/MessageBar.h"
#include "design/PageHeading.h"
#include "design/RunAction.h"
#include "design/ScrollColumn.h"
#include "design/Segments.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/approvals/ApprovalCard.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo {

namespace {

constexpr int columnWidth = 720;
constexpr int cardGap = 12;

// What the card shows is all of the approval; an unchanged one keeps its card.
bool sameApproval(const Approval &a, const Approval &b)
{
    return a.id == b.id && a.agentId == b.agentId && a.recipient == b.recipient && a.subject == b.subject
           && a.body == b.body && a.tool == b.tool && a.payload == b.payload
           && a.executionStatus == b.executionStatus && a.status == b.status;
}

bool inTab(const Approval &approval, int tab)
{
    return (approval.status == ApprovalStatus::pending) == (tab == 0);
}

} // namespace

ApprovalsScreen::ApprovalsScreen(const RouteMatch &, const AppContext &app)
    : ThemedFill(ColorRole::pageBackground), _app(app)
{
    setObjectName(QStringLiteral("approvals-screen"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget(this);
    page->setMaximumWidth(columnWidth);
    outer->addWidget(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *heading = new PageHeading(QString(), nullptr, QString(), page);
    heading->setObjectName(QStringLiteral("approvals-heading"));
    bindText(heading->titleLabel(), Text("Approvals", "Freigaben"));
    bindText(heading->subtitleLabel(),
             Text("You decide. Your team prepares.", "Du entscheidest. Dein Team bereitet vor."));
    layout->addWidget(heading);

    // "Offen" is German in both languages.
    _segments = new Segments({QStringLiteral("Offen"), QString()}, 0, [this](int index) { setTab(index); }, page);
    _segments->setObjectName(QStringLiteral("approvals-tabs"));
    _segments->buttons()[0]->setObjectName(QStringLiteral("approvals-tab-open"));
    _segments->buttons()[1]->setObjectName(QStringLiteral("approvals-tab-history"));
    bindText(_segments->buttons()[1], Text("History", "Verlauf"));
    bindText(_segments->buttons()[1], Text("History", "Verlauf"), TextSlot::accessibleName);
    _segments->buttons()[0]->setAccessibleName(QStringLiteral("Offen"));
    auto *segmentsBox = new QWidget(page);
    auto *segmentsRow = new QHBoxLayout(segmentsBox);
    segmentsRow->setContentsMargins(24, 0, 24, 12);
    segmentsRow->addWidget(_segments);
    layout->addWidget(segmentsBox);

    _body = new QStackedWidget(page);
    _scroll = new ScrollColumn(QWIDGETSIZE_MAX, _body, {24, 0, 24, 24});
    _scroll->setObjectName(QStringLiteral("approvals-cards"));
    _scroll->column()->setSpacing(cardGap);
    _scroll->column()->addStretch(1);
    _body->addWidget(_scroll);

    auto *seeHistory = new QPushButton;
    seeHistory->setObjectName(QStringLiteral("approvals-see-history"));
    setButtonVariant(seeHistory, ButtonVariant::tonal);
    bindText(seeHistory, Text("See history", "Verlauf ansehen"));
    connect(seeHistory, &QPushButton::clicked, this, [this] { setTab(1); });
    _openEmpty = new EmptyState({"All settled", "Alles abgestimmt"},
                                {"Your agents don't need a decision from you right now.",
                                 "Deine Agenten brauchen gerade keine Entscheidung von dir."},
                                AvatarKind::emma, seeHistory, _body);
    _openEmpty->setObjectName(QStringLiteral("approvals-open-empty"));
    _body->addWidget(_openEmpty);
    _historyEmpty = new EmptyState({"No decisions yet", "Noch keine Entscheidungen"},
                                   {"Accepted and declined requests stay here for you.",
                                    "Angenommene und abgelehnte Anfragen bleiben hier für dich erhalten."},
                                   AvatarKind::emma, nullptr, _body);
    _historyEmpty->setObjectName(QStringLiteral("approvals-history-empty"));
    _body->addWidget(_historyEmpty);
    layout->addWidget(_body, 1);

    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &ApprovalsScreen::_workspaceChanged);
    _showCards();
}

void ApprovalsScreen::setTab(int tab)
{
    _tab = tab;
    _segments->setSelected(tab);
    _showCards();
}

QStringList ApprovalsScreen::shownIds() const
{
    return _shown;
}

void ApprovalsScreen::_workspaceChanged(const WorkspaceChange &change)
{
    if (change.everything || change.approvals || change.agents)
        _showCards();
}

void ApprovalsScreen::_showCards()
{
    QList<Approval> approvals;
    std::optional<Workspace> workspace;
    if (_app.workspace && _app.workspace->value())
        workspace = _app.workspace->value();
    if (workspace)
        approvals = workspace->approvals();

    QSet<QString> kept;
    QStringList shown;
    QVBoxLayout *column = _scroll->column();
    for (const Approval &approval : approvals) {
        if (!inTab(approval, _tab) || kept.contains(approval.id))
            continue;
        std::optional<QString> agentName;
        if (const std::optional<Agent> agent = workspace->agent(approval.agentId))
            agentName = agent->name();
        ApprovalCard *card = _cards.value(approval.id);
        const bool changed = !card || !sameApproval(card->approval(), approval) || card->agentName() != agentName;
        if (changed) {
            delete card;
            card = new ApprovalCard(approval, agentName, _saving.contains(approval.id));
            connect(card, &ApprovalCard::decided, this, [this](const QString &id, ApprovalStatus decision) {
                startDetached(_decide(id, decision), "deciding an approval");
            });
            _cards.insert(approval.id, card);
        }
        card->setSaving(_saving.contains(approval.id));
        column->insertWidget(int(shown.size()), card);
        card->show();
        kept.insert(approval.id);
        shown << approval.id;
    }
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!kept.contains(it.key())) {
            delete it.value();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    _shown = shown;
    if (!shown.isEmpty())
        _body->setCurrentWidget(_scroll);
    else
        _body->setCurrentWidget(_tab == 0 ? _openEmpty : _historyEmpty);
}

QCoro::Task<void> ApprovalsScreen::_decide(QString approvalId, ApprovalStatus decision)
{
    QPointer<ApprovalsScreen> self(this);
    bool calendar = false;
    if (_app.workspace && _app.workspace->value())
        for (const Approval &approval : _app.workspace->value()->approvals())
            if (approval.id == approvalId)
                calendar = approval.isCalendar();
    _saving.insert(approvalId);
    _showCards();
    std::function<QCoro::Task<bool>(WorkspaceController &)> call =
        [approvalId, decision](WorkspaceController &workspace) -> QCoro::Task<bool> {
        co_return co_await workspace.decideApproval(approvalId, decision);
    };
    const std::optional<bool> carriedOut = co_await runActionFor<bool>(this, _app.workspace, std::move(call));
    if (!self)
        co_return;
    // The shell keeps the page while it shows another branch: only a page
    // still on screen tells how the decision went.
    if (carriedOut && isVisible())
        showMessageBar(this, approvalDecisionMessage(decision, calendar, *carriedOut));
    _saving.remove(approvalId);
    _showCards();
}

} // namespace halvo
