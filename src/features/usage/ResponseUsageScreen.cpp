#include "features/usage/ResponseUsageScreen.h"

#include "application/Detached.h"
#include "application/WorkspaceController.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/Navigation.h"
#include "design/ProgressRing.h"
#include "design/SurfaceGroup.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/usage/UsageViews.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The run id is the page's own path segment: whatever it holds goes into one
// encoded segment; "." and ".." would name another path and are refused.
QUrl usageUrl(const QUrl &origin, const QString &runId)
{
    if (runId.isEmpty() || runId == QLatin1String(".") || runId == QLatin1String(".."))
        throw AgentRuntimeException();
    QUrl url = origin;
    url.setPath(QStringLiteral("/v1/runs/") + QString::fromLatin1(QUrl::toPercentEncoding(runId))
                    + QStringLiteral("/usage"),
                QUrl::TolerantMode);
    return url;
}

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

    const std::optional<qint64> input = usage.inputTokens;
    const std::optional<qint64> output = usage.outputTokens;
    auto *inputValue = new UsageValue(Text("Input tokens", "Eingabe-Tokens"), Text([input] { return usageTokens(input); }));
    inputValue->setObjectName(QStringLiteral("usage-input"));
    auto *outputValue =
        new UsageValue(Text("Output tokens", "Ausgabe-Tokens"), Text([output] { return usageTokens(output); }));
    outputValue->setObjectName(QStringLiteral("usage-output"));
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
    toolCalls->setIcon(icon(QStringLiteral("terminal"), 18, themeColor(ColorRole::primary)));
    const qint64 calls = usage.toolCalls;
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
    _toolCalls = toolCalls;
    column->addStretch(1);

    _showToolCalls();
    // The way to the tool calls follows the run's agent.
    if (_app.workspace)
        connect(_app.workspace.data(), &WorkspaceController::changed, this, [this](const WorkspaceChange &change) {
            if (change.everything || change.agents || change.account)
                _showToolCalls();
        });
}

void ResponseUsageDetails::_showToolCalls()
{
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const std::optional<Agent> agent = workspace ? workspace->agent(_usage.agentId) : std::nullopt;
    _toolCalls->setVisible(agent && agent->agentType() != AgentType::chat);
}

// --- Page --------------------------------------------------------------------

ResponseUsageScreen::ResponseUsageScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : ResponseUsageScreen(match.parameter(QStringLiteral("id")), app, parent)
{
}

ResponseUsageScreen::ResponseUsageScreen(const QString &runId, const AppContext &app, QWidget *parent)
    : QWidget(parent), _id(runId), _app(app)
{
    setObjectName(QStringLiteral("usage-screen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    auto *back = new GlyphButton(QString::fromLatin1(icons::arrowBack), ColorRole::onSurface, bar);
    back->setObjectName(QStringLiteral("usage-back"));
    bindText(back, Text("Back", "Zurück"), TextSlot::toolTip);
    bindText(back, Text("Back", "Zurück"), TextSlot::accessibleName);
    connect(back, &QAbstractButton::clicked, this, [this] { backOrChats(this); });
    row->addWidget(back);
    auto *title = new ThemedLabel({}, currentTheme().components.appBarTitle, bar);
    title->setObjectName(QStringLiteral("usage-title"));
    title->setSingleLine(true);
    bindText(title, Text("Usage of this answer", "Verbrauch dieser Antwort"));
    row->addWidget(title, 1, Qt::AlignVCenter);
    page->addWidget(bar);

    auto *body = new QWidget(this);
    _stack = new QStackedLayout(body);
    page->addWidget(body, 1);

    _loading = new QWidget(body);
    auto *centre = new QVBoxLayout(_loading);
    auto *ring = new ProgressRing(32, ColorRole::primary, _loading);
    ring->setObjectName(QStringLiteral("usage-loading"));
    centre->addWidget(ring, 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    // A centred column at most 600 wide that scrolls.
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 16, 24, 32);
    _detailsHolder = new QWidget(canvas);
    _detailsHolder->setMaximumWidth(600);
    _detailsHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *holder = new QVBoxLayout(_detailsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    centring->addWidget(_detailsHolder, 1000);
    centring->addStretch(1);
    scroll->setWidget(canvas);
    _stack->addWidget(scroll);

    auto *retry = new QPushButton(body);
    retry->setObjectName(QStringLiteral("usage-retry"));
    setButtonVariant(retry, ButtonVariant::filled);
    bindText(retry, Text("Try again", "Erneut versuchen"));
    bindText(retry, Text("Try again", "Erneut versuchen"), TextSlot::accessibleName);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (isVisible())
            startDetached(_show(), "loading a run's usage");
    });
    _failure = new EmptyState(Text("Usage not reachable", "Verbrauch nicht erreichbar"),
                              Text("Check the server connection and try again.",
                                   "Prüfe die Serververbindung und versuche es erneut."),
                              AvatarKind::nova, retry, body);
    _failure->setObjectName(QStringLiteral("usage-failure"));
    _stack->addWidget(_failure);

    startDetached(_show(), "loading a run's usage");
}

QCoro::Task<ResponseUsage> ResponseUsageScreen::load()
{
    QPointer<WorkspaceController> controller = _app.workspace;
    const std::optional<Workspace> workspace = controller ? controller->value() : std::nullopt;
    if (!workspace)
        throw AgentRuntimeException();
    const std::optional<QString> address = workspace->agentServiceUrl();
    const std::optional<QString> token = workspace->apiToken();
    const std::optional<QUrl> origin = AgentRuntime::readableOrigin(address);
    if (!origin || !token || token->isEmpty())
        throw AgentRuntimeException();
    const QUrl url = usageUrl(*origin, _id);
    const std::shared_ptr<const AgentRuntime> service = _app.service;
    const AgentRuntime &runtime = *service;
    const QString bearer = *token;
    const QJsonObject answer = co_await runtime.getJson(url, bearer);
    // An answer for an account or service that is no longer the workspace's is dropped.
    const std::optional<Workspace> now = controller ? controller->value() : std::nullopt;
    if (!now || now->apiToken() != token || now->agentServiceUrl() != address)
        throw AgentRuntimeException();
    co_return ResponseUsage::fromJson(answer);
}

QCoro::Task<void> ResponseUsageScreen::_show()
{
    QPointer<ResponseUsageScreen> self(this);
    const int serial = ++_serial;
    _stack->setCurrentWidget(_loading);
    std::optional<ResponseUsage> usage;
    try {
        usage = co_await load();
    } catch (...) {
        // Every failure reads the same; the service's words are not shown.
    }
    if (!self || serial != _serial)
        co_return;
    if (!usage) {
        _stack->setCurrentWidget(_failure);
        co_return;
    }
    delete _details;
    _details = new ResponseUsageDetails(*usage, _app, _detailsHolder);
    _detailsHolder->layout()->addWidget(_details);
    _stack->setCurrentIndex(1);
}

} // namespace halvo
