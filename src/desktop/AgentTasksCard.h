#pragma once
#include "desktop/SettingsCard.h"
#include "navigation/AppContext.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QTime>

#include <functional>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace halvo {

class BusyButton;
class LazyRows;

// An agent's recurring tasks as the service lists them: the objects under
// "schedules" whose "enabled" is not false, in the service's order. None when
// "schedules" is no list.
std::optional<QList<QJsonObject>> readActiveSchedules(const QJsonObject &answer);
// How often a schedule runs, from its "everyMinutes".
QString scheduleRhythm(const QJsonValue &everyMinutes);
// "next run …" in local time, or empty when "nextRunAt" is no readable time.
QString scheduleNextRun(const QJsonValue &nextRunAt);

// The settings panel's card of the agent's recurring tasks: the list, each
// with "End", and the form that creates one. After a change the panel reads
// the list again (`reload`).
class AgentTasksCard : public SettingsCard {
    Q_OBJECT
public:
    static constexpr int planLimit = 1500;
    static constexpr int planMinimum = 8;

    AgentTasksCard(const AppContext &app, QString agentId, AgentTexts &texts,
                   std::function<QCoro::Task<void>()> reload, QWidget *parent = nullptr);

    void setSchedules(const QList<QJsonObject> &schedules);
    QString planTime() const { return _planTime.toString(QStringLiteral("HH:mm")); }

    QCoro::Task<void> addPlan();
    QCoro::Task<void> stopPlan(QJsonObject schedule);
    QCoro::Task<void> chooseTime();

private:
    void _refreshForm();
    QWidget *_makeTile(int index, QWidget *parent);

    AppContext _app;
    QString _agentId;
    std::function<QCoro::Task<void>()> _reload;
    QTime _planTime{19, 0};
    bool _adding = false;
    ThemedLabel *_empty;
    QList<QJsonObject> _schedules;
    LazyRows *_rows;
    QPlainTextEdit *_plan;
    QComboBox *_repeat;
    QPushButton *_time;
    BusyButton *_add;
};

} // namespace halvo
