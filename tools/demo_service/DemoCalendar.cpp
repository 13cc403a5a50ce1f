// The demo's calendars: each agent's events and alarms, in memory per account.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>

namespace halvo::demo {

namespace {

// A planner time: "yyyy-MM-ddTHH:mm", read from its first 16 characters.
bool calendarTime(const QJsonValue &value)
{
    // A value that is not text reads as empty and fails the length test. Anything after the
    // minutes is ignored: "2025-03-01T09:30:00Z" is read as 09:30, while 30 February is refused as
    // invalid.
    const QString text = value.toString();
    return text.size() >= 16 && QDateTime::fromString(text.left(16), QStringLiteral("yyyy-MM-ddTHH:mm")).isValid();
}

// Year first and padded with zeros, so comparing such texts gives the order in time. The range
// test and the sorting in calendarEvents rely on this.
QString calendarDayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The dates on which a repeating event happens from its first date on, up to
// (not including) `until`.
QList<QDate> calendarOccurrences(QDate first, const QString &repeat, QDate until)
{
    QList<QDate> days;
    // The limit of 800 steps ends the loop even for a distant `until`. For "weekdays" the skipped
    // weekend days count as steps too.
    for (int n = 0; n < 800; ++n) {
        // Each date is counted from the first one, not from the one before. A monthly event of 31
        // January falls on 28 February and then on 31 March again; going from date to date, it
        // would stay on the 28th.
        QDate day;
        if (repeat == QLatin1String("daily") || repeat == QLatin1String("weekdays"))
            day = first.addDays(n);
        else if (repeat == QLatin1String("weekly"))
            day = first.addDays(7 * n);
        else if (repeat == QLatin1String("monthly"))
            day = first.addMonths(n);
        else if (repeat == QLatin1String("yearly"))
            day = first.addYears(n);
        else
            day = n == 0 ? first : QDate();
        // The dates rise with n, so the first one past the range ends the search. An event without
        // a known repeat gets an invalid date at n = 1 and so happens once.
        if (!day.isValid() || day >= until)
            break;
        // Days 6 and 7 are Saturday and Sunday. They are skipped with continue, as the Monday
        // after them still has to be reached.
        if (repeat == QLatin1String("weekdays") && day.dayOfWeek() > 5)
            continue;
        days << day;
    }
    return days;
}

// Removes the record named by the path ("/v1/agents/<agent>/<kind>/<id>") if
// it belongs to that agent.
bool removeOfAgent(QList<QJsonObject> &records, const Request &request)
{
    // Both ids come from the path and both must match, so an event's id under the wrong agent
    // removes nothing and the caller answers notFound.
    const QString agent = pathSegment(request, 2);
    const QString id = pathSegment(request, 4);
    return records.removeIf([&](const QJsonObject &record) {
               return record.value(u"agentId").toString() == agent && record.value(u"id").toString() == id;
           })
        > 0;
}

} // namespace

// The handlers for listing and adding get the agent's id from routeAgent. The two that delete are
// set with routeSigned and leave the path to removeOfAgent.
void DemoService::addCalendarRoutes()
{
    routeAgent(QStringLiteral("GET"), QStringLiteral("/calendar"), &DemoService::calendarEvents);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/calendar"), &DemoService::addCalendarEvent);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+/calendar/[^/]+"),
                &DemoService::deleteCalendarEvent);
    routeAgent(QStringLiteral("GET"), QStringLiteral("/alarms"), &DemoService::calendarAlarms);
    routeAgent(QStringLiteral("POST"), QStringLiteral("/alarms"), &DemoService::setCalendarAlarm);
    routeSigned(QStringLiteral("DELETE"), QStringLiteral("/v1/agents/[^/]+/alarms/[^/]+"),
                &DemoService::cancelCalendarAlarm);
}

