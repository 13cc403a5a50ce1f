/*
 * Turns the whole reply text so far into cleaned sentences. push() scans from _consumed, the one
 * piece of state, and asks _ends() about each character; at an end it cleans the piece and moves
 * _consumed behind it. The unfinished tail is scanned again on the next call, because a later
 * character can settle what a point means. flush() releases that tail when the reply is complete,
 * and reset() must come before the text of another reply, since _consumed is an index into one
 * growing text.
 */
#include "application/rules/SentenceBuffer.h"

#include <QRegularExpression>
#include <QStringView>

#include <array>

namespace halvo {

namespace {

bool isBlankOrLineFeed(QChar c)
{
    return c == u' ' || c == u'\n';
}

// Words that end with a point without ending the sentence.
constexpr std::array abbreviations { u"z.b.", u"u.a.", u"d.h.", u"usw.", u"bzw.", u"ca.", u"nr.", u"str.", u"dr.",
    u"ggf.", u"evtl.", u"vgl.", u"etc.", u"inkl.", u"zzgl.", u"u.v.m.", u"o.ä." };

constexpr std::array months { u"januar", u"februar", u"märz", u"april", u"mai", u"juni", u"juli", u"august",
    u"september", u"oktober", u"november", u"dezember" };

QString removeAll(QString text, const QRegularExpression &re)
{
    return text.replace(re, QString());
}

// Goes through whole code points rather than UTF-16 units, so letters stored as surrogate pairs
// count too. A piece left with nothing but punctuation is not worth reading aloud.
bool speakable(const QString &text)
{
    for (const char32_t c : QStringView(text).toUcs4())
        if (QChar::isLetter(c) || QChar::isDigit(c))
            return true;
    return false;
}

} // namespace

QStringList SentenceBuffer::push(const QString &text)
{
    QStringList sentences;
    // A shorter text cannot be the same reply grown further; _consumed stays put, so nothing is
    // read twice.
    if (text.size() < _consumed)
        return sentences;
    for (qsizetype i = _consumed; i < text.size(); ++i) {
        if (!_ends(text, i))
            continue;
        const QString sentence = _clean(text.mid(_consumed, i - _consumed + 1));
        if (!sentence.isEmpty())
            sentences << sentence;
        // Moves on even when the cleaned piece was empty; otherwise a removed link or rule would
        // be joined to the next sentence.
        _consumed = i + 1;
    }
    return sentences;
}

QStringList SentenceBuffer::flush(const QString &text)
{
    // A mark at the very end is not an end for push(), so "Hi. Ok." gives "Hi." there and "Ok."
    // from the rest below.
    QStringList sentences = push(text);
    if (_consumed < text.size()) {
        const QString rest = _clean(text.mid(_consumed));
        if (!rest.isEmpty())
            sentences << rest;
    }
    _consumed = text.size();
    return sentences;
}

void SentenceBuffer::reset()
{
    _consumed = 0;
}

bool SentenceBuffer::_ends(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == u'\n')
        return true;
    if (c != u'.' && c != u'!' && c != u'?')
        return false;
    // The next character has not arrived yet.
    if (i == text.size() - 1)
        return false;
    // Keeps "3.5" and "halvo.txt" together. In "Was?!" the "?" is passed over and the "!" ends the
    // sentence.
    if (!isBlankOrLineFeed(text.at(i + 1)))
        return false;
    if (c != u'.')
        return true;
    if (i > 0 && text.at(i - 1) >= u'0' && text.at(i - 1) <= u'9') {
        // "am 3. mai" and "am 3. Mai" go on; "Es waren 3. Dann" ends.
        if (const auto next = _firstLetter(text, i)) {
            // Digits and punctuation equal their own lower case, so "3. 4" goes on as well.
            if (*next == next->toLower())
                return false;
            if (_month(text, i))
                return false;
        }
    }
    // The word includes its point, hence size 2 for an initial. "z. B." written with a blank
    // passes here as two initials; digits are exempt so that "Es waren 3. Dann" can end.
    const QString word = _wordBefore(text, i);
    // A single letter with a point is an initial.
    if (word.size() == 2 && !(word.at(0) >= u'0' && word.at(0) <= u'9'))
        return false;
    const QString lower = word.toLower();
    for (const char16_t *abbreviation : abbreviations)
        if (lower == QStringView(abbreviation))
            return false;
    return true;
}

