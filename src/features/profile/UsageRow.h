#pragma once
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

namespace halvo {

class TokenUsagePanel;

// The account's token usage on the profile: read from the service when the
// row starts, again when the service address, the token or the number of
// messages changes (a sent or deleted message changes the reading), and on
// the panel's refresh button. Only the newest request is shown: an older
// answer that arrives late is dropped.
class UsageRow : public QWidget {
    Q_OBJECT
public:
    UsageRow(const AppContext &app, QWidget *parent = nullptr);

    TokenUsagePanel *panel() const { return _panel; }
    // Reads the usage again when what it depends on differs from the last read.
    void follow(const QString &serviceUrl, const QString &token, qsizetype messageCount);
    void reload();

private:
    QCoro::Task<void> _load(quint64 generation);

    AppContext _app;
    TokenUsagePanel *_panel;
    QString _serviceUrl;
    QString _token;
    qsizetype _messageCount = -1;
    quint64 _generation = 0;
};

} // namespace halvo
