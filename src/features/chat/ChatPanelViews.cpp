/*
 * Places panel views, looked up by name through panelViewOrUnavailable(), into a plain container,
 * a bottom sheet or a full page. The three show functions are coroutines: they open their surface,
 * then wait, so a caller that awaits them continues after it has closed.
 */
#include "features/chat/ChatPanelViews.h"

#include "design/BottomSheet.h"
#include "design/GlyphButton.h"
#include "design/PanelPage.h"
#include "design/TextBinding.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace halvo {

QWidget *makePanelView(const AppContext &app, const QString &panel, const PanelArguments &arguments, QWidget *parent)
{
    // The panel names its place by the view's key; the view inside keeps its own name.
    auto *place = new QWidget(parent);
    auto *column = new QVBoxLayout(place);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panelViewOrUnavailable(app, panel, arguments, place));
    return place;
}

// The context and arguments are taken by value so that the coroutine owns its copies while it is
// suspended, whatever happens to the caller's objects.
QCoro::Task<void> showMemorySheet(QWidget *context, AppContext app, PanelArguments arguments)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    auto *close = GlyphButton::make(content, QStringLiteral("close"), QStringLiteral("close-memory-sheet"),
                                       Text("Close", "Schließen"));
    column->addWidget(close, 0, Qt::AlignRight);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("memory-sheet"));
    // The stretch factor gives the view the height left under the close button.
    column->addWidget(panelViewOrUnavailable(app, QString::fromLatin1(panels::memory), arguments, content), 1);
    // finish() ends the sheet and thereby the wait below, so the button closes it by the same path
    // that completes this task.
    QObject::connect(close, &QAbstractButton::clicked, sheet, [sheet] { sheet->finish(); });
    co_await sheet->result();
}

QCoro::Task<void> showCredentialsSheet(QWidget *context, AppContext app, PanelArguments arguments)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    BottomSheet *sheet = BottomSheet::open(context, content, QStringLiteral("credentials-sheet"));
    column->addWidget(panelViewOrUnavailable(app, QString::fromLatin1(panels::credentials), arguments, content), 1);
    co_await sheet->result();
}

QCoro::Task<void> showAgentSettingsPage(QWidget *context, AppContext app, PanelArguments arguments)
{
    // The match is exact and case-sensitive; an empty or different tab leads to the abilities
    // panel. Title and panel are both chosen from this flag before arguments is moved into the
    // page call.
    const bool google = arguments.tab == QLatin1String("Google");
    const Text title = google ? Text("Google", "Google") : Text("Abilities", "Fähigkeiten");
    const QString panel = QString::fromLatin1(google ? panels::google : panels::abilities);
    co_await showPanelPage(context, std::move(app), panel, title, std::move(arguments),
                           QStringLiteral("agent-settings"));
}

} // namespace halvo
