/*
 * Answers the planner's HTTP requests from lists in memory, so that tests can fill, read and
 * change them without a server. A test adds entries directly or through the POST routes, and
 * serve() registers the handlers that work on the same lists. The handlers share the state with
 * the book, so entries added after serve() show up in later replies, and the handlers stay usable
 * if the book is gone first.
 */
#pragma once
// The agents' calendars on the fake service: events and alarms kept per agent,
// read by range, added and removed as the planner's routes do, and agents
// whose requests fail.
#include "support/FakeAgentService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <memory>

namespace halvo::test {

// Copying a book copies only the pointer to its state, so both copies see the same entries.
class PlannerBook {
public:
    // Agents whose planner requests fail.
    QSet<QString> &failing() { return _state->failing; }

    // The start must be written in the same form as the range in the requests, because the two are
    // compared as text. Ids aren't checked for duplicates.
    void addEvent(const QString &agent, const QString &id, const QString &summary, const QString &start,
                  const QString &end, const QString &repeat = {})
    {
        QJsonObject event{{"id", id}, {"summary", summary}, {"start", start}, {"end", end}};
        // Without a repeat the key is left out altogether, not sent as an empty string.
        if (!repeat.isEmpty())
            event.insert("repeat", repeat);
        _state->events << Entry{agent, event};
    }
    void addAlarm(const QString &agent, const QString &id, const QString &kind, const QString &title,
                  const QString &at, const QString &repeat = {})
    {
        QJsonObject alarm{{"id", id}, {"kind", kind}, {"title", title}, {"at", at}};
        if (!repeat.isEmpty())
            alarm.insert("repeat", repeat);
        _state->alarms << Entry{agent, alarm};
    }
    // Counts the entries of all agents together.
    int events() const { return int(_state->events.size()); }
    int alarms() const { return int(_state->alarms.size()); }

    void serve(FakeAgentService &service)
    {
        using Reply = FakeAgentService::Reply;
        using Request = FakeAgentService::Request;
        // A local copy of the pointer, so that the handlers capture the shared state and not this
        // book.
        auto state = _state;
        auto failing = [state](const Request &request) { return state->failing.contains(agentOf(request)); };
        service.on("GET", "/v1/agents/[^/]+/calendar", [state, failing](const Request &request) {
            if (failing(request))
                return Reply::json(500, QJsonObject{{"error", "down"}});
            // Fully decoded, so that an escaped colon (%3A) can't upset the text comparison below.
            const QString from = request.query.queryItemValue("from", QUrl::FullyDecoded);
            const QString to = request.query.queryItemValue("to", QUrl::FullyDecoded);
            QJsonArray list;
            for (const Entry &entry : std::as_const(state->events)) {
                const QString start = entry.item.value("start").toString();
                // The range includes from and excludes to: with to at 2025-03-05T00:00, an event
                // starting then belongs to the next day. Only the start counts, and a repeating
                // event is listed once, as stored. Without a to the list is empty.
                if (entry.agent == agentOf(request) && start >= from && start < to)
                    list << entry.item;
            }
            return Reply::json(200, QJsonObject{{"events", list}});
        });
        service.on("GET", "/v1/agents/[^/]+/alarms", [state, failing](const Request &request) {
            if (failing(request))
                return Reply::json(500, QJsonObject{{"error", "down"}});
            QJsonArray list;
            for (const Entry &entry : std::as_const(state->alarms))
                if (entry.agent == agentOf(request))
                    list << entry.item;
            return Reply::json(200, QJsonObject{{"alarms", list}});
        });
        service.on("POST", "/v1/agents/[^/]+/calendar", [state](const Request &request) {
            QJsonObject event = request.json().toObject();
            // Replaces any id in the body. Events and alarms share the counter, so after new-1 for
            // an event the next alarm gets new-2.
            event.insert("id", QStringLiteral("new-%1").arg(++state->next));
            state->events << Entry{agentOf(request), event};
            return Reply::json(201, event);
        });
        service.on("POST", "/v1/agents/[^/]+/alarms", [state](const Request &request) {
            QJsonObject alarm = request.json().toObject();
            alarm.insert("id", QStringLiteral("new-%1").arg(++state->next));
            state->alarms << Entry{agentOf(request), alarm};
            return Reply::json(201, alarm);
        });
        service.on("DELETE", "/v1/agents/[^/]+/(calendar|alarms)/[^/]+", [state](const Request &request) {
            // For /v1/agents/a1/alarms/new-2 the agent is part 2, the kind part 3 and the id part
            // 4.
            const QStringList parts = request.path.split('/', Qt::SkipEmptyParts);
            QList<Entry> &list = parts.value(3) == QLatin1String("calendar") ? state->events : state->alarms;
            // The agent must match as well as the id, so one agent can't remove another's entry.
            // Entries with the same id go together.
            const auto gone = std::remove_if(list.begin(), list.end(), [&](const Entry &entry) {
                return entry.agent == parts.value(2) && entry.item.value("id").toString() == parts.value(4);
            });
            if (gone == list.end())
                return Reply::json(404, QJsonObject{{"error", "Not found."}});
            list.erase(gone, list.end());
            return Reply::json(200, QJsonObject{{"ok", true}});
        });
    }

private:
    struct Entry {
        QString agent;
        QJsonObject item;
    };
    struct State {
        QList<Entry> events;
        QList<Entry> alarms;
        QSet<QString> failing;
        int next = 0;
    };
    static QString agentOf(const FakeAgentService::Request &request)
    {
        // Gives an empty string if the path has fewer than three parts.
        return request.path.split('/', Qt::SkipEmptyParts).value(2);
    }
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace halvo::test
