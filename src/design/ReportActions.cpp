/*
 * Turns a press on a report into one detached coroutine that either shows the PDF or saves it. The
 * request finds the report among the agent's messages; the coroutine marks its path busy, fetches
 * or downloads the file and clears the mark at the end, also after an exception. Page and action
 * object may be destroyed while it waits, so the members are used again only after a check that
 * the object still exists.
 */
#include "design/ReportActions.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "design/MessageBar.h"
#include "design/ShowResearchReport.h"
#include "design/WorkspaceDownloads.h"
#include "l10n/Language.h"

namespace halvo {

ReportActions::ReportActions(QWidget *page, const AppContext &app, QString agentId)
    : QObject(page), _page(page), _app(app), _agentId(std::move(agentId))
{
    setObjectName(QStringLiteral("report-actions"));
}

void ReportActions::request(const QString &path, bool open)
{
    // Before a workspace has a value there are no messages to search, so the press is dropped.
    if (!_app.workspace || !_app.workspace->value())
        return;
    // The first message with this path wins. Its report is passed by value, so the coroutine holds
    // a copy and does not depend on the message list staying unchanged.
    for (const Message &message : _app.workspace->value()->messages().ofAgent(_agentId)) {
        const std::optional<ResearchReport> &report = message.researchReport();
        if (report && report->path == path) {
            startDetached(run(*report, open), "opening or saving a research report");
            return;
        }
    }
}

bool ReportActions::_shown() const
{
    // The guarded pointer reads as null once the page is destroyed, which counts as not shown.
    return _page && _page->isVisible();
}

void ReportActions::_setBusy(const QString &path, bool busy)
{
    // The set changes before the signal goes out, so a slot that asks isBusy() already gets the
    // new answer.
    if (busy)
        _busy.insert(path);
    else
        _busy.remove(path);
    emit busyChanged(path, busy);
}

QCoro::Task<void> ReportActions::run(ResearchReport report, bool open)
{
    if (_busy.contains(report.path) || !_app.workspace || !_app.workspace->value())
        co_return;
    // Guards and copies live in the coroutine's own frame and stay usable after a wait, even when
    // this object does not.
    QPointer<ReportActions> self(this);
    QPointer<WorkspaceController> controller = _app.workspace;
    const QString agentId = _agentId;
    const WorkspaceFileAccount account = workspaceFileAccount(_page, controller);
    const std::optional<QString> address = account.address;
    const std::optional<QString> token = account.token;
    // A report belongs to an agent that still exists and can still research.
    std::function<bool()> isCurrent = [self, controller, agentId, wanted = account.stillWanted] {
        if (!self || !wanted())
            return false;
        const std::optional<Agent> agent = controller->value()->agent(agentId);
        return agent && agent->agentType() != AgentType::chat;
    };
    const QString path = report.path;
    _setBusy(path, true);
    // Only noted in the catch block; the message must wait until the check below has shown that
    // this object still exists.
    bool failed = false;
    try {
        if (open) {
            const std::shared_ptr<const AgentRuntime> runtime = _app.service;
            QByteArray bytes = co_await fetchWorkspaceFile(agentId, address, path, token, *runtime);
            if (self && isCurrent()) {
                const QString title = report.title.value_or(path);
                co_await showResearchReport(_page, std::move(bytes), isCurrent, title);
            }
        } else {
            WorkspaceDownloadOptions options;
            options.documentsFolder = _documentsFolder;
            const QString saved = co_await downloadWorkspaceFile(agentId, address, isCurrent, path, token, *_app.service, options);
            if (self && self->_shown())
                showMessageBar(_page, tx(QStringLiteral("“") + saved + QStringLiteral("” was saved under Halvo."),
                                         QStringLiteral("„") + saved + QStringLiteral("“ wurde unter Halvo gespeichert.")));
        }
    } catch (...) {
        failed = true;
    }
    // When the object is gone, its busy set went with it, so there is nothing left to clear.
    if (!self)
        co_return;
    if (failed && _shown())
        showMessageBar(_page, open ? tx("The PDF could not be opened.", "Das PDF konnte nicht geöffnet werden.")
                                   : tx("The PDF could not be downloaded.",
                                        "Das PDF konnte nicht heruntergeladen werden."));
    _setBusy(path, false);
}

} // namespace halvo
