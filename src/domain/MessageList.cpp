#include "domain/MessageList.h"

#include <algorithm>
#include <optional>

namespace halvo {

namespace {

// Small enough that copying a chunk costs little, large enough that the list
// of chunk handles stays short (625 handles for 40,000 messages).
constexpr qsizetype chunkSize = 64;
// The id index is split into buckets by hash, so adding an id copies one bucket.
constexpr qsizetype idBuckets = 64;

using Serial = qint64;
using IdBucket = QHash<QString, Serial>;
using AgentChunks = QList<Serial>; // ascending

qsizetype bucketOf(const QString &id)
{
    return qsizetype(qHash(id) % size_t(idBuckets));
}

} // namespace

// A run of messages. Its serial names its place for good: serials ascend along
// the list and stay when the chunk's messages are replaced.
struct MessageList::Chunk {
    Serial serial = 0;
    QList<Message> items;
};

struct MessageList::State {
    QList<std::shared_ptr<const Chunk>> chunks;
    QList<qsizetype> ends; // ends[k]: messages in chunks 0 to k
    QList<std::shared_ptr<const IdBucket>> byId; // id to the serial of its chunk
    QHash<QString, std::shared_ptr<const AgentChunks>> byAgent;
    bool duplicateIds = false; // some id occurs twice: an id that goes needs a search
    bool stale = false;        // messages were edited in place; the index is out of date

    // Serials run without gaps along the list (a rebuild numbers the chunks
    // afresh, new chunks take the next serial at either end), so a chunk's
    // place follows from its serial without reading the other chunks.
    Serial firstSerial() const { return chunks.isEmpty() ? 0 : chunks.first()->serial; }

    qsizetype slotOf(Serial serial) const
    {
        const Serial slot = serial - firstSerial();
        return slot >= 0 && slot < chunks.size() ? qsizetype(slot) : -1;
    }

    std::optional<Serial> serialOf(const QString &id) const
    {
        const IdBucket &bucket = *byId[bucketOf(id)];
        const auto found = bucket.constFind(id);
        if (found == bucket.cend())
            return std::nullopt;
        return *found;
    }

    void addId(const QString &id, Serial serial)
    {
        auto &bucket = byId[bucketOf(id)];
        if (bucket->contains(id)) {
            duplicateIds = true;
            return;
        }
        auto copy = std::make_shared<IdBucket>(*bucket);
        copy->insert(id, serial);
        bucket = std::move(copy);
    }

    void dropId(const QString &id)
    {
        auto &bucket = byId[bucketOf(id)];
        auto copy = std::make_shared<IdBucket>(*bucket);
        copy->remove(id);
        bucket = std::move(copy);
        if (!duplicateIds)
            return;
        // Another message with the same id now answers for it.
        for (const auto &chunk : std::as_const(chunks)) {
            for (const Message &message : chunk->items) {
                if (message.id() == id) {
                    addId(id, chunk->serial);
                    return;
                }
            }
        }
    }

    void addAgentChunk(const QString &agentId, Serial serial)
    {
        auto &entry = byAgent[agentId];
        if (!entry) {
            entry = std::make_shared<const AgentChunks>(AgentChunks{serial});
            return;
        }
        const auto at = std::lower_bound(entry->cbegin(), entry->cend(), serial);
        if (at != entry->cend() && *at == serial)
            return;
        auto copy = std::make_shared<AgentChunks>(*entry);
        copy->insert(at - entry->cbegin(), serial);
        entry = std::move(copy);
    }

    // After the agent's message left the chunk: forget the chunk for the agent
    // unless another of its messages is still there.
    void checkAgentChunk(const QString &agentId, const Chunk &chunk)
    {
        for (const Message &message : chunk.items)
            if (message.agentId() == agentId)
                return;
        const auto entry = byAgent.constFind(agentId);
        if (entry == byAgent.cend())
            return;
        auto copy = std::make_shared<AgentChunks>(**entry);
        copy->removeOne(chunk.serial);
        if (copy->isEmpty())
            byAgent.remove(agentId);
        else
            byAgent.insert(agentId, std::move(copy));
    }

