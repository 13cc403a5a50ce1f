#pragma once
// Long list answers (a workspace's tool calls, the device requests, an
// agent's schedules) read straight from their bytes. Reading such an answer
// whole builds a map for every entry before the first row can show; here the
// answer is checked once, as strictly as every other JSON answer, and an
// entry's members are found and decoded only when something asks for them.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

namespace halvo {

// One value inside a checked answer, kept as its bytes (it shares the
// answer's). It reads like the QJsonValue that reading the answer whole
// gives: of two equal keys the later counts, a missing member is undefined,
// numbers and texts are decoded the same way.
class JsonBytes {
public:
    enum class Type : quint8 { undefined, null, boolean, number, string, array, object };

    JsonBytes() = default;

    Type type() const { return _type; }
    bool isUndefined() const { return _type == Type::undefined; }
    bool isNull() const { return _type == Type::null; }
    bool isNumber() const { return _type == Type::number; }
    bool isString() const { return _type == Type::string; }
    bool isObject() const { return _type == Type::object; }

    // The text of a string; empty for any other type.
    QString toString() const;
    // A string that is exactly `text` (decoded only when it holds escapes).
    bool isText(QLatin1StringView text) const;
    // True only for the JSON value true.
    bool toBool() const;
    // The value as a QJsonValue; an object or array is read whole.
    QJsonValue toValue() const;
    // The object read whole; empty for any other type.
    QJsonObject toObject() const;

    // The member `key` of an object; undefined when it is missing or this is no object.
    JsonBytes value(QLatin1StringView key) const;
    // Several members in one pass over the object: each pointer receives its
    // key's member (left undefined when missing).
    void read(std::initializer_list<std::pair<QLatin1StringView, JsonBytes *>> members) const;

private:
    friend struct JsonListAnswer;
    JsonBytes(QByteArray answer, qsizetype begin, qsizetype end, Type type)
        : _answer(std::move(answer))
        , _begin(begin)
        , _end(end)
        , _type(type)
    {
    }

    QByteArray _answer;
    qsizetype _begin = 0; // the value's first byte in the answer
    qsizetype _end = 0; // one past its last byte
    Type _type = Type::undefined;
};

// A service answer whose content is one long list under a known key.
struct JsonListAnswer {
    // The key holds an array; anything else there counts as no list.
    bool hasList = false;
    // The list's items that are objects, in order; other items are left out.
    QList<JsonBytes> objects;

    // Checks the whole answer as every JSON answer of the service is checked
    // (strict UTF-8 and JSON, an object at the top, nesting at most 1,024
    // deep) and throws the unreadable answer's AgentRuntimeException for
    // anything else.
    static JsonListAnswer read(const QByteArray &answer, QLatin1StringView key);
    // The same for an answer that is already read whole.
    static JsonListAnswer fromObject(const QJsonObject &answer, QLatin1StringView key);
};

} // namespace halvo
