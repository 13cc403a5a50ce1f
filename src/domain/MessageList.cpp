#include "domain/MessageList.h"

#include "domain/SharedRecord.h"

#include <algorithm>
#include <optional>

namespace halvo {

namespace {

// Small enough that copying a chunk costs little. Chunks sit in groups of the
// same count, so an edit copies one chunk, one group and the list of groups:
// 40,000 messages make 625 chunks in 10 groups, and only a list of several
// hundred thousand would make the group list as long as one group.
constexpr qsizetype chunkSize = 64;
constexpr qsizetype groupSize = 64;
// The id index is split into buckets by hash, so adding an id copies one bucket.
constexpr qsizetype idBuckets = 64;

using Serial = qint64;
using IdBucket = QHash<QString, Serial>;
using IdBuckets = QList<std::shared_ptr<const IdBucket>>;
using AgentChunks = QList<Serial>; // ascending

bool isOpenReply(const Message &message)
{
    return message.pending() && !message.failed();
}

qsizetype bucketOf(const QString &id)
{
    return qsizetype(qHash(id) % size_t(idBuckets));
}

// The group a chunk's serial belongs to: groups hold the serials from one
// multiple of groupSize to the next (rounded down also below zero, where
// chunks added at the start take their serials).
Serial groupKey(Serial serial)
{
    return serial >= 0 ? serial / groupSize : -((-serial + groupSize - 1) / groupSize);
}

// Walks two lists of handles whose keys ascend without gaps, pairing equal
// keys: `only(inBefore, handle)` for a key on one side alone, `both(before,
// after)` for a key on both sides whose handles differ. Unchanged handles are
// passed over without touching what they point to.
template <typename Handle, typename Key, typename Only, typename Both>
void pairByKey(const QList<Handle> &a, Key a0, const QList<Handle> &b, Key b0, Only only, Both both)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a0 + i < b0 + j)) {
            only(true, a[i]);
            ++i;
        } else if (i == a.size() || b0 + j < a0 + i) {
            only(false, b[j]);
            ++j;
        } else {
            if (a[i] != b[j])
                both(a[i], b[j]);
            ++i;
            ++j;
        }
    }
}

} // namespace

// A run of messages. Its serial names its place for good: serials ascend along
// the list and stay when the chunk's messages are replaced.
struct MessageList::Chunk {
    Chunk() = default;
    // A chunk is copied to be changed: the copy starts without the encoding.
    Chunk(const Chunk &other) : serial(other.serial), items(other.items) {}
    Chunk &operator=(const Chunk &) = delete;

    Serial serial = 0;
    QList<Message> items;
    // The messages' encodings, each preceded by a comma.
    EncodingOnce encoded;
};

// Consecutive chunks whose serials share a group key.
struct MessageList::Group {
    QList<std::shared_ptr<const Chunk>> chunks;
    QList<qsizetype> ends; // ends[k]: messages in chunks 0 to k of this group

    Serial key() const { return groupKey(chunks.first()->serial); }
    qsizetype size() const { return ends.isEmpty() ? 0 : ends.last(); }
};

struct MessageList::State {
    QList<std::shared_ptr<const Group>> groups; // never empty ones
    QList<qsizetype> ends; // ends[g]: messages in groups 0 to g
    // Id to the serial of its chunk. Behind one handle, so that an edit that
    // keeps the ids (a token) copies no bucket handles at all.
    std::shared_ptr<const IdBuckets> byId;
    QHash<QString, std::shared_ptr<const AgentChunks>> byAgent;
    QHash<QString, qsizetype> openReplies; // per agent; agents without any are absent
    bool duplicateIds = false; // some id occurs twice: an id that goes needs a search
    bool stale = false;        // messages were edited in place; the index is out of date

    // Serials run without gaps along the list (a rebuild numbers the chunks
    // afresh, new chunks take the next serial at either end), so a chunk's
    // place follows from its serial without reading the other chunks.
    Serial firstKey() const { return groups.isEmpty() ? 0 : groups.first()->key(); }
    Serial lastSerial() const { return groups.last()->chunks.last()->serial; }

    struct Place {
        qsizetype group;
        qsizetype chunk;
    };

