#include "markdown/MarkdownParser.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace halvo::markdown {

namespace {

using namespace Qt::StringLiterals;

const QHash<QString, QString> &symbolTable()
{
    static const QHash<QString, QString> table{
        {u"rightarrow"_s, u"→"_s}, {u"to"_s, u"→"_s},         {u"Rightarrow"_s, u"⇒"_s},
        {u"leftarrow"_s, u"←"_s},  {u"Leftarrow"_s, u"⇐"_s},  {u"leftrightarrow"_s, u"↔"_s},
        {u"Leftrightarrow"_s, u"⇔"_s}, {u"uparrow"_s, u"↑"_s}, {u"downarrow"_s, u"↓"_s},
        {u"times"_s, u"×"_s},      {u"cdot"_s, u"·"_s},       {u"approx"_s, u"≈"_s},
        {u"neq"_s, u"≠"_s},        {u"ne"_s, u"≠"_s},         {u"leq"_s, u"≤"_s},
        {u"le"_s, u"≤"_s},         {u"geq"_s, u"≥"_s},        {u"ge"_s, u"≥"_s},
        {u"pm"_s, u"±"_s},         {u"ldots"_s, u"…"_s},      {u"dots"_s, u"…"_s},
        {u"checkmark"_s, u"✓"_s},  {u"infty"_s, u"∞"_s},      {u"degree"_s, u"°"_s},
    };
    return table;
}

const QRegularExpression &mathPattern()
{
    static const QRegularExpression re(u"\\$([^$\\n]{1,80})\\$"_s);
    return re;
}

const QRegularExpression &commandPattern()
{
    static const QRegularExpression re(u"\\\\([A-Za-z]+)"_s);
    return re;
}

// \b here is the ASCII word boundary on purpose: no Unicode properties.
const QRegularExpression &arrowPattern()
{
    static const QRegularExpression re(
        u"\\\\(rightarrow|leftarrow|Rightarrow|Leftarrow|leftrightarrow|Leftrightarrow)\\b"_s);
    return re;
}

QString rewriteMath(const QRegularExpressionMatch &match)
{
    const QString inner = match.captured(1);
    if (!commandPattern().match(inner).hasMatch())
        return match.captured(0);
    QString rewritten;
    qsizetype at = 0;
    auto commands = commandPattern().globalMatch(inner);
    while (commands.hasNext()) {
        const auto command = commands.next();
        rewritten += QStringView(inner).mid(at, command.capturedStart(0) - at);
        const auto symbol = symbolTable().constFind(command.captured(1));
        rewritten += symbol != symbolTable().constEnd() ? *symbol : command.captured(0);
        at = command.capturedEnd(0);
    }
    rewritten += QStringView(inner).mid(at);
    if (commandPattern().match(rewritten).hasMatch())
        return match.captured(0);
    rewritten.remove(u'{');
    rewritten.remove(u'}');
    return rewritten.trimmed();
}

template <typename Rewrite>
QString replaceAll(const QString &text, const QRegularExpression &pattern, Rewrite rewrite)
{
    auto matches = pattern.globalMatch(text);
    if (!matches.hasNext())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (matches.hasNext()) {
        const auto match = matches.next();
        out += QStringView(text).mid(at, match.capturedStart(0) - at);
        out += rewrite(match);
        at = match.capturedEnd(0);
    }
    out += QStringView(text).mid(at);
    return out;
}

QString tidyPiece(QStringView piece)
{
    if (!piece.contains(u'\\'))
        return piece.toString();
    const QString math = replaceAll(piece.toString(), mathPattern(), rewriteMath);
    return replaceAll(math, arrowPattern(), [](const QRegularExpressionMatch &arrow) {
        return symbolTable().value(arrow.captured(1));
    });
}

// The line patterns, matched by hand against whole trimmed lines: a message
// of many short lines asks several of them per line, and a pattern engine's
// set-up per call would then cost more than the rest of the parse. Their
// white space is Unicode white space, like trimming takes, and also U+180E,
// which the "\s" of a pattern takes as well; digits are ASCII only.
bool isLineSpace(QChar c) { return c.isSpace() || c.unicode() == 0x180E; }
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// After a marker that ends at `at`: at least one white space, then text that
// begins with another character. Where that text begins, or -1.
qsizetype textAfterSpace(QStringView t, qsizetype at)
{
    if (at >= t.size() || !isLineSpace(t[at]))
        return -1;
    while (at < t.size() && isLineSpace(t[at]))
        ++at;
    return at < t.size() ? at : -1;
}

qsizetype runOf(QStringView t, qsizetype from, QChar c)
{
    qsizetype at = from;
    while (at < t.size() && t[at] == c)
        ++at;
    return at - from;
}

// Where a marked line's text begins (-1: the line is not of that kind), and
// the length of its marker.
struct LineMatch {
    qsizetype textStart = -1;
    qsizetype marker = 0;
    explicit operator bool() const { return textStart >= 0; }
};

// One to six "#", white space and text; the marker's length is the level.
LineMatch headingLine(QStringView t)
{
    const qsizetype level = runOf(t, 0, u'#');
    if (level < 1 || level > 6)
        return {};
    return {textAfterSpace(t, level), level};
}

LineMatch bulletLine(QStringView t)
{
    if (t.isEmpty() || (t.front() != u'-' && t.front() != u'*'))
        return {};
    return {textAfterSpace(t, 1), 1};
}

// ASCII digits, ".", white space and text; `marker` is the number of digits.
LineMatch numberedLine(QStringView t)
{
    qsizetype digits = 0;
    while (digits < t.size() && isAsciiDigit(t[digits]))
        ++digits;
    if (digits == 0 || digits >= t.size() || t[digits] != u'.')
        return {};
    return {textAfterSpace(t, digits + 1), digits};
}

// ">", at most one white space, and text that begins with another character.
LineMatch quoteLine(QStringView t)
{
    if (t.size() < 2 || t.front() != u'>')
        return {};
    if (!isLineSpace(t[1]))
        return {1, 1};
    if (t.size() > 2 && !isLineSpace(t[2]))
        return {2, 1};
    return {};
}

// Three or more of the same "-", "*" or "_", with any white space between and after them.
bool isRule(QStringView t)
{
    if (t.isEmpty() || !QStringView(u"-*_").contains(t.front()))
        return false;
    const QChar mark = t.front();
    qsizetype marks = 0;
    for (const QChar c : t) {
        if (c == mark)
            ++marks;
        else if (!isLineSpace(c))
            return false;
    }
    return marks >= 3;
}

// Columns of at least two "-", each with an optional ":" on either side and
// white space around it, between "|", with an optional "|" at either end.
bool isTableSeparator(QStringView t)
{
    const qsizetype n = t.size();
    qsizetype at = 0;
    if (at < n && t[at] == u'|')
        ++at;
    for (;;) {
        while (at < n && isLineSpace(t[at]))
            ++at;
        if (at < n && t[at] == u':')
            ++at;
        const qsizetype dashes = runOf(t, at, u'-');
        if (dashes < 2)
            return false;
        at += dashes;
        if (at < n && t[at] == u':')
            ++at;
        while (at < n && isLineSpace(t[at]))
            ++at;
        if (at == n)
            return true;
        if (t[at] != u'|')
            return false;
        if (++at == n)
            return true;
    }
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The next occurrence of a needle at or after a position, remembered so that a
// walk whose positions only grow scans each stretch of text once.
class NextFinder {
public:
    NextFinder(QStringView text, QStringView needle) : _text(text), _needle(needle) {}
    qsizetype from(qsizetype position)
    {
        if (_known && position >= _asked && (_found < 0 || position <= _found))
            return _found;
        _known = true;
        _asked = position;
        _found = _text.indexOf(_needle, position);
        return _found;
    }

private:
    QStringView _text;
    QStringView _needle;
    bool _known = false;
    qsizetype _asked = 0;
    qsizetype _found = -1;
};

class InlineParser {
public:
    explicit InlineParser(QStringView text)
        : _text(text), _stars(text, u"**"), _unders(text, u"__"), _star(text, u"*"), _under(text, u"_"),
          _tick(text, u"`"), _bracket(text, u"]")
    {
    }

    QList<Span> run(bool markdown)
    {
        QList<Span> spans;
        QString buffer;
        auto flush = [&] {
            if (!buffer.isEmpty())
                spans.append(Span{Span::Kind::text, std::exchange(buffer, {}), {}, {}});
        };
        qsizetype i = 0;
        while (i < _text.size()) {
            if (markdown) {
                if (auto mark = marked(i)) {
                    flush();
                    spans.append(std::move(mark->first));
                    i = mark->second;
                    continue;
                }
            }
            if (auto link = bareLink(i)) {
                flush();
                spans.append(std::move(link->first));
                i = link->second;
                continue;
            }
            buffer += _text[i];
            ++i;
        }
        flush();
        if (spans.isEmpty())
            spans.append(Span{});
        return spans;
    }

private:
    using Mark = std::optional<std::pair<Span, qsizetype>>;

    Mark marked(qsizetype i)
    {
        const QChar c = _text[i];
        if (c == u'*' || c == u'_') {
            if (auto bold = boldAt(i, c))
                return bold;
        } else if (c == u'`') {
            const qsizetype close = _tick.from(i + 1);
            if (close > i + 1)
                return std::pair{Span{Span::Kind::code, _text.mid(i + 1, close - i - 1).toString(), {}, {}},
                                 close + 1};
            return std::nullopt;
        } else if (c == u'[') {
            return linkAt(i);
        } else {
            return std::nullopt;
        }
        return italicAt(i, c);
    }

    Mark boldAt(qsizetype i, QChar c)
    {
        if (i + 1 >= _text.size() || _text[i + 1] != c)
            return std::nullopt;
        const qsizetype close = (c == u'*' ? _stars : _unders).from(i + 2);
        if (close <= i + 2)
            return std::nullopt;
        Span bold{Span::Kind::bold, {}, {}, InlineParser(_text.mid(i + 2, close - i - 2)).run(true)};
        return std::pair{std::move(bold), close + 2};
    }

    Mark italicAt(qsizetype i, QChar c)
    {
        const qsizetype close = (c == u'*' ? _star : _under).from(i + 1);
        if (close < 0)
            return std::nullopt;
        const QStringView inner = _text.mid(i + 1, close - i - 1);
        if (inner.trimmed().isEmpty())
            return std::nullopt;
        if (i > 0 && isAsciiAlnum(_text[i - 1]))
            return std::nullopt;
        if (close + 1 < _text.size() && isAsciiAlnum(_text[close + 1]))
            return std::nullopt;
        return std::pair{Span{Span::Kind::italic, inner.toString(), {}, {}}, close + 1};
    }

    Mark linkAt(qsizetype i)
    {
        const qsizetype close = _bracket.from(i + 1);
        if (close <= i + 1 || close + 1 >= _text.size() || _text[close + 1] != u'(')
            return std::nullopt;
        const qsizetype urlStart = close + 2;
        const qsizetype urlEnd = balancingParen(urlStart);
        if (urlEnd <= urlStart)
            return std::nullopt;
        QString label = _text.mid(i + 1, close - i - 1).toString();
        if (auto target = linkUri(_text.mid(urlStart, urlEnd - urlStart).toString()))
            return std::pair{Span{Span::Kind::link, std::move(label), *target, {}}, urlEnd + 1};
        return std::pair{Span{Span::Kind::text, std::move(label), {}, {}}, urlEnd + 1};
    }

    // The ")" that brings the depth, 1 at `start`, back to 0; -1 when none does.
    // The depth before each position is kept once per text, and for each
    // position the next one where it falls (a stack pass), so that many open
    // links in one text cost one walk instead of one per link.
    qsizetype balancingParen(qsizetype start)
    {
        if (_fallsAt.empty()) {
            const qsizetype n = _text.size();
            std::vector<qsizetype> depth(size_t(n) + 1, 0);
            for (qsizetype k = 0; k < n; ++k)
                depth[size_t(k) + 1] = depth[size_t(k)] + (_text[k] == u'(' ? 1 : _text[k] == u')' ? -1 : 0);
            _fallsAt.assign(size_t(n) + 1, -1);
            std::vector<qsizetype> open;
            for (qsizetype k = 0; k <= n; ++k) {
                while (!open.empty() && depth[size_t(k)] < depth[size_t(open.back())]) {
                    _fallsAt[size_t(open.back())] = k;
                    open.pop_back();
                }
                open.push_back(k);
            }
        }
        const qsizetype falls = _fallsAt[size_t(start)];
        return falls < 0 ? -1 : falls - 1;
    }

    static bool endsBareLink(QChar c) { return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'`'; }
    // What a bare link leaves out at its end: punctuation, and a ")" that closes nothing in it.
    static bool mayTrail(QChar c) { return QStringView(u".,;:!?]})").contains(c); }

    // The stretch of text around `i` that bare links can take, up to the next
    // character that ends one: read once for every link that starts in it,
    // so that a long stretch with many "http://" in it costs one walk.
    void readStretch(qsizetype i)
    {
        if (i >= _stretchBegin && i < _stretchEnd)
            return;
        const qsizetype n = _text.size();
        qsizetype end = i;
        while (end < n && !endsBareLink(_text[end]))
            ++end;
        _stretchBegin = i;
        _stretchEnd = end;
        _tailBegin = end;
        while (_tailBegin > i && mayTrail(_text[_tailBegin - 1]))
            --_tailBegin;
        _tailCloses.clear();
        _opensInStretch = 0;
        _closesBeforeTail = 0;
        for (qsizetype k = i; k < end; ++k) {
            const QChar c = _text[k];
            _opensInStretch += c == u'(';
            if (c == u')' && k < _tailBegin)
                ++_closesBeforeTail;
            else if (c == u')')
                _tailCloses.push_back(k);
        }
        _countedTo = i;
        _opensCounted = 0;
        _closesCounted = 0;
    }

    // Counts the parentheses of the stretch up to `i`; links start further on each time.
    void countUpTo(qsizetype i)
    {
        for (; _countedTo < i; ++_countedTo) {
            _opensCounted += _text[_countedTo] == u'(';
            _closesCounted += _text[_countedTo] == u')';
        }
    }

    Mark bareLink(qsizetype i)
    {
        const QStringView rest = _text.mid(i);
        qsizetype schemeLength = 0;
        if (rest.startsWith(u"http://"))
            schemeLength = 7;
        else if (rest.startsWith(u"https://"))
            schemeLength = 8;
        else
            return std::nullopt;
        readStretch(i);
        if (_stretchEnd == i + schemeLength)
            return std::nullopt;
        // The link leaves out its trailing punctuation, and each trailing ")"
        // while it has more ")" than "(": walking back from the end, the first
        // ")" kept is the one that brings the two counts level.
        countUpTo(i);
        const qsizetype opens = _opensInStretch - _opensCounted;
        const qsizetype closesAhead = _closesBeforeTail - _closesCounted;
        const qsizetype kept = std::min(qsizetype(_tailCloses.size()) - 1, opens - closesAhead - 1);
        const qsizetype end = kept >= 0 ? _tailCloses[size_t(kept)] + 1 : _tailBegin;
        // A web link is valid exactly when its scheme and authority are. The
        // authority ends at the next "/", so a candidate that fails there
        // never reads the rest of the stretch (which may hold many more).
        qsizetype authorityEnd = i + schemeLength;
        while (authorityEnd < end && !QStringView(u"/?#").contains(_text[authorityEnd]))
            ++authorityEnd;
        if (!webUri(_text.mid(i, authorityEnd - i).toString()))
            return std::nullopt;
        const QString candidate = _text.mid(i, end - i).toString();
        auto target = webUri(candidate);
        if (!target)
            return std::nullopt;
        return std::pair{Span{Span::Kind::link, candidate, *target, {}}, end};
    }

    QStringView _text;
    NextFinder _stars, _unders, _star, _under, _tick, _bracket;
    std::vector<qsizetype> _fallsAt;
    qsizetype _stretchBegin = 0;
    qsizetype _stretchEnd = 0;
    qsizetype _tailBegin = 0;
    std::vector<qsizetype> _tailCloses;
    qsizetype _opensInStretch = 0;
    qsizetype _closesBeforeTail = 0;
    qsizetype _countedTo = 0;
    qsizetype _opensCounted = 0;
    qsizetype _closesCounted = 0;
};

void describeInto(QString &out, const QList<Span> &spans)
{
    for (const Span &span : spans) {
        switch (span.kind) {
        case Span::Kind::text: out += span.text; break;
        case Span::Kind::bold:
            out += u"**"_s;
            describeInto(out, span.children);
            out += u"**"_s;
            break;
        case Span::Kind::italic: out += u'_' + span.text + u'_'; break;
        case Span::Kind::code: out += u'`' + span.text + u'`'; break;
        case Span::Kind::link:
            out += u"["_s + span.text + u"]("_s + span.target.toString(QUrl::FullyEncoded) + u")"_s;
            break;
        }
    }
}

} // namespace

namespace detail {

SymbolScan scanSymbols(const QString &input)
{
    // Half of a surrogate pair (a text cut inside a character) would make every
    // pattern fail on the whole text; it shows as the replacement character.
    // The text is read through a view: it is copied only when a half is
    // found (it runs at every step of a streamed reply, over its open end).
    QString fixed = input;
    const qsizetype n = input.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = input.at(k);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && k + 1 < n && input.at(k + 1).isLowSurrogate())
            ++k;
        else
            fixed[k] = QChar::ReplacementCharacter;
    }
    const QStringView text(fixed);
    SymbolScan scan;
    if (!text.contains(u'`')) {
        scan.text = text.contains(u'\\') ? tidyPiece(text) : fixed;
        return scan;
    }
    scan.text.reserve(n);
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    // Once a fence found no partner, none after it can.
    bool fencesExhausted = false;
    auto takeCode = [&](qsizetype from, qsizetype to) {
        scan.text += tidyPiece(text.mid(pieceStart, from - pieceStart));
        scan.text += text.mid(from, to - from);
        pieceStart = to;
    };
    while (i < n) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        if (!fencesExhausted && text.mid(i).startsWith(u"```")) {
            const qsizetype close = text.indexOf(u"```", i + 3);
            if (close >= 0) {
                const qsizetype end = close + 3;
                if (text.mid(i, end - i).contains(u'\n'))
                    scan.multiLineCode.append({i, end});
                takeCode(i, end);
                i = end;
                continue;
            }
            fencesExhausted = true;
            scan.firstUnclosedFence = i;
        }
        qsizetype j = i + 1;
        while (j < n && text[j] != u'`' && text[j] != u'\n')
            ++j;
        if (j < n && text[j] == u'`') {
            takeCode(i, j + 1);
            i = j + 1;
            continue;
        }
        ++i;
    }
    scan.text += tidyPiece(text.mid(pieceStart));
    return scan;
}

