#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace halvo {

// Compact JSON in the order the calls are made. Key order is part of our file
// and request formats, which QJsonDocument cannot keep (QJsonObject sorts).
// Integers are written without fraction or exponent; reals always carry a
// fraction or exponent ("1.0"). The output is UTF-8.
class JsonWriter {
public:
    JsonWriter &beginObject();
    // Closing with nothing open throws std::logic_error.
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(QStringView name);

    JsonWriter &value(QStringView text);
    JsonWriter &value(const QString &text) { return value(QStringView(text)); }
    JsonWriter &value(const char *text) { return value(QString::fromUtf8(text)); }
    JsonWriter &value(bool flag);
    JsonWriter &value(int number) { return value(qint64(number)); }
    JsonWriter &value(qint64 number);
    JsonWriter &real(double number);
    JsonWriter &null();
    // A value as Qt holds it (maps that came from JSON): object keys come out in
    // QJsonObject's order; whole doubles are written as integers.
    JsonWriter &value(const QJsonValue &json);
    // Text that is already encoded JSON (a cached record).
    JsonWriter &raw(const QByteArray &json);

    // Shorthands for "key then value".
    template <typename T> JsonWriter &field(QStringView name, const T &v) { return key(name).value(v); }
    JsonWriter &nullField(QStringView name) { return key(name).null(); }
    // Only when there is a value; nothing at all otherwise.
    template <typename T> JsonWriter &fieldIfSet(QStringView name, const std::optional<T> &v)
    {
        return v ? field(name, *v) : *this;
    }
    // The value, or null when there is none.
    template <typename T> JsonWriter &fieldOrNull(QStringView name, const std::optional<T> &v)
    {
        return v ? field(name, *v) : nullField(name);
    }
    // A list of texts, only when it holds any.
    JsonWriter &listIfAny(QStringView name, const QStringList &items);

    const QByteArray &data() const { return _out; }
    QByteArray take() { return std::move(_out); }

    static QByteArray encode(const QJsonValue &json);
    static void appendString(QByteArray &out, QStringView text);

private:
    void separate();
    void close(char bracket);
    QByteArray _out;
    std::vector<bool> _first; // per open container: nothing written yet
    bool _afterKey = false;
};

} // namespace halvo
