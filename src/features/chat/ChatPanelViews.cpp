#include "features/chat/ChatPanelViews.h"

#include "design/BottomSheet.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/Overlay.h"
#include "design/PageFrame.h"
#include "design/TextBinding.h"
#include "l10n/Language.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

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

// The registered view of `panel`, or the stand-in when there is none.
QWidget *viewOrUnavailable(const AppContext &app, const QString &panel, const PanelArguments &arguments,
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

// A page over the whole window with a back control, a title and the view.
class FullPage : public Overlay {
public:
    FullPage(QWidget *context, const Text &title, const AppContext &app, const PanelArguments &arguments)
        : Overlay(context)
    {
        setObjectName(QStringLiteral("agent-settings-page"));
        PageOptions options;
        options.keys = QStringLiteral("agent-settings");
        options.onBack = [this] { finish(); };
        _page = new PageFrame(title, std::move(options), this);
        _page->setBody(viewOrUnavailable(app, QString::fromLatin1(panels::settings), arguments, _page));
    }
    void open() { present(); }

protected:
    QWidget *panel() const override { return _page; }
    void layoutPanel() override { _page->setGeometry(rect()); }

private:
    PageFrame *_page;
};

} // namespace

QWidget *makePanelView(const AppContext &app, const QString &panel, const PanelArguments &arguments, QWidget *parent)
{
    // The panel names its place by the view's key; the view inside keeps its own name.
    auto *place = new QWidget(parent);
    auto *column = new QVBoxLayout(place);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(viewOrUnavailable(app, panel, arguments, place));
    return place;
}

QCoro::Task<void> showMemorySheet(QWidget *context, AppContext app, PanelArguments arguments)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    auto *close = GlyphButton::make(content, QStringLiteral("close"), QStringLiteral("close-memory-sheet"),
                                       Text("Close", "Schließen"));
    column->addWidget(close, 0, Qt::AlignRight);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("memory-sheet"));
    column->addWidget(viewOrUnavailable(app, QString::fromLatin1(panels::memory), arguments, content), 1);
    QObject::connect(close, &QAbstractButton::clicked, sheet, [sheet] { sheet->finish(); });
    co_await sheet->result();
}

QCoro::Task<void> showCredentialsSheet(QWidget *context, QString serviceAddress, QString token, QString agentId)
{
    // The credentials sheet lists and connects with these when it comes.
    Q_UNUSED(serviceAddress)
    Q_UNUSED(token)
    Q_UNUSED(agentId)
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("credentials-sheet"));
    column->addWidget(unavailable(content), 1);
    co_await sheet->result();
}

QCoro::Task<void> showAgentSettingsPage(QWidget *context, AppContext app, PanelArguments arguments)
{
    const Text title =
        arguments.tab == QLatin1String("Google") ? Text("Google", "Google") : Text("Abilities", "Fähigkeiten");
    auto *page = new FullPage(context, title, app, arguments);
    page->open();
    co_await page->result();
}

} // namespace halvo
