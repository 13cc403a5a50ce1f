/*
 * Shows the workspace's approvals in two tabs, open and history, and sends the user's decisions.
 * _showCards is the centre: tab switches, workspace changes and the start and end of a decision
 * all lead to it, and it compares the wanted cards with _shown to choose between updating saving
 * marks and resetting the list. A card's decided signal starts _decide, which keeps the approval's
 * id in _saving while the call runs. _shown must be current before the list asks for rows, because
 * _makeCard reads from it.
 */
#include "features/approvals/ApprovalsScreen.h"

#include "application/Detached.h"
#include "application/ConversationOperations.h"
#include "application/WorkspaceController.h"
#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "design/MessageBar.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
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
    // A field that the card displays has to be compared here too. If one were left out, a change
    // to it alone would count as unchanged and the old card would stay on screen.
    return a.id == b.id && a.agentId == b.agentId && a.recipient == b.recipient && a.subject == b.subject
           && a.body == b.body && a.tool == b.tool && a.payload == b.payload
           && a.executionStatus == b.executionStatus && a.status == b.status;
}

bool inTab(const Approval &approval, int tab)
{
    // Tab 0 takes the pending approvals and any other tab the decided ones. For an approved one in
    // tab 1 both sides are false, so it belongs there; in tab 0 they differ and it is left out.
    return (approval.status == ApprovalStatus::pending) == (tab == 0);
}

} // namespace

ApprovalsScreen::ApprovalsScreen(const RouteMatch &, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("approvals-screen"));
    const PageOptions options = branchPage(
        QStringLiteral("approvals"), Text("You decide. Your team prepares.", "Du entscheidest. Dein Team bereitet vor."),
        columnWidth);
    QVBoxLayout *layout = PageFrame::fill(this, Text("Approvals", "Freigaben"), options)->column();
    QWidget *page = layout->parentWidget();

    // "Offen" is German in both languages.
    _segments = new Segments({QStringLiteral("Offen"), QString()}, 0, [this](int index) { setTab(index); }, page);
    _segments->setObjectName(QStringLiteral("approvals-tabs"));
    // The order of the buttons is the tab number that setTab gets: 0 for open, 1 for history, as
    // inTab expects.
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
    _list = new LazyRows(_body);
    _list->setObjectName(QStringLiteral("approvals-cards"));
    bindText(_list, Text("Approvals", "Freigaben"), TextSlot::accessibleName);
    _list->setMargins({24, 0, 24, 24});
    _list->setSpacing(cardGap);
    _body->addWidget(_list);

    auto *seeHistory = new QPushButton;
    seeHistory->setObjectName(QStringLiteral("approvals-see-history"));
    setButtonVariant(seeHistory, ButtonVariant::tonal);
    bindText(seeHistory, Text("See history", "Verlauf ansehen"));
    // Goes through setTab and not straight to the list, so the selected segment moves along with
    // the content.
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

    // Without a workspace there is nothing to listen to, and _showCards then treats the approvals
    // as an empty list.
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &ApprovalsScreen::_workspaceChanged);
    // Comes last because it picks one of the three pages of _body, which must all exist by then.
    _showCards();
}

void ApprovalsScreen::setTab(int tab)
{
    _tab = tab;
    // Needed because the tab can also be changed from the "See history" button, which the segments
    // know nothing about.
    _segments->setSelected(tab);
    _showCards();
}

QStringList ApprovalsScreen::shownIds() const
{
    QStringList ids;
    for (const Shown &shown : _shown)
        ids << shown.approval.id;
    return ids;
}

void ApprovalsScreen::_workspaceChanged(const WorkspaceChange &change)
{
    // Agents count as well, since a card names the one who asks: a renamed or removed agent
    // changes the card though the approval is the same.
    if (change.everything || change.approvals || change.agents)
        _showCards();
}

