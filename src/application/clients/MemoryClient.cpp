/*
 * Reads and changes what one agent remembers and what all agents share, each method being one
 * request whose task goes straight back to the caller. An agent's entries are addressed below its
 * id, shared ones by their entry id alone. Adding and updating take their body from one helper in
 * both classes, so a change to it reaches four requests.
 */
#include "application/clients/MemoryClient.h"

#include "domain/JsonWriter.h"

namespace halvo {

namespace {

// The text "likes tea" becomes {"content":"likes tea"}; callers pass plain text and leave the JSON
// to the writer.
QByteArray memoryContentBody(const QString &content)
{
    return JsonWriter().beginObject().field(u"content", content).endObject().take();
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> MemoryClient::list(QString agentId) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/memories"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::add(QString agentId, QString content) const
{
    return _reader.post(QStringLiteral("/v1/agents/{}/memories"), {std::move(agentId)}, memoryContentBody(content));
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::update(QString agentId, QString memoryId, QString content) const
{
    return _reader.patch(QStringLiteral("/v1/agents/{}/memories/{}"), {std::move(agentId), std::move(memoryId)},
                         memoryContentBody(content));
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::remove(QString agentId, QString memoryId) const
{
    return _reader.remove(QStringLiteral("/v1/agents/{}/memories/{}"), {std::move(agentId), std::move(memoryId)});
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::clear(QString agentId) const
{
    // The path stops before a memory id and so means the whole collection, where remove names a
    // single entry.
    return _reader.remove(QStringLiteral("/v1/agents/{}/memories"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::journal(QString agentId) const
{
    return _reader.get(QStringLiteral("/v1/agents/{}/journal"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::nights(QString agentId) const
{
    // Nights are found under "sleep" in the path, and undoNight posts below that same path.
    return _reader.get(QStringLiteral("/v1/agents/{}/sleep"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> MemoryClient::undoNight(QString agentId) const
{
    // Sends nothing but the agent's id; which night counts as the last is left to the service.
    return _reader.post(QStringLiteral("/v1/agents/{}/sleep/undo"), {std::move(agentId)});
}

QCoro::Task<std::optional<QJsonObject>> SharedMemoryClient::list() const
{
    return _reader.get(QStringLiteral("/v1/shared-memories"));
}

QCoro::Task<std::optional<QJsonObject>> SharedMemoryClient::add(QString content) const
{
    return _reader.post(QStringLiteral("/v1/shared-memories"), {}, memoryContentBody(content));
}

QCoro::Task<std::optional<QJsonObject>> SharedMemoryClient::update(QString entryId, QString content) const
{
    return _reader.patch(QStringLiteral("/v1/shared-memories/{}"), {std::move(entryId)}, memoryContentBody(content));
}

QCoro::Task<std::optional<QJsonObject>> SharedMemoryClient::activate(QString entryId) const
{
    // The path and the patch are the same as in update, and only the body tells the two apart:
    // "status" here, "content" there. The entry's text is therefore not part of this request.
    QByteArray body = JsonWriter().beginObject().field(u"status", QStringLiteral("active")).endObject().take();
    return _reader.patch(QStringLiteral("/v1/shared-memories/{}"), {std::move(entryId)}, std::move(body));
}

QCoro::Task<std::optional<QJsonObject>> SharedMemoryClient::remove(QString entryId) const
{
    return _reader.remove(QStringLiteral("/v1/shared-memories/{}"), {std::move(entryId)});
}

} // namespace halvo
