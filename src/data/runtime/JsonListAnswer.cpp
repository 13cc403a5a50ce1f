#include "data/runtime/JsonListAnswer.h"

#include "data/runtime/AgentRuntimeException.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvo {

namespace {

using Type = JsonBytes::Type;

// As deep as QJsonDocument reads: the top object counts as one.
constexpr int maxDepth = 1024;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the run of a text's bytes that need no care ends (ASCII other than
// the quote and the backslash): most of a long answer is such runs, sixteen
// bytes a step where the processor allows.
const char *plainRun(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A byte's top bit is set where it matches, and where it is not ASCII.
        const __m128i stops
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), bytes);
        if (const int mask = _mm_movemask_epi8(stops))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && uchar(*p) < 0x80)
        ++p;
    return p;
}

// A number's text as QJsonDocument turns it into a value: a whole number
// that 64 bits hold is kept as one, anything else as a double, and what
// QByteArray's conversions refuse makes the answer unreadable.
std::optional<QJsonValue> numberValue(const char *begin, const char *end, bool integral)
{
    // Whole numbers of up to 18 digits, nearly every number a list holds,
    // are what toLongLong gives them without asking it.
    const qsizetype sign = begin < end && *begin == '-' ? 1 : 0;
    if (integral && end - begin - sign > 0 && end - begin - sign <= 18
        && std::all_of(begin + sign, end, [](char c) { return isDigit(c); })) {
        qint64 whole = 0;
        for (const char *digit = begin + sign; digit < end; ++digit)
            whole = whole * 10 + (*digit - '0');
        return QJsonValue(sign ? -whole : whole);
    }
    const QByteArray text = QByteArray::fromRawData(begin, end - begin);
    bool ok = false;
    if (integral) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QJsonValue(qint64(whole));
    }
    const double number = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 && std::trunc(number) == number)
        return QJsonValue(qint64(number));
    return QJsonValue(number);
}

// A member found in an object: where its key's text and its value lie.
struct Member {
    const char *keyBegin;
    const char *keyEnd;
    const char *valueBegin;
    const char *valueEnd;
    Type type;
};

// Reads JSON the way QJsonDocument does, byte for byte: the same grammar
// (which lets "\a" stand for "a" and takes a number's text as QByteArray's
// conversions do), the same nesting limit, strings as strict UTF-8. Strings
// decode into UTF-16 units when given where to put them.
class Scanner {
public:
    Scanner(const char *begin, const char *end)
        : _p(begin)
        , _end(end)
    {
    }

    // A whole answer: an object, with white space and a byte order mark
    // around it; `found` is called with each member of that object.
    template <typename Found> bool document(Found &&found)
    {
        if (_end - _p > 3 && std::memcmp(_p, "\xef\xbb\xbf", 3) == 0)
            _p += 3;
        if (!more() || *_p != '{')
            return false;
        ++_p;
        return members(found) && !more();
    }

    // The value at the current byte (no white space before it).
    bool value(Type &type)
    {
        switch (*_p) {
        case '{':
            ++_p;
            type = Type::object;
            return object();
        case '[':
            ++_p;
            type = Type::array;
            return array();
        case '"':
            ++_p;
            type = Type::string;
            return string(nullptr);
        case 'n':
            type = Type::null;
            return word("null");
        case 't':
            type = Type::boolean;
            return word("true");
        case 'f':
            type = Type::boolean;
            return word("false");
        default:
            type = Type::number;
            return number(nullptr);
        }
    }

    // The characters of a string whose opening quote is behind, up to and
    // past its closing quote; `out` receives at most one unit per byte read.
    bool string(char16_t *out, qsizetype *written = nullptr)
    {
        char16_t *const start = out;
        for (;;) {
            const char *const run = plainRun(_p, _end);
            if (out)
                for (const char *byte = _p; byte < run; ++byte)
                    *out++ = uchar(*byte);
            _p = run;
            if (_p >= _end)
                return false;
            if (*_p == '"') {
                ++_p;
                if (written)
                    *written = out - start;
                return true;
            }
            if (*_p == '\\' ? !escape(out) : !utf8(out))
                return false;
        }
    }