    Place placeOf(Serial serial) const
    {
        const qsizetype g = qsizetype(groupKey(serial) - firstKey());
        Q_ASSERT(g >= 0 && g < groups.size());
        const Group &group = *groups[g];
        const qsizetype c = qsizetype(serial - group.chunks.first()->serial);
        Q_ASSERT(c >= 0 && c < group.chunks.size());
        return {g, c};
    }

    const Chunk &chunkOf(Serial serial) const
    {
        const Place place = placeOf(serial);
        return *groups[place.group]->chunks[place.chunk];
    }

    template <typename Visit> void forEachChunk(Visit visit) const
    {
        for (const auto &group : groups)
            for (const auto &chunk : group->chunks)
                visit(*chunk);
    }

    std::optional<Serial> serialOf(const QString &id) const
    {
        const IdBucket &bucket = *(*byId)[bucketOf(id)];
        const auto found = bucket.constFind(id);
        if (found == bucket.cend())
            return std::nullopt;
        return *found;
    }

    void addId(const QString &id, Serial serial)
    {
        const qsizetype b = bucketOf(id);
        const auto held = (*byId)[b]->constFind(id);
        if (held != (*byId)[b]->cend()) {
            duplicateIds = true;
            // The first message with the id answers for it: a later holder
            // gives way to one that comes before it.
            if (*held <= serial)
                return;
        }
        auto buckets = std::make_shared<IdBuckets>(*byId);
        auto copy = std::make_shared<IdBucket>(*(*buckets)[b]);
        copy->insert(id, serial);
        (*buckets)[b] = std::move(copy);
        byId = std::move(buckets);
    }