QString SentenceBuffer::_wordBefore(const QString &text, qsizetype i)
{
    qsizetype start = i;
    while (start > 0 && !isBlankOrLineFeed(text.at(start - 1)))
        --start;
    return text.mid(start, i - start + 1);
}

// Gives the first character that is not a blank or line feed, whether or not it is a letter; none
// when nothing has arrived yet.
std::optional<QChar> SentenceBuffer::_firstLetter(const QString &text, qsizetype i)
{
    for (qsizetype j = i + 1; j < text.size(); ++j)
        if (!isBlankOrLineFeed(text.at(j)))
            return text.at(j);
    return std::nullopt;
}

bool SentenceBuffer::_month(const QString &text, qsizetype i)
{
    // Only the beginning counts, so "Maier" reads as a month too.
    const QStringView rest = QStringView(text).mid(i + 1).trimmed();
    for (const char16_t *month : months)
        if (rest.startsWith(QStringView(month), Qt::CaseInsensitive))
            return true;
    return false;
}

QString SentenceBuffer::_clean(const QString &piece)
{
    using O = QRegularExpression::PatternOption;
    // Without UseUnicodePropertiesOption, \s, \d and \b are ASCII: so it must
    // be for identifiers, long tokens and list numbers.
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\(([^)]*)\))"));
    static const QRegularExpression web(
        QStringLiteral(R"((?:(?i:https?://)|www\.)\S+)"), O::UseUnicodePropertiesOption);
    static const QRegularExpression mail(QStringLiteral(R"(\S+@\S+\.\S+)"), O::UseUnicodePropertiesOption);
    static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression inlineCode(QStringLiteral("`[^`]*`"));
    static const QRegularExpression identifier(QStringLiteral(R"(\b[0-9A-Fa-f]{8}-[0-9A-Fa-f-]{20,}\b)"));
    static const QRegularExpression longToken(QStringLiteral(R"(\b[A-Za-z0-9_-]{26,}\b)"));
    static const QRegularExpression symbols(
        QStringLiteral(R"([\x{1F000}-\x{1FAFF}\x{2600}-\x{27BF}\x{2B00}-\x{2BFF}\x{FE0F}\x{200D}])"));
    static const QRegularExpression lineMarker(
        QStringLiteral(R"(^[ \t]*(?:#{1,6}|>|[-*•]|\d+[.)])\s+)"), O::MultilineOption);
    static const QRegularExpression markup(QStringLiteral("[*_#>|~]+"));
    static const QRegularExpression rule(QStringLiteral("-{3,}|={3,}"));
    static const QRegularExpression emptyBrackets(QStringLiteral(R"(\(\s*\)|\[\s*\])"), O::UseUnicodePropertiesOption);
    static const QRegularExpression spaceBeforeMark(
        QStringLiteral(R"(\s+(?=[.,;:!?]))"), O::UseUnicodePropertiesOption);
    static const QRegularExpression danglingSeparator(
        QStringLiteral(R"([:;,]\s*(?=[.!?]|\z))"), O::UseUnicodePropertiesOption);

    QString text = piece;
    // Must run before the web pattern, whose \S+ would swallow the address with its closing
    // bracket and leave "[label](" behind.
    text.replace(link, QStringLiteral("\\1"));
    // The order matters. Fences go before inline code, which would otherwise pair up their
    // backticks, and line markers go before the markup characters they contain. The last three
    // tidy what removals leave: "Run (`ls`) now." becomes "Run () now." and then "Run now.", while
    // "Siehe: " followed by a removed link becomes "Siehe".
    for (const QRegularExpression *re : { &web, &mail, &fence, &inlineCode, &identifier, &longToken, &symbols,
             &lineMarker, &markup, &rule, &emptyBrackets, &spaceBeforeMark, &danglingSeparator })
        text = removeAll(std::move(text), *re);
    text = text.simplified();
    return speakable(text) ? text : QString();
}

} // namespace halvo