QList<PlacedBlock> placeBlocks(const QList<QStringView> &lines)
{
    QList<PlacedBlock> placed;
    const qsizetype n = lines.size();
    qsizetype i = 0;
    auto place = [&](Block block, qsizetype next, qsizetype seen) {
        placed.append(PlacedBlock{std::move(block), next, qMin(seen, n - 1)});
        i = next;
    };
    while (i < n) {
        const QStringView line = lines[i];
        const QStringView t = line.trimmed();
        if (t.isEmpty()) {
            ++i;
            continue;
        }
        if (line.startsWith(u"```")) {
            qsizetype j = i + 1;
            while (j < n && !lines[j].startsWith(u"```"))
                ++j;
            QString code;
            for (qsizetype k = i + 1; k < j; ++k) {
                if (k > i + 1)
                    code += u'\n';
                code += lines[k];
            }
            place(Block{BlockKind::code, code, 0, {}}, j < n ? j + 1 : n, j);
            continue;
        }
        const bool barLine = t.startsWith(u'|');
        if (barLine && i + 1 < n && isTableSeparator(lines[i + 1].trimmed())) {
            QList<QStringList> rows{tableCells(t)};
            qsizetype j = i + 2;
            while (j < n) {
                const QStringView row = lines[j].trimmed();
                if (!row.startsWith(u'|'))
                    break;
                rows.append(tableCells(row));
                ++j;
            }
            place(Block{BlockKind::table, {}, 0, rows}, j, j);
            continue;
        }
        // A bar line was also judged by the line after it.
        const qsizetype seen = barLine ? i + 1 : i;
        if (isRule(t)) {
            place(Block{BlockKind::rule, {}, 0, {}}, i + 1, seen);
            continue;
        }
        if (const LineMatch m = headingLine(t)) {
            place(Block{BlockKind::heading, t.mid(m.textStart).toString(), m.marker, {}}, i + 1, seen);
            continue;
        }
        if (const LineMatch m = bulletLine(t)) {
            place(Block{BlockKind::bullet, t.mid(m.textStart).toString(), 0, {}}, i + 1, seen);
            continue;
        }
        if (const LineMatch m = numberedLine(t)) {
            bool ok = false;
            const qint64 number = t.left(m.marker).toLongLong(&ok);
            // Digits beyond a 64-bit number leave the line to the paragraph.
            if (ok) {
                place(Block{BlockKind::numbered, t.mid(m.textStart).toString(), number, {}}, i + 1, seen);
                continue;
            }
        }
        if (const LineMatch m = quoteLine(t)) {
            place(Block{BlockKind::quote, t.mid(m.textStart).toString(), 0, {}}, i + 1, seen);
            continue;
        }
        QString text = t.toString();
        qsizetype j = i + 1;
        while (j < n) {
            const QStringView next = lines[j].trimmed();
            if (next.isEmpty() || endsParagraph(lines[j]))
                break;
            text += u' ';
            text += next;
            ++j;
        }
        place(Block{BlockKind::paragraph, text, 0, {}}, j, qMax(j, seen));
    }
    return placed;
}

} // namespace detail

