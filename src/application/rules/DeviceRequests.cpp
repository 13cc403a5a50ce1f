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
std::optional<QString> filledText(const QJsonObject &input, QStringView key)
{
    const QJsonValue value = input.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

QCoro::Task<DeviceAsks> handleDeviceRequests(QJsonArray requests, std::shared_ptr<const DeviceService> device,
                                             DeviceAnswer answer)
{
    DeviceAsks asks;
    bool calendarRead = false;
    bool contactsRead = false;
    for (const QJsonValue &item : requests) {
        if (!item.isObject())
            continue;
        const QJsonObject request = item.toObject();
        if (request.value(u"status") != QJsonValue(QStringLiteral("pending")))
            continue;
        const QString name = request.value(u"name").toString();
        const QString id = request.value(u"id").toString();
        const QJsonValue inputValue = request.value(u"input");
        const QJsonObject input = inputValue.toObject();
        const bool hasInput = inputValue.isObject() && !id.isEmpty();
        const DeviceNote notCarriedOut{DeviceNote::Kind::notCarriedOut, deviceRequestLabel(name)};

        if (name == u"device.calendar.create") {
            const auto summary = filledText(input, u"summary");
            const auto start = filledText(input, u"start");
            const auto end = filledText(input, u"end");
            if (hasInput && summary && start && end)
                asks.event = DeviceEventRequest{id, *summary, *start, *end};
            else
                asks.notes << notCarriedOut;
        } else if (name == u"device.reminders.create") {
            const auto title = filledText(input, u"title");
            if (hasInput && title)
                asks.reminder = DeviceReminderRequest{id, *title};
            else
                asks.notes << notCarriedOut;
        } else if (name == u"device.contacts.search" || name == u"device.calendar.read") {
            const bool contacts = name == u"device.contacts.search";
            const auto query = filledText(input, u"query");
            std::optional<QString> result;
            if (contacts && hasInput && query)
                result = co_await device->searchContacts(*query);
            else if (!contacts && !id.isEmpty())
                result = co_await device->readCalendar();
            bool answered = false;
            if (result)
                answered = co_await answer(id, *result);
            if (answered)
                (contacts ? contactsRead : calendarRead) = true;
            else
                asks.notes << notCarriedOut;
        } else {
            asks.notes << notCarriedOut;
        }
    }
    if (contactsRead)
        asks.notes.prepend({DeviceNote::Kind::contactsRead, {}});
    if (calendarRead)
        asks.notes.prepend({DeviceNote::Kind::calendarRead, {}});
    co_return asks;
}

QList<DeviceNote> withCreatedNote(const QList<DeviceNote> &notes, DeviceNote::Kind kind)
{
    QList<DeviceNote> result{{kind, {}}};
    for (const DeviceNote &note : notes)
        if (note.kind != kind)
            result << note;
    return result;
}

} // namespace halvo
