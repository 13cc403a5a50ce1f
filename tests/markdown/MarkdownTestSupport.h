/*
 * Gives the Markdown tests a readable form of parsed blocks and a source of random replies. The
 * generator works from the top down: a reply picks its line end and a number of blocks, each block
 * picks its kind, and its lines are filled with random pieces of inline text. Every choice draws
 * from one seeded generator, so the same seed and the same order of calls give the same reply
 * again.
 */
#pragma once
#include "markdown/MarkdownParser.h"

#include <QRandomGenerator>
#include <QStringList>

namespace halvo::test {

// Blocks in a compact form, one per line: "h2:Title", "p:text", "ul:item",
// "ol3:item", "code:a\nb" (line feeds shown as "⏎"), "quote:text", "table:a|b/c", "rule".
inline QString describeBlocks(const QList<markdown::Block> &blocks)
{
    using markdown::BlockKind;
    QStringList out;
    for (const auto &b : blocks) {
        // There is no default case: a new kind without a case of its own would add no line, and
        // its blocks would be missing from the comparison.
        switch (b.kind) {
        case BlockKind::heading: out << QStringLiteral("h%1:%2").arg(b.number).arg(b.text); break;
        case BlockKind::paragraph: out << QStringLiteral("p:") + b.text; break;
        case BlockKind::bullet: out << QStringLiteral("ul:") + b.text; break;
        case BlockKind::numbered: out << QStringLiteral("ol%1:%2").arg(b.number).arg(b.text); break;
        // The replacement changes a string in place, so it is done on a copy of the block's text.
        case BlockKind::code: out << QStringLiteral("code:") + QString(b.text).replace(u'\n', u'⏎'); break;
        case BlockKind::quote: out << QStringLiteral("quote:") + b.text; break;
        case BlockKind::rule: out << QStringLiteral("rule"); break;
        case BlockKind::table: {
            QStringList rows;
            for (const auto &row : b.rows)
                rows << row.join(u'|');
            out << QStringLiteral("table:") + rows.join(u'/');
            break;
        }
        }
    }
    return out.join(u'\n');
}

// Random replies made of everything the dialect knows, and of the near misses
// around it: marks, links, symbols, lists, quotes, fences open and closed,
// backticks in the middle of a line, tables with good and bad separators,
// rules, blank lines, and now and then Windows line ends.
class MarkdownGrammar {
public:
    explicit MarkdownGrammar(quint32 seed) : _random(seed) {}

    QString reply()
    {
        // Chosen once per reply, so all its lines end alike; about one reply in eight gets Windows
        // line ends.
        const QString end = pick(8) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString text;
        const int blocks = 1 + pick(14);
        for (int b = 0; b < blocks; ++b) {
            text += block(end);
            // About one block in three is followed by a blank line. After the others the next
            // block starts on the very next line, where it may join the block before it or end it.
            text += pick(3) == 0 ? end + end : end;
        }
        // One reply in four loses its last line end, taken off whole, so that no lone "\r" is
        // left.
        if (pick(4) == 0)
            text.chop(end.size());
        return text;
    }

    // Where to cut a text while it streams: growing lengths, the whole text last.
    QList<qsizetype> cuts(qsizetype length, int count)
    {
        // Gives count + 1 lengths. bounded leaves out its upper limit, hence length + 1; a length
        // may be 0 or come twice. The lengths count UTF-16 units, so a cut can fall inside an
        // emoji.
        QList<qsizetype> at;
        for (int k = 0; k < count; ++k)
            at << qsizetype(_random.bounded(quint32(length + 1)));
        std::sort(at.begin(), at.end());
        at << length;
        return at;
    }

    // A number from 0 to n - 1, so pick(4) == 0 holds about once in four calls.
    int pick(int n) { return int(_random.bounded(quint32(n))); }

private:
    QString words()
    {
        // Several pieces are open marks on purpose: a later piece on the same line may close them
        // by chance, or nothing does.
        static const QStringList pieces{
            QStringLiteral("plain words"), QStringLiteral("**bold**"), QStringLiteral("__also bold__"),
            QStringLiteral("*it*"), QStringLiteral("_it_"), QStringLiteral("snake_case"), QStringLiteral("2*3*4"),
            QStringLiteral("`code`"), QStringLiteral("``"), QStringLiteral("[link](https://example.com/a_(b))"),
            QStringLiteral("[app](halvo:settings/google)"), QStringLiteral("[bad](javascript:alert(1))"),
            QStringLiteral("https://example.com/x."), QStringLiteral("$a \\times b$"), QStringLiteral("\\rightarrow"),
            QStringLiteral("$\\frac{1}{2}$"), QStringLiteral("<b>x</b>"), QStringLiteral("Grüße"),
            QStringLiteral("```"), QStringLiteral("`"), QStringLiteral("|"), QStringLiteral("$"),
            QStringLiteral("**open"), QStringLiteral("[open](https://x.org"), QStringLiteral("😀"),
        };
        QString line;
        const int count = 1 + pick(5);
        for (int k = 0; k < count; ++k) {
            if (k > 0)
                line += u' ';
            line += pieces[pick(int(pieces.size()))];
        }
        return line;
    }

    // The text has no line end of its own at the end, as reply adds it. Cases 0 to 7 have one
    // chance in twelve each and the plain paragraph has the other four.
    QString block(const QString &end)
    {
        switch (pick(12)) {
        // One to seven hashes: seven are one too many for a heading.
        case 0: return QStringLiteral("#").repeated(1 + pick(7)) + QStringLiteral(" ") + words();
        case 1: return QStringLiteral("- ") + words() + end + QStringLiteral("* ") + words();
        case 2: return QString::number(pick(12)) + QStringLiteral(". ") + words();
        case 3: return (pick(2) ? QStringLiteral("> ") : QStringLiteral(">> ")) + words();
        case 4: {
            QString fence = QStringLiteral("```") + (pick(2) ? QStringLiteral("python") : QString()) + end;
            const int lines = pick(4);
            for (int k = 0; k < lines; ++k)
                fence += (pick(3) ? words() : QString()) + end;
            // One fence in four stays open and takes in the blocks that follow it, up to the next
            // fence.
            if (pick(4) != 0)
                fence += QStringLiteral("```");
            return fence;
        }
        case 5: {
            QString table = QStringLiteral("| a | b |") + end;
            // One table in four gets single dashes, which do not make a table.
            table += pick(4) == 0 ? QStringLiteral("| - | - |") : QStringLiteral("|---|:--:|");
            const int rows = pick(4);
            for (int k = 0; k < rows; ++k)
                table += end + QStringLiteral("| ") + words() + (pick(2) ? QStringLiteral(" | x |") : QString());
            return table;
        }
        case 6: {
            static const QStringList rules{QStringLiteral("---"), QStringLiteral("- - -"), QStringLiteral("***"),
                                           QStringLiteral("___")};
            return rules[pick(int(rules.size()))];
        }
        case 7: return QStringLiteral("  ```") + end + words();
        default: {
            QString paragraph = words();
            const int lines = pick(3);
            for (int k = 0; k < lines; ++k)
                paragraph += end + words();
            return paragraph;
        }
        }
    }

    QRandomGenerator _random;
};

} // namespace halvo::test