QString tidySymbols(const QString &text) { return detail::scanSymbols(text).text; }

QList<Block> parseBlocks(const QString &text)
{
    const QString tidied = tidySymbols(text);
    const QList<QStringView> lines = QStringView(tidied).split(u'\n');
    QList<Block> blocks;
    for (auto &placed : detail::placeBlocks(lines))
        blocks.append(std::move(placed.block));
    return blocks;
}

bool endsParagraph(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(u"```") || t.startsWith(u'|') || headingLine(t) || isRule(t) || bulletLine(t)
           || numberedLine(t) || quoteLine(t);
}

QStringList tableCells(QStringView line)
{
    QStringView t = line.trimmed();
    if (t.startsWith(u'|'))
        t = t.mid(1);
    if (t.endsWith(u'|'))
        t = t.chopped(1);
    QStringList cells;
    for (const QStringView cell : t.split(u'|'))
        cells.append(cell.trimmed().toString());
    return cells;
}

QList<Span> parseInline(QStringView text, bool markdown)
{
    // Most lines of a long text hold no mark and no link: they are one span
    // of text as they are, without the parser's set-up.
    const bool marks = markdown && std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'*' || c == u'_' || c == u'`' || c == u'[';
    });
    if (!text.isEmpty() && !marks && !text.contains(u"http"))
        return {Span{Span::Kind::text, text.toString(), {}, {}}};
    return InlineParser(text).run(markdown);
}

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isAppLink(const QUrl &url) { return url.isValid() && url.scheme() == u"halvo" && !url.path().isEmpty(); }

std::optional<QUrl> webUri(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (isWebLink(url))
        return url;
    return std::nullopt;
}

std::optional<QUrl> linkUri(const QString &text)
{
    const QUrl app(text.trimmed(), QUrl::TolerantMode);
    if (isAppLink(app))
        return app;
    return webUri(text);
}

QString describe(const QList<Span> &spans)
{
    QString out;
    describeInto(out, spans);
    return out;
}

} // namespace halvo::markdown
