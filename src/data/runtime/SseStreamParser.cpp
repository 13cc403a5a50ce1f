#include "data/runtime/SseStreamParser.h"

#include <algorithm>

namespace halvo {

namespace {

// The first of two line feeds in a row, from `from` on; -1 when there is none.
// Searching for the single character is much faster than for the pair.
qsizetype findBlankLine(QStringView text, qsizetype from)
{
    for (;;) {
        const qsizetype at = text.indexOf(u'\n', from);
        if (at < 0 || at + 1 >= text.size())
            return -1;
        if (text[at + 1] == u'\n')
            return at;
        from = at + 1;
    }
}

template <qsizetype N> bool hasPrefix(QStringView line, const char16_t (&prefix)[N])
{
    constexpr qsizetype length = N - 1;
    if (line.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (line[i].unicode() != prefix[i])
            return false;
    }
    return true;
}

// Trimming is rare (values usually come without surrounding space); the
// common case is checked inline.
QStringView trimmedView(QStringView value)
{
    if (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()))
        return value;
    return value.trimmed();
}

} // namespace

void SseStreamParser::append(QStringView text)
{
    // Drop what was read once it is at least half the buffer, so the buffer
    // never grows with the whole stream.
    if (_pos > 0 && _pos >= _buffer.size() / 2) {
        _buffer.remove(0, _pos);
        _scanFrom -= _pos;
        _pos = 0;
    }
    qsizetype from = 0;
    // A pair split across two chunks: the carriage return already waits at the end.
    if (!text.isEmpty() && text.front() == u'\n' && _buffer.size() > _pos && _buffer.back() == u'\r') {
        _buffer.chop(1);
        _scanFrom = std::max(_pos, std::min(_scanFrom, _buffer.size() - 1));
    }
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', from);
        if (cr < 0 || cr + 1 >= text.size()) {
            _buffer.append(text.mid(from));
            break;
        }
        if (text[cr + 1] == u'\n') {
            _buffer.append(text.mid(from, cr - from));
            from = cr + 1; // keep the line feed
        } else {
            _buffer.append(text.mid(from, cr + 1 - from));
            from = cr + 1;
        }
    }
}

std::optional<RunStep> SseStreamParser::next()
{
    return toStep(nextView());
}

std::optional<SseStreamParser::EventView> SseStreamParser::nextView()
{
    for (;;) {
        const qsizetype end = findBlankLine(QStringView(_buffer), std::max(_scanFrom, _pos));
        if (end < 0) {
            // A later chunk may complete a blank line whose first line feed is the last character.
            _scanFrom = std::max(_pos, _buffer.size() - 1);
            return std::nullopt;
        }
        const QStringView block = QStringView(_buffer).mid(_pos, end - _pos);
        _pos = end + 2;
        _scanFrom = _pos;
        if (auto event = viewBlock(block, _joined))
            return event;
    }
}

std::optional<RunStep> SseStreamParser::readBlock(QStringView block)
{
    QString joined;
    return toStep(viewBlock(block, joined));
}

std::optional<RunStep> SseStreamParser::toStep(const std::optional<EventView> &view)
{
    if (!view)
        return std::nullopt;
    return RunStep{view->id ? std::optional(view->id->toString()) : std::nullopt, view->event.toString(),
                   view->data.toString()};
}

std::optional<SseStreamParser::EventView> SseStreamParser::viewBlock(QStringView block, QString &joined)
{
    EventView view;
    bool hasEvent = false;
    int dataLines = 0;
    qsizetype start = 0;
    while (start <= block.size()) {
        qsizetype end = block.indexOf(u'\n', start);
        if (end < 0)
            end = block.size();
        const QStringView line = block.mid(start, end - start);
        start = end + 1;
        // Field names are told apart by their first letter before the whole
        // name is compared: this runs for every line of a long reply.
        if (line.isEmpty())
            continue;
        const char16_t first = line.front().unicode();
        if (first == u'd' && hasPrefix(line, u"data:")) {
            QStringView value = line.mid(5);
            if (!value.isEmpty() && value.front() == u' ')
                value = value.mid(1);
            if (dataLines == 0) {
                view.data = value;
            } else {
                if (dataLines == 1)
                    joined = view.data.toString();
                joined.append(u'\n');
                joined.append(value);
            }
            ++dataLines;
        } else if (first == u'e' && hasPrefix(line, u"event:")) {
            view.event = trimmedView(line.mid(6));
            hasEvent = true;
        } else if (first == u'i' && hasPrefix(line, u"id:")) {
            view.id = trimmedView(line.mid(3));
        }
    }
    if (!hasEvent || dataLines == 0)
        return std::nullopt;
    if (dataLines > 1)
        view.data = joined;
    return view;
}

} // namespace halvo
