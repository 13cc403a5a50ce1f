#pragma once
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace halvo {

// Opens the file at `path` of the agent's workspace over the window of
// `context`, in the view that suits it: a PDF in the PDF viewer, a picture in
// a zoomable preview, anything else in a preview of the service's content
// answer, whose download buttons run `download`. Completes when that view has
// closed, or at once when none opened because the page went away or the
// account or service changed meanwhile. Every failure (no account, the
// service, a PDF that cannot be shown) is passed on; the caller says it in
// its own words.
QCoro::Task<void> openWorkspaceFile(QWidget *context, AppContext app, QString agentId, std::function<void()> download,
                                    QString path);

} // namespace halvo
