/*
 * Fetches what one run used and shows it as three token figures, a note and a button to the run's
 * tool calls. The screen builds the page frame with a loading view inside it; both the first
 * showing and a retry run _show(), which awaits load() through that view and then puts a new
 * details widget in the page's column. load() turns a missing answer into an exception, so it
 * takes the same path as a failed request. The details widget keeps its own copy of the usage;
 * after construction, only the button's visibility follows the workspace.
 */
#include "features/usage/ResponseUsageScreen.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/WorkspaceController.h"
#include "application/clients/UsageClient.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/FirstLoad.h"
#include "design/HalvoStyle.h"
#include "design/ButtonGlyph.h"
#include "design/LoadingView.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/ScrollColumn.h"
#include "design/SurfaceGroup.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/UsageViews.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The navigator is looked up from the widget at the moment of the click; where there is none, the
// click does nothing.
void pushLocation(QWidget *context, const QString &location)
{
    if (Navigator *navigator = Navigator::of(context))
        startDetached(navigator->push(location), "opening a run's executions");
}

} // namespace

// --- Details -----------------------------------------------------------------

ResponseUsageDetails::ResponseUsageDetails(const ResponseUsage &usage, const AppContext &app, QWidget *parent)
    : QWidget(parent), _usage(usage), _app(app)
{
    setObjectName(QStringLiteral("usage-details"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *heading = new ThemedLabel({}, currentTheme().text.titleLarge, this);
    bindText(heading, Text("Token usage", "Token-Verbrauch"));
    column->addWidget(heading);
    auto *explanation = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
    bindText(explanation,
             Text("These values cover the whole run behind this answer: all model calls including context and tool "
                  "results.",
                  "Diese Werte umfassen den gesamten Lauf hinter dieser Antwort: alle Modellaufrufe einschließlich "
                  "Kontext und Werkzeugergebnissen."));
    column->addWidget(explanation);

    // Copied into locals because the texts below are functions that capture them by value: they
    // can be evaluated again after the constructor's reference has gone.
    const std::optional<qint64> input = usage.inputTokens;
    const std::optional<qint64> output = usage.outputTokens;
    auto *inputValue = new UsageValue(Text("Input tokens", "Eingabe-Tokens"), Text([input] { return usageTokens(input); }));
    inputValue->setObjectName(QStringLiteral("usage-input"));
    auto *outputValue =
        new UsageValue(Text("Output tokens", "Ausgabe-Tokens"), Text([output] { return usageTokens(output); }));
    outputValue->setObjectName(QStringLiteral("usage-output"));
    // A total exists only when both figures do: 1200 in and 300 out give 1500, while 1200 in and
    // no output figure give no total rather than a misleading 1200. A reported 0 counts as a
    // figure, since the test is for presence, not for value.
    const std::optional<qint64> total = input && output ? std::optional<qint64>(*input + *output) : std::nullopt;
    auto *totalValue = new UsageValue(Text("Total tokens", "Tokens insgesamt"), Text([total] { return usageTokens(total); }));
    totalValue->setObjectName(QStringLiteral("usage-total"));
    column->addWidget(new SurfaceGroup({inputValue, outputValue, totalValue}, this));

    auto *note = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    note->setObjectName(QStringLiteral("usage-settled-note"));
    bindText(note, usage.settled
                       ? Text("Input and output tokens count towards your monthly plan usage.",
                              "Eingabe- und Ausgabe-Tokens zählen zu deinem monatlichen Paketverbrauch.")
                       : Text("The token usage for this run is not complete yet. Refresh the view later.",
                              "Der Token-Verbrauch für diesen Lauf liegt noch nicht vollständig vor. Aktualisiere die "
                              "Ansicht später."));
    column->addWidget(note);

    auto *toolCalls = new QPushButton(this);
    toolCalls->setObjectName(QStringLiteral("usage-tool-calls"));
    setButtonVariant(toolCalls, ButtonVariant::text);
    setButtonGlyph(toolCalls, QStringLiteral("terminal"), 18, ColorRole::primary);
    const qint64 calls = usage.toolCalls;
    // The number is formatted inside the function, so each evaluation of the label builds both the
    // count and its wording anew.
    const Text label([calls] {
        const QString count = formatNumber(calls);
        return tx(QStringLiteral("See ") + count + QStringLiteral(" tool calls"),
                  count + QStringLiteral(" Tool-Aufrufe ansehen"));
    });
    bindText(toolCalls, label);
    bindText(toolCalls, label, TextSlot::accessibleName);
    const QString location = executionsLocation(usage.agentId, usage.runId);
    connect(toolCalls, &QPushButton::clicked, this, [this, location] { pushLocation(this, location); });
    column->addWidget(toolCalls, 0, Qt::AlignLeft);
    // Must be set before _showToolCalls() first runs: the member has no initial value and is used
    // there without a check.
    _toolCalls = toolCalls;
    column->addStretch(1);

    // The signal connected below reports only later changes, so the starting visibility is set
    // here.
    _showToolCalls();
    // The way to the tool calls follows the run's agent.
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, [this](const WorkspaceChange &change) {
            // The button depends on which agents the workspace holds, so other kinds of change are
            // passed over.
            if (change.everything || change.agents || change.account)
                _showToolCalls();
        });
}

void ResponseUsageDetails::_showToolCalls()
{
    // Each lookup may come up empty: no controller, no workspace loaded, or no agent with the
    // run's id. Any of these leaves `agent` empty and hides the button, as does an agent of type
    // chat.
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const std::optional<Agent> agent = workspace ? workspace->agent(_usage.agentId) : std::nullopt;
    _toolCalls->setVisible(agent && agent->agentType() != AgentType::chat);
}

// --- Page --------------------------------------------------------------------

ResponseUsageScreen::ResponseUsageScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : ResponseUsageScreen(match.parameter(QStringLiteral("id")), app, parent)
{
}

// The frame comes first, because its scroll area becomes the loading view's content before that
// view becomes the page's body. Details added to the column later therefore appear inside the
// loading view.
ResponseUsageScreen::ResponseUsageScreen(const QString &runId, const AppContext &app, QWidget *parent)
    : QWidget(parent), _id(runId), _app(app)
{
    setObjectName(QStringLiteral("usage-screen"));
    PageOptions options;
    options.keys = QStringLiteral("usage");
    options.margins = {24, 16, 24, 32};
    _page = PageFrame::fill(this, Text("Usage of this answer", "Verbrauch dieser Antwort"), options);
    _loading = new LoadingView(Text("Usage not reachable", "Verbrauch nicht erreichbar"),
                               Text("Check the server connection and try again.",
                                    "Prüfe die Serververbindung und versuche es erneut."),
                               QStringLiteral("usage"));
    _loading->setContent(_page->scroll());
    _page->setBody(_loading);
    connect(_loading, &LoadingView::retryRequested, this, [this] { startDetached(_show(), "loading a run's usage"); });
    loadWhenFirstShown(this, [this] { return _show(); }, "loading a run's usage");
}

QCoro::Task<ResponseUsage> ResponseUsageScreen::load()
{
    // The reader is a local of the coroutine and so lasts across the await. After the await only
    // the local result is used, no member of the screen.
    const ServiceReader reader(_app.workspace, _app.service);
    // The run id is the page's own path segment, whatever it holds.
    std::optional<ResponseUsage> usage = co_await UsageClient(reader).ofRun(_id);
    // None: the answer is for an account or service that is no longer the workspace's.
    if (!usage)
        throw AgentRuntimeException();
    co_return std::move(*usage);
}

QCoro::Task<void> ResponseUsageScreen::_show()
{
    // The screen can be destroyed while the request runs. The guard is then null, and it is tested
    // before any member is touched.
    QPointer<ResponseUsageScreen> self(this);
    const std::optional<ResponseUsage> usage = co_await _loading->load(load());
    if (!self || !usage)
        co_return;
    // On the first load this deletes null, which does nothing. After a later load the old details
    // leave the column before the new ones enter, so two sets never stand below each other; a load
    // without a result returns above and leaves _details as it was.
    delete _details;
    _details = new ResponseUsageDetails(*usage, _app);
    _page->column()->addWidget(_details);
}

} // namespace halvo
