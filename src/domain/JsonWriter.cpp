/*
 * Appends JSON text piece by piece to one byte array. Before a key or value is written, separate()
 * decides whether a comma is due, from a stack with one flag per open container and from
 * _afterKey, which is set between a key and its value. Strings go through appendString, which
 * escapes what JSON requires and keeps unpaired surrogates. The caller must pair keys with values
 * and close what it opens; just a close with nothing open is caught.
 */
#include "domain/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace halvo {

void JsonWriter::separate()
{
    // The value after a key follows the colon directly. In {"a":1,"b":2} the comma is written by
    // the call for key b, not by the values.
    if (_afterKey) {
        _afterKey = false;
        return;
    }
    // Outside any container there is no flag to consult and no comma is written.
    if (!_first.empty()) {
        if (!_first.back())
            _out += ',';
        _first.back() = false;
    }
}

JsonWriter &JsonWriter::beginObject()
{
    separate();
    _out += '{';
    // Pushed after separate(), which must first settle the comma in the enclosing container. The
    // new container starts with its own fresh flag.
    _first.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    close('}');
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    separate();
    _out += '[';
    _first.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    close(']');
    return *this;
}

void JsonWriter::close(char bracket)
{
    // A close without its open is a fault of the caller; the output stays
    // as it was instead of turning into something that is not JSON.
    if (_first.empty())
        throw std::logic_error("JsonWriter: nothing is open to close");
    _out += bracket;
    _first.pop_back();
}

JsonWriter &JsonWriter::listIfAny(QStringView name, const QStringList &items)
{
    // Must come before the key is written, or an empty list would leave a key without a value.
    if (items.isEmpty())
        return *this;
    key(name).beginArray();
    for (const QString &item : items)
        value(item);
    return endArray();
}

JsonWriter &JsonWriter::key(QStringView name)
{
    separate();
    // appendString writes no separator of its own; going through value() would ask for a second
    // comma.
    appendString(_out, name);
    _out += ':';
    _afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(QStringView text)
{
    separate();
    appendString(_out, text);
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    separate();
    _out += flag ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    separate();
    _out += QByteArray::number(number);
    return *this;
}

JsonWriter &JsonWriter::real(double number)
{
    separate();
    // JSON has no form for NaN or infinity, so they become null.
    if (!std::isfinite(number)) {
        _out += "null";
        return *this;
    }
    char buffer[64];
    // Gives the shortest text that reads back as the same double, independent of the locale. The
    // buffer is far larger than that text can get.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    QByteArray text(buffer, int(result.ptr - buffer));
    // A whole number comes out bare, so 1.0 arrives as "1" and gets ".0" to stay recognisable as a
    // real. A text such as "1e+22" already has its exponent.
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    _out += text;
    return *this;
}

JsonWriter &JsonWriter::null()
{
    separate();
    _out += "null";
    return *this;
}

JsonWriter &JsonWriter::value(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return null();
    case QJsonValue::Bool:
        return value(json.toBool());
    case QJsonValue::String:
        return value(json.toString());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // The finite and range tests guard the cast. 3.0 is written as 3, while 2.5 and 1e300 go
        // to real.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return value(qint64(d));
        return real(d);
    }
    case QJsonValue::Array: {
        // Nested values come back into this function, one level of recursion per level of JSON.
        beginArray();
        for (const QJsonValue &item : json.toArray())
            value(item);
        return endArray();
    }
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            key(it.key()).value(it.value());
        return endObject();
    }
    }
    return null();
}

JsonWriter &JsonWriter::raw(const QByteArray &json)
{
    // The text counts as one value for the commas. It is not checked, so it must be a complete
    // JSON value.
    separate();
    _out += json;
    return *this;
}

QByteArray JsonWriter::encode(const QJsonValue &json)
{
    JsonWriter writer;
    writer.value(json);
    return writer.take();
}

namespace {

// A UTF-16 unit as the JSON escape \uXXXX.
void appendUnitEscape(QByteArray &out, char16_t unit)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += "\\u";
    // Takes four bits at a time from the top: unit 0x1f gives the digits 0, 0, 1, f.
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigits[(unit >> shift) & 0xF];
}

void appendEscapedUtf8(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // char may be signed; without the cast the bytes of a non-ASCII character could be
        // negative and be taken for control characters below 0x20.
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (u < 0x20)
                appendUnitEscape(out, u);
            else
                out += c;
        }
    }
}

// Half of a character (a surrogate without its partner) has no UTF-8 form:
// it is written as the escape it was most likely read from, so that what was
// read is written back unchanged.
bool isLoneSurrogate(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    // A high surrogate is paired when a low one follows directly, so one at the end of the text is
    // alone.
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

void appendSplittingLoneSurrogates(QByteArray &out, QStringView text)
{
    // The first unit not yet written. For "ab", a lone 0xd800 and "c", the loop writes ab and the
    // escape and moves start to 3; the call after the loop writes c.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSurrogate() || !isLoneSurrogate(text, i))
            continue;
        // The text before the lone half goes out first, to keep the order. The half itself must
        // not reach toUtf8, which would replace it with another character.
        appendEscapedUtf8(out, text.sliced(start, i - start));
        appendUnitEscape(out, text.at(i).unicode());
        start = i + 1;
    }
    appendEscapedUtf8(out, text.sliced(start));
}

} // namespace

void JsonWriter::appendString(QByteArray &out, QStringView text)
{
    out += '"';
    appendSplittingLoneSurrogates(out, text);
    out += '"';
}

} // namespace halvo