Reply DemoService::calendarEvents(const Request &request, Account &account, const QString &agent)
{
    if (account.failingCalendars.contains(agent))
        return refusal(request, 503, QStringLiteral("Der Kalender ist gerade nicht erreichbar."),
                       QStringLiteral("The calendar cannot be reached right now."));
    const QString from = request.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
    const QString to = request.query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
    // Just the day of `to` is used to limit the repeats. The loop below goes one day further,
    // because `to` may lie within its day: up to 2025-03-08T12:00, an event at 09:00 on 8 March
    // still belongs to the list.
    const QDate until = QDate::fromString(to.left(10), QStringLiteral("yyyy-MM-dd"));
    if (from.size() < 16 || to.size() < 16 || !until.isValid())
        return checkDetails(request);
    QList<QJsonObject> found;
    for (const QJsonObject &event : std::as_const(account.calendar.events)) {
        if (event.value(u"agentId").toString() != agent)
            continue;
        const QString start = event.value(u"start").toString();
        const QString end = event.value(u"end").toString();
        const QDate first = QDate::fromString(start.left(10), QStringLiteral("yyyy-MM-dd"));
        // The number of days between start and end, 0 within one day. An event from 1 March 22:00
        // to 2 March 01:00 has 1, so its repeat on 8 March ends on 9 March.
        const qint64 length = first.daysTo(QDate::fromString(end.left(10), QStringLiteral("yyyy-MM-dd")));
        // A repeating event is listed once for each day it happens in the range.
        for (const QDate day : calendarOccurrences(first, event.value(u"repeat").toString(), until.addDays(1))) {
            // A copy, so the stored event keeps its agent and its first date. The time of day is
            // taken over from position 10 on, including the "T".
            QJsonObject occurrence = event;
            occurrence.remove(QStringLiteral("agentId"));
            occurrence.insert(QStringLiteral("start"), calendarDayText(day) + start.mid(10));
            occurrence.insert(QStringLiteral("end"), calendarDayText(day.addDays(length)) + end.mid(10));
            const QString shown = occurrence.value(u"start").toString().left(16);
            // The start alone decides, with `from` included and `to` not. An event that began
            // before `from` is not listed, even if it ends later.
            if (shown >= from.left(16) && shown < to.left(16))
                found << occurrence;
        }
    }
    // Events were found one after another, so their repeats have to be merged by start. The stable
    // sort keeps events with the same start in their stored order.
    std::stable_sort(found.begin(), found.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(u"start").toString() < b.value(u"start").toString();
    });
    return Reply::json(200, QJsonObject{{QStringLiteral("events"), arrayOf(found)}});
}

// The start and end are cut to 16 characters before they are stored, so that all stored times have
// one form.
Reply DemoService::addCalendarEvent(const Request &request, Account &account, const QString &agent)
{
    const QJsonObject body = bodyOf(request);
    const QString summary = body.value(u"summary").toString().trimmed();
    if (summary.isEmpty() || !calendarTime(body.value(u"start")) || !calendarTime(body.value(u"end")))
        return checkDetails(request);
    QJsonObject event{{QStringLiteral("id"), nextId(QStringLiteral("event"))},
                      {QStringLiteral("agentId"), agent},
                      {QStringLiteral("summary"), summary},
                      {QStringLiteral("start"), body.value(u"start").toString().left(16)},
                      {QStringLiteral("end"), body.value(u"end").toString().left(16)},
                      {QStringLiteral("notes"), QString()}};
    // The two optional fields are taken over just with the right JSON type; otherwise they are
    // left out and the event is still made. Without a repeat, it happens once.
    if (body.value(u"repeat").isString())
        event.insert(QStringLiteral("repeat"), body.value(u"repeat"));
    if (body.value(u"remindMinutes").isDouble())
        event.insert(QStringLiteral("remindMinutes"), body.value(u"remindMinutes"));
    // The list holds its own copy, so the next line takes the agent's id out of the answer alone.
    // The stored event needs it for the filter and for deleting.
    account.calendar.events << event;
    event.remove(QStringLiteral("agentId"));
    return Reply::json(201, event);
}

Reply DemoService::deleteCalendarEvent(const Request &request, Account &account)
{
    return removeOfAgent(account.calendar.events, request) ? ok() : notFound(request);
}

Reply DemoService::calendarAlarms(const Request &, Account &account, const QString &agent)
{
    QJsonArray alarms;
    // The loop variable is a copy on purpose: removing agentId from it leaves the stored alarm as
    // it is.
    for (QJsonObject alarm : std::as_const(account.calendar.alarms)) {
        if (alarm.value(u"agentId").toString() != agent)
            continue;
        alarm.remove(QStringLiteral("agentId"));
        alarms << alarm;
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("alarms"), alarms}});
}

Reply DemoService::setCalendarAlarm(const Request &request, Account &account, const QString &agent)
{
    const QJsonObject body = bodyOf(request);
    const QString kind = body.value(u"kind").toString();
    const QString title = body.value(u"title").toString().trimmed();
    const bool reminder = kind == QLatin1String("reminder");
    // The kind must be "reminder" or "alarm". A reminder needs a title, while an alarm may have an
    // empty one.
    if (!calendarTime(body.value(u"at")) || (!reminder && kind != QLatin1String("alarm")) || (reminder && title.isEmpty()))
        return checkDetails(request);
    QJsonObject alarm{{QStringLiteral("id"), nextId(QStringLiteral("alarm"))},
                      {QStringLiteral("agentId"), agent},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("at"), body.value(u"at").toString().left(16)}};
    if (body.value(u"repeat").isString())
        alarm.insert(QStringLiteral("repeat"), body.value(u"repeat"));
    // Stored with the agent's id and answered without it, as with the events.
    account.calendar.alarms << alarm;
    alarm.remove(QStringLiteral("agentId"));
    return Reply::json(201, alarm);
}

Reply DemoService::cancelCalendarAlarm(const Request &request, Account &account)
{
    return removeOfAgent(account.calendar.alarms, request) ? ok() : notFound(request);
}

} // namespace halvo::demo
