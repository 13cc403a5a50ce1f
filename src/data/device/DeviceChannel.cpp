#include "data/device/DeviceChannel.h"

#include "l10n/Language.h"
#include "platform/PlatformChannels.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace halvo {

namespace {

// Only the first few entries of an answer are looked at, so a large device
// calendar or address book never turns into a large request to the service.
constexpr qsizetype maxEntries = 5;
constexpr qsizetype maxSummary = 200;
constexpr qsizetype maxStart = 40;
constexpr qsizetype maxName = 80;
constexpr qsizetype maxQuery = 80;

// Calls the device channel; none when nothing native answers it.
QCoro::Task<std::optional<QVariant>> callDevice(QString method, QVariant arguments = {})
{
    try {
        co_return co_await PlatformChannels::instance().invokeMethod(
            QString::fromLatin1(channels::device), std::move(method), std::move(arguments));
    } catch (const MissingPluginException &) {
        co_return std::nullopt;
    } catch (const PlatformException &) {
        co_return std::nullopt;
    }
}

std::optional<QVariantList> asList(const std::optional<QVariant> &answer)
{
    if (!answer || answer->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return answer->toList();
}

// The trimmed text under `key` when the entry is a map holding a text there
// whose length is within [1, maxLength].
std::optional<QString> boundedText(const QVariantMap &entry, const QString &key, qsizetype maxLength)
{
    const auto it = entry.constFind(key);
    if (it == entry.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = it->toString().trimmed();
    if (text.isEmpty() || text.size() > maxLength)
        return std::nullopt;
    return text;
}

// One line per usable entry among the first few; `line` gives none for an
// entry it cannot use. An empty answer gets its own sentence, while an answer
// whose entries were all unusable gives none (the device said nothing useful).
template <typename Line>
std::optional<QString> entryLines(const QVariantList &list, Line line, const QString &emptyText)
{
    QStringList lines;
    for (const QVariant &value : list.mid(0, maxEntries)) {
        const auto entry = channelMap(value);
        if (!entry)
            continue;
        if (auto text = line(*entry))
            lines << std::move(*text);
    }
    if (!lines.isEmpty())
        return lines.join(QLatin1Char('\n'));
    if (list.isEmpty())
        return emptyText;
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> readDeviceCalendar()
{
    const auto list = asList(co_await callDevice(QStringLiteral("calendar.read")));
    if (!list)
        co_return std::nullopt;
    const auto line = [](const QVariantMap &entry) -> std::optional<QString> {
        const auto summary = boundedText(entry, QStringLiteral("summary"), maxSummary);
        const auto start = boundedText(entry, QStringLiteral("start"), maxStart);
        if (!summary || !start)
            return std::nullopt;
        return *summary + QStringLiteral(", ") + *start;
    };
    co_return entryLines(
        *list, line, tx("No events in the next seven days.", "Keine Termine in den nächsten sieben Tagen."));
}

QCoro::Task<std::optional<QString>> searchDeviceContacts(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxQuery)
        co_return std::nullopt;
    // Built outside the co_await: g++ 12 rejects string literals inside it.
    const QVariantMap arguments { { QStringLiteral("query"), trimmed } };
    const auto list = asList(co_await callDevice(QStringLiteral("contacts.search"), arguments));
    if (!list)
        co_return std::nullopt;
    const auto line = [](const QVariantMap &entry) { return boundedText(entry, QStringLiteral("name"), maxName); };
    co_return entryLines(*list, line, tx("No matching contacts.", "Keine passenden Kontakte."));
}

QCoro::Task<bool> createDeviceEvent(QString summary, QString start, QString end)
{
    const QVariantMap arguments { { QStringLiteral("summary"), summary }, { QStringLiteral("start"), start },
                                  { QStringLiteral("end"), end } };
    const auto answer = co_await callDevice(QStringLiteral("calendar.create"), arguments);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<bool> createDeviceReminder(QString title)
{
    const QVariantMap arguments { { QStringLiteral("title"), title } };
    const auto answer = co_await callDevice(QStringLiteral("reminder.create"), arguments);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<std::optional<QString>> pendingPushLink()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> pushDeviceToken()
{
    co_return std::nullopt;
}

QCoro::Task<bool> openAppSettings()
{
    const QVariant answer = co_await PlatformChannels::instance().invokeMethod(
        QString::fromLatin1(channels::urlOpener), QStringLiteral("openUrl"), QStringLiteral("app-settings:"));
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

} // namespace halvo
