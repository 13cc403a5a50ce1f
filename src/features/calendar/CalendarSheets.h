#pragma once
#include "domain/Agent.h"

#include <QCoroTask>
#include <QDate>
#include <QTime>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace halvo {

class Segments;
class ThemedLabel;

// The minutes before an event at which its reminder rings, as offered.
struct ReminderChoice {
    std::optional<int> minutes; // none: no reminder
    QString label;              // in the current language
};
QList<ReminderChoice> reminderChoices();

// The form of a new event. It sends nothing: saving hands the page a map with
// "agent", "summary" (trimmed), "start" and "end" (both on the chosen day),
// "repeat" and "remind" (invalid values for once and for no reminder).
class EventSheet : public QWidget {
    Q_OBJECT
public:
    // Starts on `day` at the next full hour after `now`, 22:00 at the latest,
    // for an hour.
    EventSheet(QDate day, QList<Agent> agents, QString preselected, QTime now, QWidget *parent = nullptr);

    QVariantMap result() const;
    bool canSave() const;
    QDate date() const { return _date; }
    QTime start() const { return _start; }
    QTime end() const { return _end; }
    QLineEdit *titleField() const { return _title; }

signals:
    void saved(const QVariantMap &result);

private:
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _pickStart();
    QCoro::Task<void> _pickEnd();
    void _refresh();

    QList<Agent> _agents;
    QString _agent;
    QDate _date;
    QTime _start;
    QTime _end;
    QComboBox *_agentChoice = nullptr;
    QLineEdit *_title;
    ThemedLabel *_counter;
    QPushButton *_dateButton;
    QPushButton *_startButton;
    QPushButton *_endButton;
    QComboBox *_repeat;
    QComboBox *_reminder;
    QPushButton *_save;
};

// The form of a new alarm or reminder: "agent", "at", "title" (trimmed, may
// be empty for an alarm), "kind" ("alarm" or "reminder") and "repeat".
class AlarmSheet : public QWidget {
    Q_OBJECT
public:
    // Starts at 07:00 on `day`, or on `today` when `day` has passed.
    AlarmSheet(QDate day, QList<Agent> agents, QString preselected, QDate today, QWidget *parent = nullptr);

    QVariantMap result() const;
    bool canSave() const;
    QString kind() const { return _kind; }
    QDate date() const { return _date; }
    QTime time() const { return _time; }

signals:
    void saved(const QVariantMap &result);

private:
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _pickTime();
    void _setKind(int index);
    void _refresh();

    QList<Agent> _agents;
    QString _agent;
    QString _kind = QStringLiteral("alarm");
    QDate _today;
    QDate _date;
    QTime _time{7, 0};
    ThemedLabel *_heading;
    QComboBox *_agentChoice = nullptr;
    Segments *_kinds;
    QPushButton *_dateButton;
    QPushButton *_timeButton;
    ThemedLabel *_textLabel;
    QLineEdit *_text;
    QComboBox *_repeat;
    QPushButton *_save;
};

// Opens the sheet over the window of `context`; none when it was dismissed.
QCoro::Task<std::optional<QVariantMap>> openEventSheet(QWidget *context, QDate day, QList<Agent> agents,
                                                       QString preselected, QTime now);
QCoro::Task<std::optional<QVariantMap>> openAlarmSheet(QWidget *context, QDate day, QList<Agent> agents,
                                                       QString preselected, QDate today);

} // namespace halvo
