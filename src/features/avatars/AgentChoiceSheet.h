#pragma once
#include "domain/Agent.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <optional>

namespace halvo {

class LazyRows;

// "For which agent?": a sheet with one row per agent (face, name, role). A tap
// closes it with that agent's id; dismissing it chooses none.
class AgentChoiceSheet : public QWidget {
    Q_OBJECT
public:
    // `working` tells which agents blink.
    AgentChoiceSheet(const QList<Agent> &agents, const QSet<QString> &working, QWidget *parent = nullptr);

    static QCoro::Task<std::optional<QString>> choose(QWidget *context, QList<Agent> agents, QSet<QString> working);

    QSize sizeHint() const override;

signals:
    void chosen(const QString &agentId);

private:
    QList<Agent> _agents;
    QSet<QString> _working;
    LazyRows *_rows = nullptr;
};

} // namespace halvo