    // A number at the current byte, in QJsonDocument's looser grammar
    // ("1." and "-.5" are handed to the conversion, which decides).
    bool number(QJsonValue *out)
    {
        const char *const begin = _p;
        bool integral = true;
        if (_p < _end && *_p == '-')
            ++_p;
        if (_p < _end && *_p == '0')
            ++_p;
        else
            while (_p < _end && isDigit(*_p))
                ++_p;
        if (_p < _end && *_p == '.') {
            ++_p;
            for (; _p < _end && isDigit(*_p); ++_p)
                integral = integral && *_p == '0';
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            integral = false;
            ++_p;
            if (_p < _end && (*_p == '-' || *_p == '+'))
                ++_p;
            while (_p < _end && isDigit(*_p))
                ++_p;
        }
        if (_p >= _end)
            return false;
        const std::optional<QJsonValue> value = numberValue(begin, _p, integral);
        if (value && out)
            *out = *value;
        return value.has_value();
    }

    // Calls `found` with each member of the object whose "{" is behind, in
    // order, and goes past its "}".
    template <typename Found> bool members(Found &&found)
    {
        return sequence('}', [&] {
            if (*_p != '"')
                return false;
            Member member;
            member.keyBegin = ++_p;
            if (!string(nullptr))
                return false;
            member.keyEnd = _p - 1;
            if (!more() || *_p != ':')
                return false;
            ++_p;
            if (!more())
                return false;
            member.valueBegin = _p;
            if (!value(member.type))
                return false;
            member.valueEnd = _p;
            found(member);
            return true;
        });
    }

    // The same for the items of the array whose "[" is behind.
    template <typename Found> bool items(Found &&found)
    {
        return sequence(']', [&] {
            const char *const begin = _p;
            Type type;
            if (!value(type))
                return false;
            found(begin, _p, type);
            return true;
        });
    }

private:
    // Reads the comma-separated entries of an object or array up to `close`
    // (its opening bracket is behind), each through `entry`, and goes past
    // `close`.
    template <typename Entry> bool sequence(char close, Entry &&entry)
    {
        if (++_depth > maxDepth || !more())
            return false;
        if (*_p != close) {
            for (;;) {
                if (!entry() || !more())
                    return false;
                if (*_p == close)
                    break;
                if (*_p != ',')
                    return false;
                ++_p;
                if (!more())
                    return false;
            }
        }
        ++_p;
        --_depth;
        return true;
    }

    bool object()
    {
        return members([](const Member &) {});
    }
    bool array()
    {
        return items([](const char *, const char *, Type) {});
    }

    // Skips white space; false at the end.
    bool more()
    {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
        return _p < _end;
    }

    // null, true, false; like QJsonDocument, it wants a byte after the word.
    bool word(const char *text)
    {
        const auto length = qsizetype(std::strlen(text));
        if (_end - _p <= length || std::memcmp(_p, text, size_t(length)) != 0)
            return false;
        _p += length;
        return true;
    }

    bool escape(char16_t *&out)
    {
        ++_p; // the backslash
        if (_p >= _end)
            return false;
        const auto c = uchar(*_p++);
        char16_t unit = c;
        switch (c) {
        case 'b':
            unit = 0x08;
            break;
        case 'f':
            unit = 0x0c;
            break;
        case 'n':
            unit = 0x0a;
            break;
        case 'r':
            unit = 0x0d;
            break;
        case 't':
            unit = 0x09;
            break;
        case 'u':
            // One UTF-16 unit, also half of a pair or a lone half.
            if (_end - _p < 4)
                return false;
            unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(*_p++);
                if (digit < 0)
                    return false;
                unit = char16_t(unit << 4 | digit);
            }
            break;
        default:
            // Any other ASCII character stands for itself ("\"", "\\", "\/",
            // and "\a" too); the bytes of a longer character after a
            // backslash never make valid UTF-8 on their own.
            if (c >= 0x80)
                return false;
        }
        if (out)
            *out++ = unit;
        return true;
    }

    // One character of two to four bytes: no overlong forms, no surrogates,
    // nothing beyond U+10FFFF, nothing cut off.
    bool utf8(char16_t *&out)
    {
        const auto *bytes = reinterpret_cast<const uchar *>(_p);
        const uchar lead = bytes[0];
        int length = 0;
        char32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (_end - _p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((bytes[i] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (bytes[i] & 0x3f);
        }
        static constexpr char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        _p += length;
        if (out) {
            if (QChar::requiresSurrogates(code)) {
                *out++ = QChar::highSurrogate(code);
                *out++ = QChar::lowSurrogate(code);
            } else {
                *out++ = char16_t(code);
            }
        }
        return true;
    }

    const char *_p;
    const char *_end;
    int _depth = 0;
};

// The text of a checked string's characters (between its quotes).
QString decoded(const char *begin, const char *end)
{
    if (plainRun(begin, end) == end)
        return QString::fromLatin1(begin, end - begin); // ASCII only, and checked
    QString text(end - begin, Qt::Uninitialized);
    Scanner scanner(begin, end + 1); // with its closing quote
    qsizetype written = 0;
    scanner.string(reinterpret_cast<char16_t *>(text.data()), &written);
    text.truncate(written);
    return text;
}

// A checked string's characters read as `text`: compared byte for byte
// while they are plain ASCII, decoded otherwise.
bool sameText(const char *begin, const char *end, QLatin1StringView text)
{
    if (plainRun(begin, end) == end)
        return QByteArrayView(begin, end - begin) == QByteArrayView(text.data(), text.size());
    return decoded(begin, end) == text;
}

[[noreturn]] void unreadable()
{
    throw AgentRuntimeException();
}

} // namespace