// Collects what the current tab should show, then either updates the cards in place or gives the
// list new rows. Keeping unchanged cards avoids rebuilding them each time a decision starts or an
// unrelated part of the workspace changes.
void ApprovalsScreen::_showCards()
{
    QList<Shown> shown;
    if (_app.workspace && _app.workspace->value()) {
        const Workspace &workspace = *_app.workspace->value();
        // Collected once, so finding the name for each approval does not mean going through the
        // agents again.
        QHash<QString, QString> names;
        for (const Agent &agent : workspace.agents())
            names.insert(agent.id(), agent.name());
        QSet<QString> seen;
        for (const Approval &approval : workspace.approvals()) {
            // An id that occurs twice in a tab is shown once, with its first entry. Saving marks
            // and decisions go by id, so two cards with the same one could not be told apart.
            if (!inTab(approval, _tab) || seen.contains(approval.id))
                continue;
            seen.insert(approval.id);
            const auto name = names.constFind(approval.agentId);
            // An agent that is not found gives no name instead of an empty one, and the card then
            // leaves out the line about who asks.
            shown << Shown{approval, name == names.cend() ? std::nullopt : std::optional<QString>(*name)};
        }
    }

    // The same cards: only the saving marks may have changed.
    bool same = _shownTab == _tab && shown.size() == _shown.size();
    // Entered just when tab and count match, which keeps the index within both lists. The order
    // counts too: the same approvals in another order lead to new rows.
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = sameApproval(shown[i].approval, _shown[i].approval) && shown[i].agentName == _shown[i].agentName;
    // Replaced before the list is touched, because the rows made from here on are read from it.
    _shown = std::move(shown);
    if (same) {
        // Rows not made yet have no widget and are skipped; _makeCard gives them the right mark
        // when their turn comes.
        for (int row = 0; row < _shown.size(); ++row)
            if (auto *card = qobject_cast<ApprovalCard *>(_list->rowWidget(row)))
                card->setSaving(_saving.contains(card->approval().id));
    } else {
        // Read before _shownTab is updated in the next step. A change within the tab keeps the
        // scroll position, a switch to the other tab starts at the top.
        const LazyRows::From from = _shownTab == _tab ? LazyRows::From::kept : LazyRows::From::top;
        _shownTab = _tab;
        // A first guess from the lengths of the texts; a card made corrects it.
        const QList<Shown> cards = _shown;
        _list->setRows(
            int(_shown.size()),
            [cards](int row, int width) {
                const Approval &approval = cards.at(row).approval;
                const TextStyle style = currentTheme().text.bodyMedium;
                const int line = estimatedTextHeight(style, {}, width);
                // 36 is the card's left and right margin of 18 each, 84 the label of 72 plus 12
                // spacing. A width of 600 leaves 480 for the value, and the lower bound keeps a
                // very narrow list from giving zero or less.
                const int textWidth = qMax(1, width - 36 - 84);
                // Uses the same limits as the card, so a very long text does not count for more
                // than is displayed.
                const auto text = [&](const QString &value, qsizetype limit) {
                    return estimatedTextHeight(style, {qMin(value.size(), limit), 0}, textWidth, 1000);
                };
                // 32 for the card's top and bottom margins, 40 for the badge, 10 below the header,
                // 16 for the subject row's margins, then the subject, a divider of 1 and 10 below
                // it. A subject 20 high gives 129.
                int height = 32 + 40 + 10 + 16 + text(approval.subject, approvalShownLimit) + 1 + 10;
                if (approval.isMail() && !approval.recipient.isEmpty())
                    height += 16 + text(approval.recipient, approvalShownLimit) + 1;
                // Start and end each take one line, the row margins and a divider: with a line of
                // 20 that is 2 × 37 = 74. The body is counted just for other approvals, as in the
                // card.
                if (approval.isCalendar())
                    height += 2 * (16 + line + 1);
                else if (!approval.body.isEmpty())
                    height += text(approval.body, approvalBodyShownLimit) + 10;
                // Two lines are assumed for the note, then 12 of spacing and either the buttons or
                // the lower outcome line. With a line of 20 a pending card adds 40 + 12 + 40 = 92.
                return height + 2 * line + 12 + (approval.status == ApprovalStatus::pending ? 40 : 24);
            },
            [this](int row, QWidget *parent) { return _makeCard(row, parent); }, from);
    }
    // The list is shown whenever it has a card; otherwise the tab decides which empty page
    // explains why.
    if (!_shown.isEmpty())
        _body->setCurrentWidget(_list);
    else
        _body->setCurrentWidget(_tab == 0 ? _openEmpty : _historyEmpty);
}

QWidget *ApprovalsScreen::_makeCard(int row, QWidget *parent)
{
    if (row < 0 || row >= _shown.size())
        return nullptr;
    const Shown &shown = _shown.at(row);
    // The mark is passed in at creation, so a card made while its decision is still being saved
    // starts out locked.
    auto *card = new ApprovalCard(shown.approval, shown.agentName, _saving.contains(shown.approval.id), parent);
    connect(card, &ApprovalCard::decided, this, [this](const QString &id, ApprovalStatus decision) {
        startDetached(_decide(id, decision), "deciding an approval");
    });
    return card;
}

// Takes the id by value: the signal passes a reference into the card's own approval, and that card
// may be replaced while the call is under way.
QCoro::Task<void> ApprovalsScreen::_decide(QString approvalId, ApprovalStatus decision)
{
    QPointer<ApprovalsScreen> self(this);
    // Looked up before the call, because the workspace may change while it runs. If the approval
    // is not found, this stays false and the message uses the general wording.
    bool calendar = false;
    if (_app.workspace && _app.workspace->value())
        for (const Approval &approval : _app.workspace->value()->approvals())
            if (approval.id == approvalId)
                calendar = approval.isCalendar();
    // Marks the id and updates the cards before the first suspension, so the buttons are locked by
    // the time the call is waiting.
    _saving.insert(approvalId);
    _showCards();
    std::function<QCoro::Task<bool>(WorkspaceController &)> call =
        [approvalId, decision](WorkspaceController &workspace) -> QCoro::Task<bool> {
        co_return co_await ConversationOperations::of(workspace).decideApproval(approvalId, decision);
    };
    // Three outcomes: no value means the call gave no result and no message is shown here, false
    // that the decision is stored but its execution unconfirmed, true that the action was carried
    // out.
    const std::optional<bool> carriedOut = co_await runActionFor<bool>(this, _app.workspace, std::move(call));
    // The screen may have been destroyed during the call. The mark needs no removal then, as
    // _saving went with it.
    if (!self)
        co_return;
    // The shell keeps the page while it shows another branch: only a page
    // still on screen tells how the decision went.
    if (carriedOut && isVisible())
        showMessageBar(this, approvalDecisionMessage(decision, calendar, *carriedOut));
    // Removed whatever the outcome. After a failed call the approval is still pending, and the
    // following _showCards unlocks its buttons for another try.
    _saving.remove(approvalId);
    _showCards();
}

} // namespace halvo
