/*
 * Checks the Markdown parser mostly from tables: a slot ending in _data fills rows of input and
 * expected result, and Qt Test runs the slot of the same name once for each row. Blocks and spans
 * are turned back into short strings before they are compared, so a failing row shows the whole
 * parse. Two slots work without a table: one builds every short line from a set of characters and
 * holds the parser against regular expressions, the other feeds it long runs of unclosed marks.
 * The slots share no state and can run in any order.
 */
#include "MarkdownTestSupport.h"
#include "markdown/MarkdownParser.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

using namespace halvo;
using namespace halvo::markdown;
using namespace Qt::StringLiterals;
using halvo::test::describeBlocks;

class MarkdownParserTest : public QObject {
    Q_OBJECT
private slots:
    // The expected text has one block per line. A line feed inside a code block is written as ⏎,
    // so it cannot be mistaken for the start of the next block.
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The literals hold characters such as ⏎ and ×, so both texts are decoded as UTF-8. The
        // name stays a C string, which is what newRow takes.
        auto row = [](const char *name, const char *text, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        row("empty", "", "");
        row("only white space", " \n\t\n", "");
        row("heading levels", "# One\n#### Four", "h1:One\nh4:Four");
        row("hash glued to a word", "#word", "p:#word");
        // Six hashes are the deepest heading. With seven the line falls through to a paragraph and
        // keeps its hashes.
        row("seven hashes", "####### seven", "p:####### seven");
        row("trailing hashes stay", "## Two ##", "h2:Two ##");
        // Each line is trimmed before it is joined with one space, so "  three  " adds just "
        // three".
        row("lines join into one paragraph", "one\ntwo\n  three  ", "p:one two three");
        row("a bullet ends a paragraph", "one\ntwo\n- item", "p:one two\nul:item");
        row("dashes under a line are a rule", "text\n---", "p:text\nrule");
        row("rules", "- - -\n___\n***\n* * *", "rule\nrule\nrule\nrule");
        row("hyphen glued to a word", "-word", "p:-word");
        row("bullets and indentation", "- a\n   * b", "ul:a\nul:b");
        // Numbers are kept as written and never counted on: the second "1." stays 1, and "007." is
        // read as 7.
        row("numbers as parsed", "1. a\n1. b\n007. c", "ol1:a\nol1:b\nol7:c");
        // Twenty nines do not fit in a qint64, which ends at 19 digits, so the line stays a
        // paragraph instead of becoming an item with a wrong number.
        row("a number too large", "99999999999999999999. big", "p:99999999999999999999. big");
        row("quotes one per line", "> a\n> b", "quote:a\nquote:b");
        row("two quote signs", ">> deep", "quote:> deep");
        // The line is trimmed before its kind is decided: "> " becomes ">", which has no text
        // after the sign and so is no quote.
        row("a lone quote sign", "> ", "p:>");
        row("fence with language", "```python\nx = 1\n\n  y\n```\nafter", "code:x = 1⏎⏎  y\np:after");
        row("fence without end", "```\na\nb", "code:a⏎b");
        // A fence opens a code block only at the very start of its line. The indented one is text
        // that takes in the next line; the last one then opens a block that has nothing in it.
        row("indented fence is text", "  ```\ncode\n```", "p:``` code\ncode:");
        // A row keeps the cells it has: "| c |" gives one cell and is not filled up to the two
        // columns of the header.
        row("table", "| a | b |\n| -- | -- |\n| c |", "table:a|b/c");
        row("table ends at a blank line", "|a|b|\n|:--|--:|\n|c|d|\n\n|e|", "table:a|b/c|d\np:|e|");
        // Without two dashes the second line is no separator. Both lines begin with a bar, which
        // ends a paragraph, so they stay two paragraphs instead of joining.
        row("single dashes make no table", "| a | b |\n| - | - |", "p:| a | b |\np:| - | - |");
        row("empty cells", "|| x |\n|--|--|", "table:|x");
        row("symbols before blocks", "# $a \\times b$", "h1:a × b");
        row("mixed", "# T\n\npara *x*\n\n> q\n---\n1. n", "h1:T\np:para *x*\nquote:q\nrule\nol1:n");
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describeBlocks(parseBlocks(text)), expected);
    }

    void endsParagraph_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ends");
        // An indented fence ends the paragraph above it although it opens no code block, as the
        // "indented fence is text" row of the block table shows.
        QTest::newRow("fence after spaces") << QStringLiteral("   ```") << true;
        QTest::newRow("bar") << QStringLiteral("|x") << true;
        QTest::newRow("heading") << QStringLiteral("# h") << true;
        QTest::newRow("quote") << QStringLiteral("> q") << true;
        QTest::newRow("numbered") << QStringLiteral("2. x") << true;
        QTest::newRow("word") << QStringLiteral("word") << false;
        QTest::newRow("hash word") << QStringLiteral("#tag") << false;
    }
    void endsParagraph()
    {
        QFETCH(QString, line);
        QFETCH(bool, ends);
        // The slot has the same name as the function it tests. Without the namespace the call
        // would find the slot, which takes no argument.
        QCOMPARE(markdown::endsParagraph(line), ends);
    }

    void symbols_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const char *text, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected);
        };
        row("times in math", "$a \\times b$", "a × b");
        // Only the math loses its braces and outer spaces: " {a} \cdot {b} " becomes "a · b",
        // while the spaces outside the dollar signs stay.
        row("braces go, ends trimmed", "x $ {a} \\cdot {b} $ y", "x a · b y");
        // A formula is replaced whole or not at all. The unknown \frac keeps the dollars and also
        // the \times beside it, which would be replaced on its own.
        row("unknown command keeps all", "$\\frac{1}{2} \\times 3$", "$\\frac{1}{2} \\times 3$");
        row("no command keeps all", "$5$ and $x$", "$5$ and $x$");
        row("lone to", "$\\to$", "→");
        row("two commands glued", "$\\leq\\geq$", "≤≥");
        row("arrow outside math", "a \\rightarrow b \\Leftrightarrow c", "a → b ⇔ c");
        row("arrow needs a word end", "\\rightarrowx", "\\rightarrowx");
        row("times outside math stays", "a \\times b", "a \\times b");
        row("inline code untouched", "`$\\to$` $\\to$", "`$\\to$` →");
        // The text right behind the closing fence is ordinary again, so its arrow is replaced
        // while the two inside the fence stay.
        row("fenced code untouched", "```\n$\\to$ \\rightarrow\n```\\rightarrow", "```\n$\\to$ \\rightarrow\n```→");
        row("unclosed fence is two ticks and one", "```$\\to$", "```→");
        // The limit counts what lies between the dollars: "\to" has 3 characters, so 77 spaces
        // make 80, which is still replaced, and 78 make 81, which is left as it was.
        const QString math80 = QStringLiteral("$\\to") + QString(77, u' ') + u'$';
        const QString math81 = QStringLiteral("$\\to") + QString(78, u' ') + u'$';
        QTest::newRow("math of 80 characters") << math80 << QStringLiteral("→");
        QTest::newRow("math of 81 characters") << math81 << math81;
        row("math across a line break", "$\\to\n$", "$\\to\n$");
    }
    void symbols()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tidySymbols(text), expected);
    }

    // The expected text writes the spans back as marks, with italic always as underscores, so
    // "*c*" comes out as "_c_". A bare link comes out as a label and a target that are the same.
    void inlineSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const char *text, const char *expected, bool markdown = true) {
            QTest::newRow(name) << QString::fromUtf8(text) << markdown << QString::fromUtf8(expected);
        };
        row("bold italic code", "a **b** *c* `d`", "a **b** _c_ `d`");
        row("underscore bold", "__b__", "**b**");
        row("bold needs its own pair", "**a__", "**a__");
        row("snake case stays", "snake_case_name", "snake_case_name");
        row("stars between digits stay", "2*3*4", "2*3*4");
        row("underscores with spaces", "an _it_ word", "an _it_ word");
        // Between ASCII letters or digits a star is plain text, as in "2*3*4". Letters such as ä
        // do not count as part of a word here, so the star beside them opens italic.
        row("non-ASCII letters around", "ä*b*ö", "ä_b_ö");
        // Italic closes at the next single star, even one that belongs to a pair. The text splits
        // into "*a *", "*b*" and "* c*", three italic spans and no bold.
        row("italic ends at the first star", "*a **b** c*", "_a __b__ c_");
        row("four stars", "x **** y", "x **** y");
        row("two backticks", "x `` y", "x `` y");
        row("code is not parsed", "`**x** [a](https://x.org)`", "`**x** [a](https://x.org)`");
        row("link", "[a](https://x.org/p)", "[a](https://x.org/p)");
        row("bold around a link", "**see [a](https://x.org)**", "**see [a](https://x.org)**");
        row("label is not parsed", "[**a**](https://x.org)", "[**a**](https://x.org)");
        row("app link", "[Google](halvo:settings/google)", "[Google](halvo:settings/google)");
        // A refused target leaves the label as plain text. The parentheses are balanced first, so
        // the inner ")" of the call does not leave a stray ")" behind.
        row("javascript gives the label", "[a](javascript:alert(1)) b", "a b");
        row("file gives the label", "[a](file:///etc/passwd)", "a");
        row("spaces around the url", "[a]( https://x.org )", "a");
        row("balanced parentheses", "[W](https://en.wikipedia.org/wiki/Go_(game))",
            "[W](https://en.wikipedia.org/wiki/Go_(game))");
        // Without the closing parenthesis there is no link, so "[a](" stays text and the address
        // behind it is found as a bare link.
        row("missing parenthesis", "[a](https://x.org", "[a]([https://x.org](https://x.org)");
        row("empty label", "[](https://x.org)", "[]([https://x.org](https://x.org))");
        // The target of a written link goes through QUrl, which puts scheme and host in lower
        // case. A bare link is found only by a lower-case scheme, as the next row shows.
        row("capital scheme in a link", "[a](HTTPS://X.ORG)", "[a](https://x.org)");
        row("capital scheme bare", "HTTPS://X.ORG", "HTTPS://X.ORG");
        row("bare link without full stop", "see https://x.org.", "see [https://x.org](https://x.org).");
        row("bare link with parentheses", "(https://x.org/a_(b)).", "([https://x.org/a_(b)](https://x.org/a_(b))).");
        row("bare link in a word", "wordhttps://x.org", "word[https://x.org](https://x.org)");
        row("closing parentheses kept while opened", "https://x.org/(a(b)).", "[https://x.org/(a(b))](https://x.org/(a(b))).");
        // Closing marks are taken off the end in any mix, one by one: ",", ")", "." and ")" all
        // go, because the address itself opens no parenthesis.
        row("closing parentheses after punctuation", "(https://x.org/a).),", "([https://x.org/a](https://x.org/a)).),");
        // The first candidate has an invalid host and is given up, but the search goes on inside
        // it and finds the second address.
        row("a later link in a rejected one", "http://a(https://x.org)", "http://a([https://x.org](https://x.org))");
        row("links glued together", "https://x.org/https://y.org", "[https://x.org/https://y.org](https://x.org/https://y.org)");
        row("authority ends at a query", "https://x.org?a=(b", "[https://x.org?a=(b](https://x.org?a=(b)");
        row("bare link stops at angle", "<https://x.org>", "<[https://x.org](https://x.org)>");
        row("scheme alone", "http:// x", "http:// x");
        row("html stays", "<b>x</b> <img src=file:///etc/passwd>", "<b>x</b> <img src=file:///etc/passwd>");
        row("markdown off keeps marks", "**b** https://x.org", "**b** [https://x.org](https://x.org)", false);
        row("markdown off ignores links", "[a](https://x.org)", "[a]([https://x.org](https://x.org))", false);
        row("empty", "", "");
    }
    void inlineSpans()
    {
        QFETCH(QString, text);
        QFETCH(bool, markdown);
        QFETCH(QString, expected);
        const QList<Span> spans = parseInline(text, markdown);
        // Even empty text gives one span, which the "empty" row relies on.
        QVERIFY(!spans.isEmpty());
        QCOMPARE(describe(spans), expected);
    }

    void linkTargets_data()
    {
        // The link column is what linkUri gives and the web column what webUri gives. An empty
        // cell means that the function refuses the text. App links are trimmed first, while a web
        // address with a space at its end is refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("web");
        QTest::newRow("web") << "https://x.org/a?b=1" << "https://x.org/a?b=1" << "https://x.org/a?b=1";
        QTest::newRow("app") << "halvo:settings/abilities?tool=mail" << "halvo:settings/abilities?tool=mail" << "";
        QTest::newRow("app trimmed") << " halvo:settings " << "halvo:settings" << "";
        QTest::newRow("app without path") << "halvo:" << "" << "";
        QTest::newRow("no host") << "https:///path" << "" << "";
        QTest::newRow("mailto") << "mailto:a@b.org" << "" << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << "" << "";
        QTest::newRow("web untrimmed") << "https://x.org " << "" << "";
    }
    void linkTargets()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, web);
        const auto asText = [](const std::optional<QUrl> &url) {
            return url ? url->toString(QUrl::FullyEncoded) : QString();
        };
        QCOMPARE(asText(linkUri(text)), link);
        QCOMPARE(asText(webUri(text)), web);
    }

    // The line kinds are told apart by hand; they must agree with the patterns
    // that define them on every line, white space of every sort included
    // (trimming and the patterns do not quite agree on what white space is).
    void lineKindsFollowThePatterns()
    {
        // With this option \s and \S follow Unicode, so a no-break space counts as white space.
        // Without it the patterns would disagree with the parser on such lines.
        constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;
        const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(\\S.*)$"), unicode);
        const QRegularExpression bullet(QStringLiteral("^[-*]\\s+(\\S.*)$"), unicode);
        const QRegularExpression numbered(QStringLiteral("^([0-9]+)\\.\\s+(\\S.*)$"), unicode);
        const QRegularExpression quote(QStringLiteral("^>\\s?(\\S.*)$"), unicode);
        const QRegularExpression rule(QStringLiteral("^(?:(?:-\\s*){3,}|(?:\\*\\s*){3,}|(?:_\\s*){3,})$"), unicode);
        const QRegularExpression separator(
            QStringLiteral("^\\|?\\s*:?-{2,}:?\\s*(\\|\\s*:?-{2,}:?\\s*)*\\|?$"), unicode);
        // The order decides: "- - -" also matches the bullet pattern, so the rule is tried first.
        // A number too large for a qint64 goes on to the later patterns and ends as a paragraph.
        auto expected = [&](QStringView t) -> Block {
            if (rule.match(t).hasMatch())
                return {BlockKind::rule, {}, 0, {}};
            if (const auto m = heading.match(t); m.hasMatch())
                return {BlockKind::heading, m.captured(2), m.capturedLength(1), {}};
            if (const auto m = bullet.match(t); m.hasMatch())
                return {BlockKind::bullet, m.captured(1), 0, {}};
            if (const auto m = numbered.match(t); m.hasMatch()) {
                bool ok = false;
                const qint64 number = m.capturedView(1).toLongLong(&ok);
                if (ok)
                    return {BlockKind::numbered, m.captured(2), number, {}};
            }
            if (const auto m = quote.match(t); m.hasMatch())
                return {BlockKind::quote, m.captured(1), 0, {}};
            return {BlockKind::paragraph, t.toString(), 0, {}};
        };

        const QStringList units{
            u"#"_s, u"-"_s, u"*"_s, u"_"_s, u">"_s, u"|"_s, u":"_s, u"1"_s, u"."_s, u"a"_s, u" "_s, u"\t"_s,
            u"\u00a0"_s, u"\u180e"_s, u"\u2028"_s, u"\u0085"_s, u"\r"_s, u"\u200b"_s, u"\u3000"_s, u"\U0001F600"_s,
        };
        // Every line of up to four of these units.
        QStringList lines;
        // Starting from the empty line, each round puts every unit behind every line of the round
        // before. Twenty units give 20 + 400 + 8,000 + 160,000 lines.
        QStringList shorter{QString()};
        for (int length = 1; length <= 4; ++length) {
            QStringList longer;
            for (const QString &line : std::as_const(shorter))
                for (const QString &unit : units)
                    longer.append(line + unit);
            lines += longer;
            shorter = std::move(longer);
        }
        // These lines are longer than four units, so the loop above cannot make them.
        for (const QString &more : {u"1.\t\u00a0x"_s, u"###### a #"_s, u"| :--: |--|"_s, u"|--|--|--"_s,
                                    u"--|--"_s, u"-- -|"_s, u":---:"_s, u"* * *\u3000*"_s})
            lines.append(more);

        for (const QString &line : std::as_const(lines)) {
            const QStringView t = QStringView(line).trimmed();
            // Percent encoding makes unseen characters readable in a failure message and leaves
            // pure ASCII.
            const QString shown = QString::fromLatin1(QUrl::toPercentEncoding(line));
            const QString header = u"|a"_s;
            // Under a header line the text makes a table exactly when it matches the separator
            // pattern. This is asked of blank lines too, before they are skipped.
            const QList<QStringView> underHeader{QStringView(header), QStringView(line)};
            QVERIFY2((markdown::detail::placeBlocks(underHeader).front().block.kind == BlockKind::table)
                         == separator.match(t).hasMatch(),
                     qPrintable(shown));
            if (t.isEmpty() || t.startsWith(u"```"))
                continue;
            const QList<QStringView> one{QStringView(line)};
            const QList<markdown::detail::PlacedBlock> placed = markdown::detail::placeBlocks(one);
            QVERIFY2(placed.size() == 1 && placed.front().block == expected(t), qPrintable(shown));
            // A match of the numbered pattern is enough here: the numbers have at most four
            // digits, so none overflows.
            const bool ends = t.startsWith(u'|') || heading.match(t).hasMatch() || rule.match(t).hasMatch()
                || bullet.match(t).hasMatch() || numbered.match(t).hasMatch() || quote.match(t).hasMatch();
            QVERIFY2(markdown::endsParagraph(line) == ends, qPrintable(shown));
        }
    }

    // Texts made to make a careless parser slow: many open marks and links,
    // and bare links that the rest of their line would make invalid.
    void unclosedMarksStayLinear()
    {
        for (const QString &unit : {QStringLiteral("[a]("), QStringLiteral("["), QStringLiteral("**"),
                                    QStringLiteral("`"), QStringLiteral("("), QStringLiteral("http://a("),
                                    QStringLiteral("[a](http://a"), QStringLiteral("http://[")}) {
            // Each text is close to 200,000 characters, such as 50,000 times "[a](". No time is
            // measured; a parser that went back to the start for each mark would show as a run
            // that hardly ends.
            const QString text = unit.repeated(200'000 / unit.size());
            const QList<Span> spans = parseInline(text);
            // Nothing but text, up to the last unit (where "http://a" is a link).
            QVERIFY2(describe(spans).startsWith(text.chopped(unit.size())), qPrintable(unit));
            // At most one run of text and one link at its end: rejected marks must be merged into
            // the text around them, not left as thousands of spans.
            QVERIFY2(spans.size() <= 2, qPrintable(unit));
        }
    }
};

HALVO_TEST(MarkdownParserTest)
#include "MarkdownParserTest.moc"
