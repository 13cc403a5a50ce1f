#include "design/OpenWorkspaceFile.h"

#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/WorkspaceFileClient.h"
#include "application/rules/WorkspaceRules.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/ShowResearchReport.h"
#include "design/WorkspaceDownloads.h"
#include "design/WorkspacePreviews.h"

#include <QPointer>
#include <QWidget>

namespace halvo {

QCoro::Task<void> openWorkspaceFile(QWidget *context, AppContext app, QString agentId, std::function<void()> download,
                                    QString path)
{
    QPointer<QWidget> page(context);
    // Whatever arrives for a page that went, or for another account or
    // service, is not shown.
    const WorkspaceFileAccount account = workspaceFileAccount(context, app.workspace);
    const std::function<bool()> isCurrent = account.stillWanted;
    const QString name = workspaceFileName(path);
    const std::shared_ptr<const AgentRuntime> service = app.service;

    if (isPdfPath(path) || isImagePath(path)) {
        // The bytes are fetched with the token of the account that asked: once
        // the workspace moved on, whatever became of the fetch, failure
        // included, belongs to no one.
        std::optional<QByteArray> fetched;
        std::exception_ptr failure;
        try {
            fetched = co_await fetchWorkspaceFile(agentId, account.address, path, account.token, *service);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCurrent())
            co_return;
        if (failure)
            std::rethrow_exception(failure);
        QByteArray bytes = std::move(*fetched);
        if (isPdfPath(path)) {
            co_await showResearchReport(page, std::move(bytes), isCurrent, name);
            co_return;
        }
        QPointer<WorkspaceImagePreview> preview = new WorkspaceImagePreview(page, name, bytes, download);
        preview->open();
        co_await preview->result();
        co_return;
    }
    if (!account.address || !account.token)
        throw AgentRuntimeException();
    const ServiceReader reader(app.workspace, service);
    const std::optional<QJsonObject> answer = co_await WorkspaceFileClient(reader).content(agentId, path);
    if (!answer || !isCurrent())
        co_return;
    QPointer<WorkspaceFilePreview> preview = new WorkspaceFilePreview(page, *answer, download);
    preview->open();
    co_await preview->result();
}

} // namespace halvo