    void dropId(const QString &id)
    {
        const qsizetype b = bucketOf(id);
        auto buckets = std::make_shared<IdBuckets>(*byId);
        auto copy = std::make_shared<IdBucket>(*(*buckets)[b]);
        copy->remove(id);
        (*buckets)[b] = std::move(copy);
        byId = std::move(buckets);
        if (!duplicateIds)
            return;
        // Another message with the same id now answers for it.
        for (const auto &group : std::as_const(groups)) {
            for (const auto &chunk : group->chunks) {
                for (const Message &message : chunk->items) {
                    if (message.id() == id) {
                        addId(id, chunk->serial);
                        return;
                    }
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

    void countOpen(const Message &message, qsizetype delta)
    {
        if (!isOpenReply(message))
            return;
        const qsizetype count = openReplies.value(message.agentId()) + delta;
        if (count > 0)
            openReplies.insert(message.agentId(), count);
        else
            openReplies.remove(message.agentId());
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
        openReplies.clear();
        forEachChunk([&](const Chunk &chunk) {
            for (const Message &message : chunk.items) {
                if (isOpenReply(message))
                    ++openReplies[message.agentId()];
                IdBucket &bucket = buckets[bucketOf(message.id())];
                if (bucket.contains(message.id()))
                    duplicateIds = true;
                else
                    bucket.insert(message.id(), chunk.serial);
                AgentChunks &serials = agents[message.agentId()];
                if (serials.isEmpty() || serials.last() != chunk.serial)
                    serials.append(chunk.serial);
            }
        });
        auto handles = std::make_shared<IdBuckets>();
        handles->reserve(idBuckets);
        for (IdBucket &bucket : buckets)
            handles->append(std::make_shared<const IdBucket>(std::move(bucket)));
        byId = std::move(handles);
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
    std::shared_ptr<Group> group;
    Serial serial = 0;
    for (qsizetype start = 0; start < messages.size(); start += chunkSize, ++serial) {
        if (serial % groupSize == 0) {
            group = std::make_shared<Group>();
            state->groups.append(group);
            state->ends.append(start);
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->serial = serial;
        chunk->items = messages.mid(start, chunkSize);
        group->chunks.append(std::move(chunk));
        group->ends.append(group->size() + qsizetype(group->chunks.last()->items.size()));
        state->ends.last() = start + group->chunks.last()->items.size();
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
    state().forEachChunk([&list](const Chunk &chunk) { list.append(chunk.items); });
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
    const qsizetype g = std::upper_bound(s.ends.cbegin(), s.ends.cend(), index) - s.ends.cbegin();
    const Group &group = *s.groups[g];
    const qsizetype inGroup = index - (g == 0 ? 0 : s.ends[g - 1]);
    const qsizetype c = std::upper_bound(group.ends.cbegin(), group.ends.cend(), inGroup) - group.ends.cbegin();
    const qsizetype start = c == 0 ? 0 : group.ends[c - 1];
    return group.chunks[c]->items[inGroup - start];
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
    for (const Message &message : s.chunkOf(*serial).items)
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
        for (const Message &message : s.chunkOf(serial).items)
            if (message.agentId() == agentId)
                result.append(message);
    return result;
}

bool MessageList::hasOpenReply(const QString &agentId) const
{
    const State &s = state();
    if (s.stale) {
        for (const Message &message : *this)
            if (message.agentId() == agentId && isOpenReply(message))
                return true;
        return false;
    }
    return s.openReplies.contains(agentId);
}

bool MessageList::replace(const QString &id, const Message &message)
{
    ensureIndexed();
    const auto serial = state().serialOf(id);
    if (!serial)
        return false;
    State &s = edit();
    const State::Place place = s.placeOf(*serial);
    auto group = std::make_shared<Group>(*s.groups[place.group]);
    auto chunk = std::make_shared<Chunk>(*group->chunks[place.chunk]);
    const qsizetype at = std::find_if(chunk->items.cbegin(), chunk->items.cend(),
                                      [&id](const Message &m) { return m.id() == id; })
        - chunk->items.cbegin();
    const Message old = chunk->items[at];
    chunk->items[at] = message;
    group->chunks[place.chunk] = chunk;
    s.groups[place.group] = std::move(group);
    if (old.id() != message.id()) {
        s.dropId(old.id());
        s.addId(message.id(), *serial);
    }
    if (old.agentId() != message.agentId()) {
        s.addAgentChunk(message.agentId(), *serial);
        s.checkAgentChunk(old.agentId(), *chunk);
    }
    // A token keeps its reply open: the counts stay as they are.
    if (old.agentId() != message.agentId() || isOpenReply(old) != isOpenReply(message)) {
        s.countOpen(old, -1);
        s.countOpen(message, +1);
    }
    return true;
}

void MessageList::append(const Message &message)
{
    ensureIndexed();
    State &s = edit();
    std::shared_ptr<Group> group;
    std::shared_ptr<Chunk> chunk;
    if (s.groups.isEmpty() || s.groups.last()->chunks.last()->items.size() >= chunkSize) {
        const Serial serial = s.groups.isEmpty() ? 0 : s.lastSerial() + 1;
        if (s.groups.isEmpty() || groupKey(serial) != s.groups.last()->key()) {
            group = std::make_shared<Group>();
            s.groups.append(group);
            s.ends.append(size());
        } else {
            group = std::make_shared<Group>(*s.groups.last());
            s.groups.last() = group;
        }
        chunk = std::make_shared<Chunk>();
        chunk->serial = serial;
        group->chunks.append(chunk);
        group->ends.append(group->size());
    } else {
        group = std::make_shared<Group>(*s.groups.last());
        s.groups.last() = group;
        chunk = std::make_shared<Chunk>(*group->chunks.last());
        group->chunks.last() = chunk;
    }
    chunk->items.append(message);
    ++group->ends.last();
    ++s.ends.last();
    s.countOpen(message, +1);
    s.addId(message.id(), chunk->serial);
    s.addAgentChunk(message.agentId(), chunk->serial);
}

void MessageList::prepend(const Message &message)
{
    ensureIndexed();
    State &s = edit();
    std::shared_ptr<Group> group;
    std::shared_ptr<Chunk> chunk;
    if (s.groups.isEmpty() || s.groups.first()->chunks.first()->items.size() >= chunkSize) {
        const Serial serial = s.groups.isEmpty() ? 0 : s.groups.first()->chunks.first()->serial - 1;
        if (s.groups.isEmpty() || groupKey(serial) != s.groups.first()->key()) {
            group = std::make_shared<Group>();
            s.groups.prepend(group);
            s.ends.prepend(0);
        } else {
            group = std::make_shared<Group>(*s.groups.first());
            s.groups.first() = group;
        }
        chunk = std::make_shared<Chunk>();
        chunk->serial = serial;
        group->chunks.prepend(chunk);
        group->ends.prepend(0);
    } else {
        group = std::make_shared<Group>(*s.groups.first());
        s.groups.first() = group;
        chunk = std::make_shared<Chunk>(*group->chunks.first());
        group->chunks.first() = chunk;
    }
    chunk->items.prepend(message);
    for (qsizetype &end : group->ends)
        ++end;
    for (qsizetype &end : s.ends)
        ++end;
    s.countOpen(message, +1);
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
    for (auto &group : s.groups) {
        auto ownGroup = std::make_shared<Group>(*group);
        for (auto &chunk : ownGroup->chunks) {
            auto own = std::make_shared<Chunk>(*chunk);
            own->items.detach();
            chunk = std::move(own);
        }
        group = std::move(ownGroup);
    }
    s.stale = true;
}

void MessageList::difference(const MessageList &before, const MessageList &after, QSet<QString> &ids,
                             QSet<QString> &agentIds)
{
    if (before._s == after._s)
        return;
    // Groups and chunks that kept their handle are unchanged; only the others
    // are compared, across chunks, so a message that merely moved to another
    // chunk counts as kept.
    QHash<QString, const Message *> gone;
    QList<const Message *> arrived;
    const auto chunkOnly = [&](bool inBefore, const std::shared_ptr<const Chunk> &chunk) {
        for (const Message &m : chunk->items) {
            if (inBefore)
                gone.insert(m.id(), &m);
            else
                arrived.append(&m);
        }
    };
    const auto chunkBoth = [&](const std::shared_ptr<const Chunk> &a, const std::shared_ptr<const Chunk> &b) {
        // A token replaces one message in place: the others are the same
        // records at the same positions and need no look-up.
        const bool sameLength = a->items.size() == b->items.size();
        for (qsizetype k = 0; k < std::max(a->items.size(), b->items.size()); ++k) {
            if (sameLength && a->items[k].isSameRecord(b->items[k]))
                continue;
            if (k < a->items.size())
                gone.insert(a->items[k].id(), &a->items[k]);
            if (k < b->items.size())
                arrived.append(&b->items[k]);
        }
    };
    const auto groupOnly = [&](bool inBefore, const std::shared_ptr<const Group> &group) {
        for (const auto &chunk : group->chunks)
            chunkOnly(inBefore, chunk);
    };
    const auto groupBoth = [&](const std::shared_ptr<const Group> &a, const std::shared_ptr<const Group> &b) {
        pairByKey(a->chunks, a->chunks.first()->serial, b->chunks, b->chunks.first()->serial, chunkOnly, chunkBoth);
    };
    const State &a = before.state();
    const State &b = after.state();
    pairByKey(a.groups, a.firstKey(), b.groups, b.firstKey(), groupOnly, groupBoth);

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

// ---- encoding --------------------------------------------------------------

void MessageList::appendEncoded(std::vector<QByteArrayView> &pieces) const
{
    bool first = true;
    state().forEachChunk([&](const Chunk &chunk) {
        const QByteArray &joined = chunk.encoded.get([&chunk] {
            qsizetype size = 0;
            for (const Message &message : chunk.items)
                size += 1 + message.encodedJson().size();
            QByteArray bytes;
            bytes.reserve(size);
            for (const Message &message : chunk.items)
                bytes.append(',').append(message.encodedJson());
            return bytes;
        });
        if (joined.isEmpty())
            return;
        // The array's first message has no comma before it.
        pieces.push_back(first ? QByteArrayView(joined).sliced(1) : QByteArrayView(joined));
        first = false;
    });
}

// ---- iteration -------------------------------------------------------------

MessageList::const_iterator::const_iterator(const State *state, qsizetype group) : _state(state), _group(group) {}

const Message &MessageList::const_iterator::operator*() const
{
    return _state->groups[_group]->chunks[_chunk]->items[_item];
}

MessageList::const_iterator &MessageList::const_iterator::operator++()
{
    const Group &group = *_state->groups[_group];
    if (++_item == group.chunks[_chunk]->items.size()) {
        _item = 0;
        if (++_chunk == group.chunks.size()) {
            _chunk = 0;
            ++_group;
        }
    }
    return *this;
}

MessageList::const_iterator MessageList::begin() const
{
    return const_iterator(_s.get(), 0);
}

MessageList::const_iterator MessageList::end() const
{
    return const_iterator(_s.get(), state().groups.size());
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
