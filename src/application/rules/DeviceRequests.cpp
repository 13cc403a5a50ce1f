/*
 * Works through the pending requests for the user's device and reports what became of them.
 * Contact searches and calendar reads run at once, one after another, and their results go back
 * through `answer`; new events and reminders are only returned in DeviceAsks, for the caller to
 * act on. What cannot be done becomes a note, which DeviceNote puts into words. withCreatedNote
 * then adds the note for an entry that was created.
 */
#include "application/rules/DeviceRequests.h"

#include "data/device/DeviceService.h"
#include "l10n/Language.h"

#include <QJsonObject>

namespace halvo {

QString DeviceNote::text() const
{
    switch (kind) {
    case Kind::calendarRead:
        return tx("Calendar read.", "Kalender gelesen.");
    case Kind::contactsRead:
        return tx("Contacts read.", "Kontakte gelesen.");
    case Kind::eventCreated:
        return tx("Event created.", "Termin angelegt.");
    case Kind::reminderCreated:
        return tx("Reminder created.", "Erinnerung angelegt.");
    case Kind::notCarriedOut:
        break;
    }
    // notCarriedOut ends up here and is the one case that uses `label`, as in "Read calendar. Not
    // carried out on this device yet." The label keeps the language it was made in; the sentence
    // takes the current one.
    return label + tx(". Not carried out on this device yet.", ". Wird auf diesem Gerät noch nicht ausgeführt.");
}

QString deviceRequestLabel(const QString &name)
{
    if (name == u"device.calendar.read")
        return tx("Read calendar", "Kalender lesen");
    if (name == u"device.calendar.create")
        return tx("Event on the device", "Termin auf dem Gerät");
    if (name == u"device.reminders.create")
        return tx("Reminder on the device", "Erinnerung auf dem Gerät");
    if (name == u"device.contacts.search")
        return tx("Contacts on the device", "Kontakte auf dem Gerät");
    return tx("On the device", "Auf dem Gerät");
}

namespace {

// The input's text under `key` when it is a non-empty text.
std::optional<QString> filledText(const JsonBytes &input, QLatin1StringView key)
{
    // The text is not trimmed, so blanks alone count as filled.
    const JsonBytes value = input.value(key);
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// The parameters are taken by value because the coroutine can be suspended at a co_await, when
// objects of the caller may already be gone; its frame keeps its own.
QCoro::Task<DeviceAsks> handleDeviceRequests(QList<JsonBytes> requests, std::shared_ptr<const DeviceService> device,
                                             DeviceAnswer answer)
{
    DeviceAsks asks;
    bool calendarRead = false;
    bool contactsRead = false;
    // A service may leave thousands of requests of a few kinds: their notes
    // share one label text each.
    QString lastName;
    QString lastLabel;
    bool lastInEnglish = false;
    for (const JsonBytes &request : requests) {
        JsonBytes status, nameValue, idValue, input;
        request.read({{QLatin1StringView("status"), &status},
                      {QLatin1StringView("name"), &nameValue},
                      {QLatin1StringView("id"), &idValue},
                      {QLatin1StringView("input"), &input}});
        if (!status.isText(QLatin1StringView("pending")))
            continue;
        const QString name = nameValue.toString();
        const QString id = idValue.toString();
        // Without an id there is nothing to address an answer to, so such a request counts as
        // having no input.
        const bool hasInput = input.isObject() && !id.isEmpty();
        // The label is null before the first request. The language is compared too, because it may
        // change while a co_await below is waiting.
        if (lastLabel.isNull() || name != lastName || lastInEnglish != isEnglish()) {
            lastName = name;
            lastInEnglish = isEnglish();
            lastLabel = deviceRequestLabel(name);
        }
        const DeviceNote notCarriedOut{DeviceNote::Kind::notCarriedOut, lastLabel};

        if (name == u"device.calendar.create") {
            const auto summary = filledText(input, QLatin1StringView("summary"));
            const auto start = filledText(input, QLatin1StringView("start"));
            const auto end = filledText(input, QLatin1StringView("end"));
            if (hasInput && summary && start && end)
                asks.event = DeviceEventRequest{id, *summary, *start, *end};
            else
                asks.notes << notCarriedOut;
        } else if (name == u"device.reminders.create") {
            const auto title = filledText(input, QLatin1StringView("title"));
            if (hasInput && title)
                asks.reminder = DeviceReminderRequest{id, *title};
            else
                asks.notes << notCarriedOut;
        } else if (name == u"device.contacts.search" || name == u"device.calendar.read") {
            const bool contacts = name == u"device.contacts.search";
            const auto query = filledText(input, QLatin1StringView("query"));
            // Stays empty when something needed is missing: a contact search needs id, input and
            // query, a calendar read only the id.
            std::optional<QString> result;
            if (contacts && hasInput && query)
                result = co_await device->searchContacts(*query);
            else if (!contacts && !id.isEmpty())
                result = co_await device->readCalendar();
            bool answered = false;
            if (result)
                answered = co_await answer(id, *result);
            // A read counts as done only when its answer went through; a failed read and a failed
            // answer both end as a note.
            if (answered)
                (contacts ? contactsRead : calendarRead) = true;
            else
                asks.notes << notCarriedOut;
        } else {
            asks.notes << notCarriedOut;
        }
    }
    // Several successful reads of one kind share one note. Contacts are prepended first, so that
    // the calendar note ends up before them.
    if (contactsRead)
        asks.notes.prepend({DeviceNote::Kind::contactsRead, {}});
    if (calendarRead)
        asks.notes.prepend({DeviceNote::Kind::calendarRead, {}});
    co_return asks;
}

QCoro::Task<DeviceAsks> handleDeviceRequests(QJsonArray requests, std::shared_ptr<const DeviceService> device,
                                             DeviceAnswer answer)
{
    // The array is wrapped in an object so that it passes through JsonListAnswer and reaches the
    // overload above in the form that one takes.
    const JsonListAnswer list = JsonListAnswer::fromObject(QJsonObject{{QStringLiteral("requests"), requests}},
                                                           QLatin1StringView("requests"));
    co_return co_await handleDeviceRequests(list.objects, std::move(device), std::move(answer));
}

QList<DeviceNote> withCreatedNote(const QList<DeviceNote> &notes, DeviceNote::Kind kind)
{
    // Earlier notes of the same kind are dropped: after a second event there is still one such
    // note, now in front, and the others keep their order.
    QList<DeviceNote> result{{kind, {}}};
    for (const DeviceNote &note : notes)
        if (note.kind != kind)
            result << note;
    return result;
}

} // namespace halvo
