#pragma once
#include "data/runtime/JsonListAnswer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace halvo {

class DeviceService;

// What the service asks this device to do for an agent. Reading requests are
// answered at once; an event or a reminder waits for the user's button.
struct DeviceEventRequest {
    QString id;
    QString summary;
    QString start;
    QString end;
};

struct DeviceReminderRequest {
    QString id;
    QString title;
};

// One line under the chips about the device requests.
struct DeviceNote {
    enum class Kind { calendarRead, contactsRead, eventCreated, reminderCreated, notCarriedOut };
    Kind kind;
    // The request's label (notCarriedOut only), in the language of the moment
    // the requests were read.
    QString label;

    // The note in the current language.
    QString text() const;
    bool operator==(const DeviceNote &other) const = default;
};

// What the device requests leave on the page.
struct DeviceAsks {
    QList<DeviceNote> notes;
    std::optional<DeviceEventRequest> event;
    std::optional<DeviceReminderRequest> reminder;
};

// "Read calendar", "Event on the device", … by the request's name.
QString deviceRequestLabel(const QString &name);

// Sends `result` as the answer to the request `id`; true when the service took it.
using DeviceAnswer = std::function<QCoro::Task<bool>(QString id, QString result)>;

// Works through the service's "requests" (the maps among them) in order, one
// at a time: answers the reads it can through `device` and `answer`, keeps
// the newest complete event and reminder request, and notes everything else
// as not carried out here.
QCoro::Task<DeviceAsks> handleDeviceRequests(QList<JsonBytes> requests, std::shared_ptr<const DeviceService> device,
                                             DeviceAnswer answer);
// The same for requests already read whole.
QCoro::Task<DeviceAsks> handleDeviceRequests(QJsonArray requests, std::shared_ptr<const DeviceService> device,
                                             DeviceAnswer answer);

// The notes after a creation of `kind`: its note first, the others after it
// without an earlier note of that kind.
QList<DeviceNote> withCreatedNote(const QList<DeviceNote> &notes, DeviceNote::Kind kind);

} // namespace halvo