    void index()
    {
        QList<IdBucket> buckets(idBuckets);
        QHash<QString, AgentChunks> agents;
        duplicateIds = false;
        for (const auto &chunk : std::as_const(chunks)) {
            for (const Message &message : chunk->items) {
                IdBucket &bucket = buckets[bucketOf(message.id())];
                if (bucket.contains(message.id()))
                    duplicateIds = true;
                else
                    bucket.insert(message.id(), chunk->serial);
                AgentChunks &serials = agents[message.agentId()];
                if (serials.isEmpty() || serials.last() != chunk->serial)
                    serials.append(chunk->serial);
            }
        }
        byId.clear();
        byId.reserve(idBuckets);
        for (IdBucket &bucket : buckets)
            byId.append(std::make_shared<const IdBucket>(std::move(bucket)));
        byAgent.clear();
        for (auto it = agents.begin(); it != agents.end(); ++it)
            byAgent.insert(it.key(), std::make_shared<const AgentChunks>(std::move(it.value())));
        stale = false;
    }
};

MessageList::MessageList() : MessageList(QList<Message>()) {}

MessageList::MessageList(const QList<Message> &messages)
{
    rebuild(messages);
}

MessageList::MessageList(std::initializer_list<Message> messages) : MessageList(QList<Message>(messages)) {}

MessageList::~MessageList() = default;

void MessageList::rebuild(const QList<Message> &messages)
{
    auto state = std::make_shared<State>();
    state->chunks.reserve((messages.size() + chunkSize - 1) / chunkSize);
    for (qsizetype start = 0; start < messages.size(); start += chunkSize) {
        auto chunk = std::make_shared<Chunk>();
        chunk->serial = Serial(state->chunks.size());
        chunk->items = messages.mid(start, chunkSize);
        state->chunks.append(std::move(chunk));
        state->ends.append(std::min(start + chunkSize, messages.size()));
    }
    state->index();
    _s = std::move(state);
}

MessageList::State &MessageList::edit()
{
    if (_s.use_count() != 1)
        _s = std::make_shared<State>(*_s);
    return *_s;
}

void MessageList::ensureIndexed()
{
    if (state().stale)
        edit().index();
}

QList<Message> MessageList::toList() const
{
    QList<Message> list;
    list.reserve(size());
    for (const auto &chunk : state().chunks)
        list.append(chunk->items);
    return list;
}

qsizetype MessageList::size() const
{
    return state().ends.isEmpty() ? 0 : state().ends.last();
}

const Message &MessageList::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < size());
    const State &s = state();
    const qsizetype chunk = std::upper_bound(s.ends.cbegin(), s.ends.cend(), index) - s.ends.cbegin();
    const qsizetype start = chunk == 0 ? 0 : s.ends[chunk - 1];
    return s.chunks[chunk]->items[index - start];
}

const Message *MessageList::find(const QString &id) const
{
    const State &s = state();
    if (s.stale) {
        for (const Message &message : *this)
            if (message.id() == id)
                return &message;
        return nullptr;
    }
    const auto serial = s.serialOf(id);
    if (!serial)
        return nullptr;
    for (const Message &message : s.chunks[s.slotOf(*serial)]->items)
        if (message.id() == id)
            return &message;
    return nullptr;
}

QList<Message> MessageList::ofAgent(const QString &agentId) const
{
    QList<Message> result;
    const State &s = state();
    if (s.stale) {
        for (const Message &message : *this)
            if (message.agentId() == agentId)
                result.append(message);
        return result;
    }
    const auto entry = s.byAgent.constFind(agentId);
    if (entry == s.byAgent.cend())
        return result;
    for (const Serial serial : **entry)
        for (const Message &message : s.chunks[s.slotOf(serial)]->items)
            if (message.agentId() == agentId)
                result.append(message);
    return result;
}

bool MessageList::replace(const QString &id, const Message &message)
{
    ensureIndexed();
    const auto serial = state().serialOf(id);
    if (!serial)
        return false;
    State &s = edit();
    const qsizetype slot = s.slotOf(*serial);
    auto chunk = std::make_shared<Chunk>(*s.chunks[slot]);
    const qsizetype at = std::find_if(chunk->items.cbegin(), chunk->items.cend(),
                                      [&id](const Message &m) { return m.id() == id; })
        - chunk->items.cbegin();
    const Message old = chunk->items[at];
    chunk->items[at] = message;
    s.chunks[slot] = chunk;
    if (old.id() != message.id()) {
        s.dropId(old.id());
        s.addId(message.id(), *serial);
    }
    if (old.agentId() != message.agentId()) {
        s.addAgentChunk(message.agentId(), *serial);
        s.checkAgentChunk(old.agentId(), *chunk);
    }
    return true;
}

void MessageList::append(const Message &message)
{
    ensureIndexed();
    State &s = edit();
    std::shared_ptr<Chunk> chunk;
    if (s.chunks.isEmpty() || s.chunks.last()->items.size() >= chunkSize) {
        chunk = std::make_shared<Chunk>();
        chunk->serial = s.chunks.isEmpty() ? 0 : s.chunks.last()->serial + 1;
        s.chunks.append(chunk);
        s.ends.append(size());
    } else {
        chunk = std::make_shared<Chunk>(*s.chunks.last());
        s.chunks.last() = chunk;
    }
    chunk->items.append(message);
    ++s.ends.last();
    s.addId(message.id(), chunk->serial);
    s.addAgentChunk(message.agentId(), chunk->serial);
}