QString JsonBytes::toString() const
{
    if (_type != Type::string)
        return {};
    const char *data = _answer.constData();
    return decoded(data + _begin + 1, data + _end - 1);
}

bool JsonBytes::isText(QLatin1StringView text) const
{
    const char *data = _answer.constData();
    return _type == Type::string && sameText(data + _begin + 1, data + _end - 1, text);
}

bool JsonBytes::toBool() const
{
    return _type == Type::boolean && _answer.at(_begin) == 't';
}

QJsonValue JsonBytes::toValue() const
{
    const char *data = _answer.constData();
    switch (_type) {
    case Type::undefined:
        return QJsonValue(QJsonValue::Undefined);
    case Type::null:
        return QJsonValue(QJsonValue::Null);
    case Type::boolean:
        return QJsonValue(toBool());
    case Type::number: {
        QJsonValue number;
        Scanner(data + _begin, data + _answer.size()).number(&number);
        return number;
    }
    case Type::string:
        return QJsonValue(toString());
    case Type::array:
        return QJsonDocument::fromJson(QByteArray::fromRawData(data + _begin, _end - _begin)).array();
    case Type::object:
        return toObject();
    }
    return {};
}

QJsonObject JsonBytes::toObject() const
{
    if (_type != Type::object)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromRawData(_answer.constData() + _begin, _end - _begin)).object();
}

JsonBytes JsonBytes::value(QLatin1StringView key) const
{
    JsonBytes member;
    read({ { key, &member } });
    return member;
}

void JsonBytes::read(std::initializer_list<std::pair<QLatin1StringView, JsonBytes *>> members) const
{
    if (_type != Type::object)
        return;
    const char *data = _answer.constData();
    Scanner scanner(data + _begin + 1, data + _end);
    scanner.members([&](const Member &member) {
        // The key is decoded only when it holds more than plain ASCII.
        const bool plain = plainRun(member.keyBegin, member.keyEnd) == member.keyEnd;
        const QByteArrayView raw(member.keyBegin, member.keyEnd - member.keyBegin);
        const QString key = plain ? QString() : decoded(member.keyBegin, member.keyEnd);
        for (const auto &[wanted, target] : members)
            if (plain ? raw == QByteArrayView(wanted.data(), wanted.size()) : key == wanted)
                *target = JsonBytes(_answer, member.valueBegin - data, member.valueEnd - data, member.type);
    });
}

JsonListAnswer JsonListAnswer::read(const QByteArray &answer, QLatin1StringView key)
{
    const char *data = answer.constData();
    // One pass checks the whole answer and notes where the list lies (of two
    // equal keys, the later)...
    std::optional<Member> list;
    Scanner whole(data, data + answer.size());
    const bool readable = whole.document([&](const Member &member) {
        if (sameText(member.keyBegin, member.keyEnd, key))
            list = member;
    });
    if (!readable)
        unreadable();
    JsonListAnswer result;
    if (!list || list->type != Type::array)
        return result;
    result.hasList = true;
    // ...and a second walks the list alone, noting where each object lies.
    Scanner items(list->valueBegin + 1, list->valueEnd);
    items.items([&](const char *begin, const char *end, Type type) {
        if (type == Type::object)
            result.objects.append(JsonBytes(answer, begin - data, end - data, type));
    });
    return result;
}

JsonListAnswer JsonListAnswer::fromObject(const QJsonObject &answer, QLatin1StringView key)
{
    return read(QJsonDocument(answer).toJson(QJsonDocument::Compact), key);
}

} // namespace halvo
