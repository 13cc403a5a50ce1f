/*
 * Supplies the function that has the service rewrite a draft, and attaches it to widgets so that
 * views can find it. makePromptPreparer() binds a workspace reader and a runtime into such a
 * function, installPromptPreparer() hangs it on a host widget, and promptPreparerFor() climbs the
 * parent chain to the nearest one. Each call ends in prepare(), which checks the connection before
 * the request and the answer after it.
 */
#include "design/PromptPreparer.h"

#include "application/WorkspaceQueries.h"
#include "application/clients/PromptClient.h"
#include "l10n/Language.h"

#include <QWidget>

namespace halvo {

namespace {

// Lives on the host widget; its lifetime is the installation's.
class PreparerHolder : public QObject {
    Q_OBJECT
public:
    PreparerHolder(QWidget *host, PromptPreparer preparer) : QObject(host), preparer(std::move(preparer))
    {
        setObjectName(QStringLiteral("prompt-preparer"));
    }
    PromptPreparer preparer;
};

// The arguments are taken by value so that they live in the coroutine frame; the task can then
// outlast the preparer and the widget it was started from.
QCoro::Task<QString> prepare(std::function<std::optional<Workspace>()> readWorkspace,
                             std::shared_ptr<const AgentRuntime> runtime, QString text, QString purpose,
                             int maxLength, std::optional<QString> agentId)
{
    const std::optional<Workspace> workspace = readWorkspace && runtime ? readWorkspace() : std::nullopt;
    // A stored address that no longer parses reaches no server either.
    const std::optional<QUrl> origin =
        workspace && hasToken(*workspace) ? AgentRuntime::readableOrigin(workspace->agentServiceUrl()) : std::optional<QUrl>();
    if (!origin)
        throw AgentRuntimeException(promptPreparerOfflineText());
    const QString token = *workspace->apiToken();
    const QJsonObject answer =
        co_await PromptClient::prepare(runtime, *origin, token, text, purpose, maxLength, std::move(agentId));

    // A missing text, or one that is not a string, reads as empty.
    const QString suggestion = answer.value(QLatin1String("text")).toString();
    // The limit counts UTF-16 code units of the text as it came, because that
    // is what the field it goes into counts.
    if (!suggestion.trimmed().isEmpty() && suggestion.size() <= maxLength)
        co_return suggestion;
    // Reached for a blank answer or one over the limit. With a maxLength of 10, an answer of 11
    // units is refused whole, not cut to fit.
    throw AgentRuntimeException(promptSuggestionUnusableText());
}

} // namespace

QString promptPreparerOfflineText()
{
    return tx("Connect to your Halvo server to refine the prompt.",
              "Verbinde dich mit deinem Halvo-Server, um den Prompt aufzubereiten.");
}

QString promptSuggestionUnusableText()
{
    return tx("The suggestion could not be applied. Please try again.",
              "Der Vorschlag konnte nicht übernommen werden. Versuche es erneut.");
}

PromptPreparer makePromptPreparer(std::function<std::optional<Workspace>()> readWorkspace,
                                  std::shared_ptr<const AgentRuntime> runtime)
{
    return [readWorkspace = std::move(readWorkspace), runtime = std::move(runtime)](
               QString text, QString purpose, int maxLength, std::optional<QString> agentId) {
        return prepare(readWorkspace, runtime, std::move(text), std::move(purpose), maxLength, std::move(agentId));
    };
}

void installPromptPreparer(QWidget *host, PromptPreparer preparer)
{
    if (!host)
        return;
    // Removing the old holder first keeps one per host, and deleting null on the first install
    // does nothing. An empty preparer therefore just uninstalls.
    delete host->findChild<PreparerHolder *>(QStringLiteral("prompt-preparer"), Qt::FindDirectChildrenOnly);
    if (preparer)
        new PreparerHolder(host, std::move(preparer));
}

PromptPreparer promptPreparerFor(const QWidget *context)
{
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        // Looks only at direct children on each level, so a preparer installed on a sibling branch
        // is not picked up.
        if (auto *holder = widget->findChild<PreparerHolder *>(QStringLiteral("prompt-preparer"),
                                                               Qt::FindDirectChildrenOnly))
            return holder->preparer;
    }
    // Gives the caller a function it can call without testing for an empty one.
    return makePromptPreparer({}, nullptr);
}

} // namespace halvo

#include "PromptPreparer.moc"