void MessageList::prepend(const Message &message)
{
    ensureIndexed();
    State &s = edit();
    std::shared_ptr<Chunk> chunk;
    if (s.chunks.isEmpty() || s.chunks.first()->items.size() >= chunkSize) {
        chunk = std::make_shared<Chunk>();
        chunk->serial = s.chunks.isEmpty() ? 0 : s.chunks.first()->serial - 1;
        s.chunks.prepend(chunk);
        s.ends.prepend(0);
    } else {
        chunk = std::make_shared<Chunk>(*s.chunks.first());
        s.chunks.first() = chunk;
    }
    chunk->items.prepend(message);
    for (qsizetype &end : s.ends)
        ++end;
    if (s.serialOf(message.id())) {
        // The new first message now answers for its id.
        s.duplicateIds = true;
        s.dropId(message.id());
    }
    s.addId(message.id(), chunk->serial);
    s.addAgentChunk(message.agentId(), chunk->serial);
}

void MessageList::thaw()
{
    State &s = edit();
    for (auto &chunk : s.chunks) {
        auto own = std::make_shared<Chunk>(*chunk);
        own->items.detach();
        chunk = std::move(own);
    }
    s.stale = true;
}

void MessageList::difference(const MessageList &before, const MessageList &after, QSet<QString> &ids,
                             QSet<QString> &agentIds)
{
    if (before._s == after._s)
        return;
    // Chunks that kept their handle are unchanged; only the others are compared,
    // across chunks, so a message that merely moved to another chunk counts as kept.
    const auto &a = before.state().chunks;
    const auto &b = after.state().chunks;
    QHash<QString, const Message *> gone;
    QList<const Message *> arrived;
    // Serials are consecutive, so unchanged chunks are found by comparing
    // handles alone, without touching the chunks themselves.
    const Serial a0 = before.state().firstSerial();
    const Serial b0 = after.state().firstSerial();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a0 + i < b0 + j)) {
            for (const Message &m : a[i]->items)
                gone.insert(m.id(), &m);
            ++i;
        } else if (i == a.size() || b0 + j < a0 + i) {
            for (const Message &m : b[j]->items)
                arrived.append(&m);
            ++j;
        } else {
            if (a[i] != b[j]) {
                for (const Message &m : a[i]->items)
                    gone.insert(m.id(), &m);
                for (const Message &m : b[j]->items)
                    arrived.append(&m);
            }
            ++i;
            ++j;
        }
    }
    for (const Message *m : std::as_const(arrived)) {
        const auto old = gone.constFind(m->id());
        if (old != gone.cend() && (*old)->isSameRecord(*m)) {
            gone.erase(old);
            continue;
        }
        if (old != gone.cend()) {
            agentIds.insert((*old)->agentId());
            gone.erase(old);
        }
        ids.insert(m->id());
        agentIds.insert(m->agentId());
    }
    for (const Message *m : std::as_const(gone)) {
        ids.insert(m->id());
        agentIds.insert(m->agentId());
    }
}

// ---- iteration -------------------------------------------------------------

MessageList::const_iterator::const_iterator(const State *state, qsizetype chunk, qsizetype item)
    : _state(state), _chunk(chunk), _item(item)
{
}

const Message &MessageList::const_iterator::operator*() const
{
    return _state->chunks[_chunk]->items[_item];
}

MessageList::const_iterator &MessageList::const_iterator::operator++()
{
    if (++_item == _state->chunks[_chunk]->items.size()) {
        ++_chunk;
        _item = 0;
    }
    return *this;
}

MessageList::const_iterator MessageList::begin() const
{
    return const_iterator(_s.get(), 0, 0);
}

MessageList::const_iterator MessageList::end() const
{
    return const_iterator(_s.get(), state().chunks.size(), 0);
}

Message &MessageList::Editor::iterator::operator*() const
{
    // thaw() gave the list chunks of its own, made here as non-const objects.
    return const_cast<Message &>(*_inner);
}

MessageList::Editor::iterator &MessageList::Editor::iterator::operator++()
{
    ++_inner;
    return *this;
}

MessageList::Editor::iterator MessageList::Editor::begin()
{
    _list.thaw();
    return iterator(std::as_const(_list).begin());
}

MessageList::Editor::iterator MessageList::Editor::end()
{
    return iterator(std::as_const(_list).end());
}

} // namespace halvo
