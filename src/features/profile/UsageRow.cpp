/*
 * Reads the account's usage from the service and hands the answer to a TokenUsagePanel. follow()
 * and the refresh button both lead to reload(), which shows the loading state at once and starts a
 * detached _load(). A generation number, raised for each request, decides whether an answer may
 * still be shown.
 */
#include "features/profile/UsageRow.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/clients/UsageClient.h"
#include "features/profile/TokenUsagePanel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace halvo {

UsageRow::UsageRow(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("profile-usage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _panel = new TokenUsagePanel(Text("Token usage", "Token-Verbrauch"), false, *_app.clock, this);
    column->addWidget(_panel);
    connect(_panel, &TokenUsagePanel::refreshRequested, this, &UsageRow::reload);
}

void UsageRow::follow(const QString &serviceUrl, const QString &token, qsizetype messageCount)
{
    // _messageCount starts at -1, so the first call with a real count loads, even for 0 messages.
    if (serviceUrl == _serviceUrl && token == _token && messageCount == _messageCount)
        return;
    _serviceUrl = serviceUrl;
    _token = token;
    _messageCount = messageCount;
    reload();
}

void UsageRow::reload()
{
    _panel->setUsage(std::nullopt, true, false);
    startDetached(_load(++_generation), "reading the token usage");
}

QCoro::Task<void> UsageRow::_load(quint64 generation)
{
    // The detached task can outlive the row, so self is tested before a member is read after the
    // co_await.
    QPointer<UsageRow> self(this);
    const ServiceReader reader(_app.workspace, _app.service);
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        answer = co_await UsageClient(reader).tokens();
        failed = !answer;
    } catch (const std::exception &) {
        failed = true;
    }
    // A newer request took over meanwhile: only its answer counts.
    if (!self || generation != _generation)
        co_return;
    _panel->setUsage(failed ? std::nullopt : answer, false, failed);
}

} // namespace halvo
