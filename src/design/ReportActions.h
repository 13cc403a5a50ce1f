#pragma once
#include "domain/ResearchReport.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

namespace halvo {

// Opens and saves the research reports of one agent's chat for the chat page.
// A report is busy from the press until its action ends (for an open report,
// until its viewer has closed); a second press meanwhile does nothing. Each
// action runs only while the page is shown and the workspace it started with
// (service address, token, the agent as a non-chat agent) is still the same.
class ReportActions : public QObject {
    Q_OBJECT
public:
    ReportActions(QWidget *page, const AppContext &app, QString agentId);

    bool isBusy(const QString &path) const { return _busy.contains(path); }
    // Opens (open = true) or saves the report at `path` of one of the agent's
    // replies; nothing when no reply of the agent has that report.
    void request(const QString &path, bool open);
    QCoro::Task<void> run(ResearchReport report, bool open);

    // Where saved reports go: the user's documents folder when not set.
    void setDocumentsFolder(std::function<QString()> folder) { _documentsFolder = std::move(folder); }

signals:
    void busyChanged(const QString &path, bool busy);

private:
    bool _shown() const;
    void _setBusy(const QString &path, bool busy);

    QPointer<QWidget> _page;
    AppContext _app;
    QString _agentId;
    QSet<QString> _busy;
    std::function<QString()> _documentsFolder;
};

} // namespace halvo
