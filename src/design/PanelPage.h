#pragma once
#include "design/TextBinding.h"
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace halvo {

// The registered agent view `panel` (see panels::), shown and owned by
// `parent`; a stand-in that says the view is not available yet when nothing
// is registered under the name.
QWidget *panelViewOrUnavailable(const AppContext &app, const QString &panel, const PanelArguments &arguments,
                                QWidget *parent);

// Pushes a plain page over the window (not a router location): a page frame
// with `title`, a back control and the agent view `panel` as its body. `keys`
// names the page's parts (its top bar, back control). Completes when the page
// has closed.
QCoro::Task<void> showPanelPage(QWidget *context, AppContext app, QString panel, Text title, PanelArguments arguments,
                                QString keys);

} // namespace halvo
