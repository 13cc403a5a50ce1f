#include "design/PanelPage.h"

#include "application/WorkspaceController.h"

#include "design/EmptyState.h"
#include "design/Overlay.h"
#include "design/PageFrame.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"

#include <utility>

namespace halvo {

namespace {

// The stand-in for a view that is not there yet. It offers no way anywhere:
// the chat stays where it is, and the sheet or page closes as it always does.
QWidget *unavailable(QWidget *parent)
{
    auto *state = new EmptyState({"Not available yet", "Noch nicht verfügbar"},
                                 {"This view is still being built.", "Diese Ansicht entsteht gerade."},
                                 AvatarKind::nova, nullptr, parent);
    state->setObjectName(QStringLiteral("panel-unavailable"));
    return state;
}

// A page over the whole window with a back control, a title and the view.
class FullPage : public Overlay {
public:
    FullPage(QWidget *context, const Text &title, const QString &keys, const AppContext &app, const QString &panel,
             const PanelArguments &arguments)
        : Overlay(context)
    {
        setObjectName(keys + QStringLiteral("-page"));
        PageOptions options;
        options.keys = keys;
        options.onBack = [this] { finish(); };
        _page = new PageFrame(title, std::move(options), this);
        _page->setBody(panelViewOrUnavailable(app, panel, arguments, _page));
        // A title may name the agent: it is read again when an agent changes.
        if (app.workspace && _page->topBar())
            connect(app.workspace.data(), &WorkspaceController::changed, this,
                    [this, title](const WorkspaceChange &change) {
                        if (change.everything || change.agents)
                            bindText(_page->topBar()->titleLabel(), title);
                    });
    }
    void open() { present(); }

protected:
    QWidget *panel() const override { return _page; }
    void layoutPanel() override { _page->setGeometry(rect()); }

private:
    PageFrame *_page;
};

} // namespace

QWidget *panelViewOrUnavailable(const AppContext &app, const QString &panel, const PanelArguments &arguments,
                                QWidget *parent)
{
    if (app.panels)
        if (QWidget *view = app.panels->build(panel, arguments, app)) {
            // A new parent hides a widget until it is shown again.
            view->setParent(parent);
            view->show();
            return view;
        }
    return unavailable(parent);
}

QCoro::Task<void> showPanelPage(QWidget *context, AppContext app, QString panel, Text title, PanelArguments arguments,
                                QString keys)
{
    auto *page = new FullPage(context, title, keys, app, panel, arguments);
    page->open();
    co_await page->result();
}

} // namespace halvo
