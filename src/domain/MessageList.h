#pragma once
#include "domain/Message.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace halvo {

// The messages of all agents in their stored order, as a value that is cheap to
// copy and cheap to change in one place, however many messages it holds.
//
// The messages sit in chunks of a few dozen, and the chunks in groups of a few
// dozen, all shared between copies; changing one message copies its chunk, its
// group and the short list of group handles, never the messages themselves nor
// a list as long as the workspace. An index finds a message by id and an
// agent's messages without walking the whole list.
//
// It reads like a QList<Message> (iteration, size, at, append, removeIf) and
// converts to and from one, so bulk edits can still build a plain list.
class MessageList {
    struct Chunk;
    struct Group;
    struct State;

public:
    MessageList();
    MessageList(const QList<Message> &messages); // NOLINT: a plain list converts implicitly
    MessageList(std::initializer_list<Message> messages);
    MessageList(const MessageList &) = default;
    MessageList(MessageList &&) noexcept = default;
    MessageList &operator=(const MessageList &) = default;
    MessageList &operator=(MessageList &&) noexcept = default;
    ~MessageList();

    QList<Message> toList() const;
    operator QList<Message>() const { return toList(); } // NOLINT: reads like the list it replaces

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // Positional access searches the groups' and chunks' boundaries, not the messages.
    const Message &at(qsizetype index) const;
    const Message &operator[](qsizetype index) const { return at(index); }
    const Message &first() const { return at(0); }
    const Message &last() const { return at(size() - 1); }

    // --- The index ---------------------------------------------------------
    // The message with this id (the first one, should an id repeat); null when
    // there is none. The pointer is valid while this list is unchanged.
    const Message *find(const QString &id) const;
    bool contains(const QString &id) const { return find(id) != nullptr; }
    // The agent's messages in stored order.
    QList<Message> ofAgent(const QString &agentId) const;
    // Whether one of the agent's messages is a reply under way (pending and
    // not failed). Counted as the list changes, so asking costs no walk.
    bool hasOpenReply(const QString &agentId) const;

    // --- Edits -------------------------------------------------------------
    // Puts `message` where the message with `id` is; false when there is none.
    bool replace(const QString &id, const Message &message);
    void append(const Message &message);
    void prepend(const Message &message);
    MessageList &operator<<(const Message &message)
    {
        append(message);
        return *this;
    }
    void reserve(qsizetype) {}
    // Removes the messages for which `remove` is true; gives how many went.
    template <typename Predicate> qsizetype removeIf(Predicate remove);

    // True when both hold the very same messages (shared, not compared).
    bool isSharedWith(const MessageList &other) const { return _s == other._s; }
    // Ids of the messages added, removed or replaced between two lists, and
    // the agents they belong to. Costs the chunks that differ, not the list.
    static void difference(const MessageList &before, const MessageList &after, QSet<QString> &ids,
                           QSet<QString> &agentIds);

    // --- Encoding ------------------------------------------------------------
    // The inside of the stored messages array (each message's JSON, separated
    // by commas), appended to `pieces` as consecutive parts: one per chunk,
    // joined on first use and kept while the chunk is unchanged, so a save
    // after a token joins one chunk again. Valid while this list is unchanged.
    void appendEncoded(std::vector<QByteArrayView> &pieces) const;

    // --- Iteration in stored order -------------------------------------------
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Message;
        using difference_type = qsizetype;
        using pointer = const Message *;
        using reference = const Message &;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator &operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator &other) const
        {
            return _group == other._group && _chunk == other._chunk && _item == other._item;
        }

    private:
        friend class MessageList;
        const_iterator(const State *state, qsizetype group);
        const State *_state = nullptr;
        qsizetype _group = 0;
        qsizetype _chunk = 0;
        qsizetype _item = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Editing every message in place (for building test data and bulk
    // rewrites): the list stops sharing its chunks, and the index is made
    // again before the next look-up.
    class Editor {
    public:
        explicit Editor(MessageList &list) : _list(list) {}
        class iterator {
        public:
            Message &operator*() const;
            iterator &operator++();
            bool operator==(const iterator &other) const { return _inner == other._inner; }

        private:
            friend class Editor;
            explicit iterator(const_iterator inner) : _inner(inner) {}
            const_iterator _inner;
        };
        iterator begin();
        iterator end();

    private:
        MessageList &_list;
    };
    Editor::iterator begin() { return Editor(*this).begin(); }
    Editor::iterator end() { return Editor(*this).end(); }

    // Builds the index now if an in-place edit left it stale; a Workspace does
    // this once when it is made, so its list is never re-indexed while shared.
    void ensureIndexed();

private:
    const State &state() const { return *_s; }
    // The state, no longer shared with any other list.
    State &edit();
    void rebuild(const QList<Message> &messages);
    // Gives every chunk its own copy, so that messages can be edited in place.
    void thaw();

    std::shared_ptr<State> _s;
};

// ---- template definitions -------------------------------------------------

template <typename Predicate> qsizetype MessageList::removeIf(Predicate remove)
{
    QList<Message> kept;
    kept.reserve(size());
    qsizetype removed = 0;
    for (const Message &message : std::as_const(*this)) {
        if (remove(message))
            ++removed;
        else
            kept.append(message);
    }
    if (removed > 0)
        rebuild(kept);
    return removed;
}

} // namespace halvo
