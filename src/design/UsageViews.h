#pragma once
#include "design/TextBinding.h"
#include "domain/ResponseUsage.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace halvo {

class ThemedLabel;

// "—" for a figure the service did not give, else the number with the
// current language's grouping.
QString usageTokens(std::optional<qint64> tokens);

// Where a run's tool calls are listed: the agent's workspace on its
// executions tab for that run.
QString executionsLocation(const QString &agentId, const QString &runId);

// A plain text button at least 48 × 48 in the small body text, left-aligned:
// shows `label`, announces `description`.
class UsageLink : public QAbstractButton {
    Q_OBJECT
public:
    UsageLink(Text label, Text description, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _hover = false;
};

// A full-width block: `label` in small text, below it `value` in larger text
// that can be selected and copied.
class UsageValue : public QWidget {
    Q_OBJECT
public:
    UsageValue(Text label, Text value, QWidget *parent = nullptr);
    QString value() const;

private:
    QLabel *_value;
};

// The link under a finished reply: the number of tool calls of its run, which
// opens the run's executions. Nothing without a usage or when the reply's
// agent is a chat agent (`showToolCalls` false); the count shows also when 0.
class ResponseUsageSummary : public QWidget {
    Q_OBJECT
public:
    ResponseUsageSummary(std::optional<ResponseUsage> usage, bool showToolCalls, QWidget *parent = nullptr);
    // The link, or null when the summary shows nothing.
    UsageLink *link() const { return _link; }

private:
    UsageLink *_link = nullptr;
};

} // namespace halvo
