#include "MarkdownTestSupport.h"
#include "design/ExternalLinks.h"
#include "design/MessageBar.h"
#include "design/Theme.h"
#include "l10n/Language.h"
#include "markdown/MarkdownMessage.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"
#include "support/TestTimeouts.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace halvo;
using halvo::test::MarkdownGrammar;

Q_DECLARE_METATYPE(halvo::Brightness)

namespace {

TextStyle bodyStyle()
{
    TextStyle style = currentTheme().text.bodyLarge;
    return style;
}

// The format of the character at the first occurrence of `needle`.
QTextCharFormat formatAt(const MarkdownMessage &view, const QString &needle)
{
    QTextDocument *document = view.document();
    const QTextCursor found = document->find(needle);
    if (found.isNull())
        return {};
    QTextCursor at(document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

qreal pixelSize(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
}

// Where the first line of the block that holds `needle` stands, laid out at 400 pixels.
qreal lineTop(MarkdownMessage &view, const QString &needle)
{
    view.document()->setTextWidth(400);
    const QTextBlock block = view.document()->find(needle).block();
    return block.layout()->position().y() + block.layout()->lineAt(0).y();
}

// The lines of the document as they show: each line's text, or a mark for a
// hidden one (which the HTML of a document does not tell).
QString shownLines(const MarkdownMessage &view)
{
    QStringList lines;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        lines << (block.isVisible() ? block.text() : QStringLiteral("(hidden)"));
    return lines.join(u'/');
}

// What stands at the edge of a block's view: plain lines of text, lines of a
// code box, or lines in a table cell.
enum class Edge { text, code, cell };

// The space between the glyphs of a line and the edge of its block's view: a
// line of text sits in the middle of its line height; a code box adds its
// inner space, a cell its inner space and border.
qreal inset(const QTextBlock &block, const QTextLine &line, Edge edge)
{
    QTextCursor first(block);
    first.movePosition(QTextCursor::NextCharacter);
    const QFont shown = first.charFormat().font();
    const qreal natural = line.height();
    switch (edge) {
    case Edge::text: return (pixelSize(shown) * bodyStyle().lineHeight - natural) / 2;
    case Edge::code: return 8 + (13 * 1.4 - natural) / 2;
    case Edge::cell: return 1 + 6 + ((bodyStyle().size - 1) * bodyStyle().lineHeight - natural) / 2;
    }
    return 0;
}

// The top or bottom edge of the view of the block that holds `needle`; with no
// needle, the edge of the whole message on that side: its top above the first
// block, its bottom (the height it asks for) below the last. At 400 pixels.
qreal viewEdge(MarkdownMessage &view, const QString &needle, Edge edge, bool bottom)
{
    QTextDocument *document = view.document();
    if (needle.isEmpty())
        return bottom ? 0 : view.heightForWidth(400);
    document->setTextWidth(400);
    const QTextBlock block = document->find(needle).block();
    const QTextLayout *layout = block.layout();
    const qreal top = document->documentLayout()->blockBoundingRect(block).top();
    if (!bottom)
        return top + layout->lineAt(0).y() - inset(block, layout->lineAt(0), edge);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return top + last.y() + last.height() + inset(block, last, edge);
}

// A window that hosts a message the way a chat does, for clicks and the message bar.
struct Shown {
    QWidget window;
    MarkdownMessage *view;
    Shown(const QString &content, MarkdownMessage::AppLinkHandler handler = {}, bool markdown = true)
    {
        window.resize(520, 400);
        auto *layout = new QVBoxLayout(&window);
        view = new MarkdownMessage(content, bodyStyle(), markdown, std::move(handler));
        layout->addWidget(view);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QPoint pointOf(const QString &needle) const
    {
        const QTextCursor found = view->document()->find(needle);
        QTextCursor middle(view->document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        return view->cursorRect(middle).center();
    }
};

// The system browser of the views below `host`: answers `answer` and
// remembers what it was asked to open.
struct FakeUrlOpener {
    QStringList opened;
    FakeUrlOpener(QWidget *host, bool answer)
    {
        installExternalOpener(host, [this, answer](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString(QUrl::FullyEncoded);
            co_return answer;
        });
    }
};

// The view laid out and drawn at 400 px, and what copying all of it gives;
// the selection is let go after.
QImage drawnAt400(MarkdownMessage &view, QString &copied)
{
    const int height = view.heightForWidth(400);
    view.resize(400, height);
    QImage image(400, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    view.selectAll();
    view.copy();
    copied = QGuiApplication::clipboard()->text();
    view.setTextCursor(QTextCursor(view.document()));
    return image;
}

} // namespace

Q_DECLARE_METATYPE(Edge)
Q_DECLARE_METATYPE(halvo::ColorRole)

class MarkdownMessageTest : public test::EnglishTest {
    Q_OBJECT
private slots:
    void init()
    {
        applyTheme(halvoTheme(Brightness::light));
        EnglishTest::init();
    }

    void headingSizes_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<qreal>("size");
        QTest::newRow("level one") << QStringLiteral("# Word") << 18.0;
        QTest::newRow("level two") << QStringLiteral("## Word") << 16.0;
        QTest::newRow("level four") << QStringLiteral("#### Word") << 14.5;
        QTest::newRow("level six") << QStringLiteral("###### Word") << 14.5;
    }
    void headingSizes()
    {
        QFETCH(QString, content);
        QFETCH(qreal, size);
        MarkdownMessage view(content, bodyStyle());
        const QTextCharFormat format = formatAt(view, QStringLiteral("Word"));
        QCOMPARE(format.font().weight(), 600);
        QCOMPARE(pixelSize(format.font()), size);
    }

    // Only http, https and (with a handler) app links become links; everything
    // else shows its label or its characters as plain text.
    void links_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("href");
        QTest::newRow("web") << "see [docs](https://x.org/a)" << false << "docs" << "https://x.org/a";
        QTest::newRow("bare") << "see https://x.org/b." << false << "https://x.org/b" << "https://x.org/b";
        QTest::newRow("app with handler") << "[Google](halvo:settings/google)" << true << "Google"
                                          << "halvo:settings/google";
        QTest::newRow("app in a preview") << "[Google](halvo:settings/google)" << false << "Google" << "";
        QTest::newRow("javascript") << "[click](javascript:alert(1))" << true << "click" << "";
        QTest::newRow("file") << "[secret](file:///etc/passwd)" << true << "secret" << "";
        QTest::newRow("html") << "<b>x</b>" << true << "<b>x</b>" << "";
        QTest::newRow("image tag") << "<img src=file:///etc/passwd>" << true << "<img src=file:///etc/passwd>" << "";
    }
    void links()
    {
        QFETCH(QString, content);
        QFETCH(bool, withHandler);
        QFETCH(QString, label);
        QFETCH(QString, href);
        MarkdownMessage view(content, bodyStyle(), true, withHandler ? [](const QUrl &) {} : MarkdownMessage::AppLinkHandler());
        QVERIFY2(view.document()->toPlainText().contains(label), qPrintable(view.document()->toPlainText()));
        const QTextCharFormat format = formatAt(view, label);
        QCOMPARE(format.isAnchor(), !href.isEmpty());
        QCOMPARE(format.anchorHref(), href);
        QCOMPARE(format.fontUnderline(), !href.isEmpty());
        const QColor expected = href.isEmpty() ? themeColors().onSurface : themeColors().primary;
        QCOMPARE(format.foreground().color(), expected);
        QVERIFY(!view.document()->toHtml().contains(QStringLiteral("<img")));
    }

    void linkInBoldIsBoldAndLive()
    {
        MarkdownMessage view(QStringLiteral("**read [this](https://x.org) now**"), bodyStyle());
        const QTextCharFormat format = formatAt(view, QStringLiteral("this"));
        QCOMPARE(format.font().weight(), 700);
        QCOMPARE(format.anchorHref(), QStringLiteral("https://x.org"));
    }

    void markdownOffShowsTheTextAsTyped()
    {
        MarkdownMessage view(QStringLiteral("**as typed**\r\nhttps://x.org"), bodyStyle(), false);
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("**as typed**\nhttps://x.org"));
        QCOMPARE(formatAt(view, QStringLiteral("as typed")).font().weight(), bodyStyle().weight);
        QCOMPARE(formatAt(view, QStringLiteral("x.org")).anchorHref(), QStringLiteral("https://x.org"));
    }

    void emptyAndBlankContent()
    {
        MarkdownMessage empty(QString(), bodyStyle());
        QCOMPARE(empty.document()->toPlainText(), QString());
        MarkdownMessage blank(QStringLiteral("  \n "), bodyStyle());
        QCOMPARE(blank.document()->toPlainText(), QStringLiteral("  \n "));
    }

    void tableFillsShortRows()
    {
        MarkdownMessage view(QStringLiteral("| a | b |\n| -- | -- |\n| c | d | e |"), bodyStyle());
        QTextTable *table = QTextCursor(view.document()->find(QStringLiteral("a"))).currentTable();
        QVERIFY(table);
        QCOMPARE(table->columns(), 3);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->cellAt(0, 2).firstCursorPosition().block().text(), QString());
        QCOMPARE(table->cellAt(0, 0).format().background().color(), themeColors().surfaceContainerHighest);
        QCOMPARE(formatAt(view, QStringLiteral("a")).font().weight(), 600);
        QCOMPARE(pixelSize(formatAt(view, QStringLiteral("c")).font()), bodyStyle().size - 1);
        QCOMPARE(table->format().borderBrush().color(), themeColors().outlineVariant);
    }

    void codeIsPlainMonospace()
    {
        MarkdownMessage view(QStringLiteral("```js\n**x** [a](https://x.org)\n  y\n```"), bodyStyle());
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("**x** [a](https://x.org)\n  y"));
        const QTextCharFormat format = formatAt(view, QStringLiteral("x.org"));
        QVERIFY(!format.isAnchor());
        QCOMPARE(format.font().families().value(0), QStringLiteral("monospace"));
        QCOMPARE(pixelSize(format.font()), 13.0);
    }

    // The document fetches nothing, whatever a text names.
    void loadsNoResource()
    {
        MarkdownMessage view(QStringLiteral("![x](file:///etc/passwd) <img src=\"https://x.org/a.png\">"), bodyStyle());
        QTextDocument *document = view.document();
        QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isValid());
        QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://x.org/a.png"))).isValid());
        QVERIFY(!view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isValid());
    }

    // A click on an app link reaches the handler, with the hand pointer over it.
    void clickOnAppLink()
    {
        QList<QUrl> handled;
        Shown shown(QStringLiteral("Open [the settings](halvo:settings/abilities?tool=mail) now."),
                    [&handled](const QUrl &url) { handled << url; });
        const QPoint at = shown.pointOf(QStringLiteral("settings"));
        QCOMPARE(shown.view->anchorAt(at), QStringLiteral("halvo:settings/abilities?tool=mail"));
        QMouseEvent move(QEvent::MouseMove, at, shown.view->viewport()->mapToGlobal(at), Qt::NoButton, {}, {});
        QApplication::sendEvent(shown.view->viewport(), &move);
        QTRY_COMPARE(shown.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(handled, QList<QUrl>{QUrl(QStringLiteral("halvo:settings/abilities?tool=mail"))});
    }

    // Web links go to the system browser; when it refuses, the view says so.
    void webLinkOpensInBrowser_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("opened") << true;
        QTest::newRow("refused") << false;
    }
    void webLinkOpensInBrowser()
    {
        QFETCH(bool, answer);
        Shown shown(QStringLiteral("Read [the docs](https://x.org/docs?a=1) first."));
        FakeUrlOpener opener(&shown.window, answer);
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, shown.pointOf(QStringLiteral("docs")));
        QCOMPARE(opener.opened, QStringList{QStringLiteral("https://x.org/docs?a=1")});
        auto *host = MessageBarHost::of(&shown.window);
        const QStringList shownTexts = QStringList(host->currentText());
        QCOMPARE(shownTexts.contains(QStringLiteral("The link could not be opened in the browser.")), !answer);
    }

    void foreignTargetsNeverOpen()
    {
        bool handled = false;
        MarkdownMessage view(QString(), bodyStyle(), true, [&handled](const QUrl &) { handled = true; });
        FakeUrlOpener opener(&view, true);
        for (const char *target : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "https:///x"})
            view.activateLink(QUrl(QString::fromLatin1(target)));
        QVERIFY(opener.opened.isEmpty());
        QVERIFY(!handled);
    }

    // Selecting across blocks and copying gives the text of all of them.
    void copyAcrossBlocks()
    {
        MarkdownMessage view(QStringLiteral("# Title\n\nFirst paragraph.\n\n- item\n\n```\ncode\n```"), bodyStyle());
        view.selectAll();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Title\nFirst paragraph.\n• item\ncode"));
    }

    // A line with no place to break reaches the layout cut into runs it can
    // break, and copying still gives the text as it was: a user's message
    // (shown as typed) and a reply whose marks change the format all along.
    void longUnbrokenLines_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters") << QStringLiteral("a") << false << QStringLiteral("a");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << false << QStringLiteral("\U0001F600");
        QTest::newRow("link pieces") << QStringLiteral("http://a(") << false << QStringLiteral("http://a(");
        QTest::newRow("code marks") << QStringLiteral("`a") << true << QStringLiteral("a");
        QTest::newRow("bold marks") << QStringLiteral("**a") << true << QStringLiteral("a");
    }
    void longUnbrokenLines()
    {
        QFETCH(QString, piece);
        QFETCH(bool, markdown);
        QFETCH(QString, shown);
        const QString text = piece.repeated(30'000 / piece.size());
        MarkdownMessage view(text + QStringLiteral(" end"), bodyStyle(), markdown);
        qsizetype run = 0;
        qsizetype longest = 0;
        const QString held = view.document()->toPlainText();
        for (qsizetype k = 0; k < held.size(); ++k) {
            run = held[k].isSpace() || held[k] == QChar(0x200B) ? 0 : run + 1;
            longest = qMax(longest, run);
            // Never between the halves of a character.
            if (held[k] == QChar(0x200B))
                QVERIFY(k + 1 == held.size() || !held[k + 1].isLowSurrogate());
        }
        QVERIFY2(longest <= 500, qPrintable(QString::number(longest)));
        view.selectAll();
        view.copy();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(copied.endsWith(QStringLiteral(" end")));
        if (!markdown)
            QCOMPARE(copied, text + QStringLiteral(" end"));
        else
            QVERIFY(copied.chopped(4).split(shown, Qt::SkipEmptyParts).isEmpty());
        QVERIFY(view.heightForWidth(400) > 100);
    }

    // Deep in a run with no place to break the marks still go, but the run
    // keeps one format up to its end (a format that changes at every other
    // character costs the layout and the painter the most); a link in it
    // stays a link, and after the run the marks format again.
    void longRunKeepsOneFormat()
    {
        const QString run = QStringLiteral("`a`b").repeated(400);
        MarkdownMessage view(run + QStringLiteral("https://x.org/`c` `code` **bold**"), bodyStyle());
        const QString held = view.document()->toPlainText();
        const int link = int(held.indexOf(u'h'));
        QTextCursor at(view.document());
        // The format of the character after the cursor's position.
        const auto formatAfter = [&at](int position) {
            at.setPosition(position + 1);
            return at.charFormat();
        };
        const int deep = int(held.indexOf(QChar(0x200B))) + 1;
        const QTextCharFormat kept = formatAfter(deep);
        for (int position = deep; position < link; ++position) {
            if (held[position] != QChar(0x200B))
                QVERIFY2(formatAfter(position) == kept, qPrintable(QString::number(position)));
        }
        QCOMPARE(formatAfter(link).anchorHref(), QStringLiteral("https://x.org/"));
        QCOMPARE(formatAt(view, QStringLiteral("code")).font().families().value(0), QStringLiteral("monospace"));
        QCOMPARE(formatAt(view, QStringLiteral("bold")).font().weight(), 700);
    }

    // A reply that grows, from nothing or after a rebuild, is never shown
    // selected, and the view's cursor stays at its start.
    void growingReplyShowsNoSelection()
    {
        MarkdownMessage view(QString(), bodyStyle());
        for (const QString &text : {QStringLiteral("Hello"), QStringLiteral("Hello there"),
                                    QStringLiteral("Hello there\n\n- one"), QStringLiteral("# New start")}) {
            view.setContent(text);
            QVERIFY2(!view.textCursor().hasSelection(), qPrintable(text));
            QCOMPARE(view.textCursor().position(), 0);
        }
        MarkdownMessage built(QStringLiteral("Hello\n\nworld"), bodyStyle());
        QVERIFY(!built.textCursor().hasSelection());
    }

    void themeChangeRecolours()
    {
        MarkdownMessage view(QStringLiteral("[a](https://x.org)"), bodyStyle());
        applyTheme(halvoTheme(Brightness::dark));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(formatAt(view, QStringLiteral("a")).foreground().color(), halvoTheme(Brightness::dark).colors.primary);
    }

    // A rule takes its band of 12 pixels and one more gap of 8 between any
    // block and the next, whatever the block before it; streamed line by
    // line, the same.
    // A table's grid is one pixel wide around and between its cells, and its
    // outer lines are the edges of the table: nothing of it stands outside
    // the message's width, and no empty pixel lies between a line and the
    // edge. Rows are 33 pixels between their lines.
    void tableGridLinesAreItsEdges()
    {
        MarkdownMessage view(QStringLiteral("| a | b |\n| -- | -- |\n| c | d |\n| e | f |"), bodyStyle());
        QTextDocument *document = view.document();
        document->setTextWidth(400);
        const int height = view.heightForWidth(400);
        QImage image(400, height + 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            document->drawContents(&painter);
        }
        const QRgb line = currentTheme().colors.outlineVariant.rgb();
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(100, y) == line)
                rows.append(y);
        QCOMPARE(rows, (QList<int>{0, 34, 68, 102}));
        QCOMPARE(height, 103);
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, 50) == line)
                columns.append(x);
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns.first(), 0);
        QCOMPARE(columns.last(), 399);
        QVERIFY2(qAbs(columns[1] - 200) <= 1, qPrintable(QString::number(columns[1])));
    }

    void ruleTakesItsBand_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("heading") << QStringLiteral("## Title");
        QTest::newRow("paragraph") << QStringLiteral("Some words");
        QTest::newRow("bullet") << QStringLiteral("- item");
        QTest::newRow("numbered") << QStringLiteral("3. item");
        QTest::newRow("code") << QStringLiteral("```\nlet x = 1;\n```");
        QTest::newRow("quote") << QStringLiteral("> quoted");
        QTest::newRow("table") << QStringLiteral("| a | b |\n| -- | -- |\n| c | d |");
        QTest::newRow("rule") << QStringLiteral("***");
    }
    void ruleTakesItsBand()
    {
        QFETCH(QString, before);
        const QString without = before + QStringLiteral("\n\nAfter");
        const QString with = before + QStringLiteral("\n\n---\n\nAfter");
        MarkdownMessage plain(without, bodyStyle());
        MarkdownMessage ruled(with, bodyStyle());
        const qreal band = lineTop(ruled, QStringLiteral("After")) - lineTop(plain, QStringLiteral("After"));
        QVERIFY2(qAbs(band - 20) < 0.5, qPrintable(QString::number(band)));

        MarkdownMessage streamed(QString(), bodyStyle());
        for (qsizetype end = with.indexOf(u'\n'); end >= 0; end = with.indexOf(u'\n', end + 1))
            streamed.setContent(with.left(end));
        streamed.setContent(with);
        QCOMPARE(lineTop(streamed, QStringLiteral("After")), lineTop(ruled, QStringLiteral("After")));
    }

    // Neighbouring block views stand 8 pixels apart, whatever their kinds, and
    // a box at the start or end of a message keeps its inner space there; the
    // same for a reply built whole and for one that streamed in.
    void blockSpacing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<Edge>("upperEdge");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<Edge>("lowerEdge");
        QTest::addColumn<qreal>("space");
        const QString code = QStringLiteral("```\nlet x = 1;\nlet y = 2;\n```");
        const QString table = QStringLiteral("| a | b |\n| -- | -- |\n| c | d |");
        const auto row = [](const char *name, const QString &content, const char *upper, Edge upperEdge,
                            const char *lower, Edge lowerEdge, qreal space) {
            QTest::newRow(name) << content << QString::fromUtf8(upper) << upperEdge << QString::fromUtf8(lower)
                                << lowerEdge << space;
        };
        row("paragraph first", QStringLiteral("One\n\nTwo"), "", Edge::text, "One", Edge::text, 0);
        row("paragraph last", QStringLiteral("One\n\nTwo"), "Two", Edge::text, "", Edge::text, 0);
        row("code first", code + QStringLiteral("\n\nAfter"), "", Edge::text, "let x", Edge::code, 0);
        row("code last", QStringLiteral("Before\n\n") + code, "let y", Edge::code, "", Edge::text, 0);
        row("code alone", code, "let y", Edge::code, "", Edge::text, 0);
        row("open code last", QStringLiteral("Before\n\n```\nlet x = 1;"), "let x", Edge::code, "", Edge::text, 0);
        row("quote first", QStringLiteral("> quoted\n\nAfter"), "", Edge::text, "quoted", Edge::text, 0);
        row("quote last", QStringLiteral("Before\n\n> quoted"), "quoted", Edge::text, "", Edge::text, 0);
        row("table first", table + QStringLiteral("\n\nAfter"), "", Edge::text, "a", Edge::cell, 0);
        row("table last", QStringLiteral("Before\n\n") + table, "c", Edge::cell, "", Edge::text, 0);
        row("rule first", QStringLiteral("---\n\nAfter"), "", Edge::text, "After", Edge::text, 12 + 8);
        row("rule last", QStringLiteral("Before\n\n---"), "Before", Edge::text, "", Edge::text, 8 + 12);
        row("paragraph to paragraph", QStringLiteral("One\n\nTwo"), "One", Edge::text, "Two", Edge::text, 8);
        row("long paragraph to paragraph", QStringLiteral("One\nmore\n\nTwo"), "more", Edge::text, "Two", Edge::text, 8);
        row("paragraph to bullet", QStringLiteral("One\n- item"), "One", Edge::text, "item", Edge::text, 8);
        row("bullet to bullet", QStringLiteral("- one\n- two"), "one", Edge::text, "two", Edge::text, 8);
        row("bullet to paragraph", QStringLiteral("- item\n\nAfter"), "item", Edge::text, "After", Edge::text, 8);
        row("numbered to paragraph", QStringLiteral("1. item\n\nAfter"), "item", Edge::text, "After", Edge::text, 8);
        row("heading to paragraph", QStringLiteral("## Title\nAfter"), "Title", Edge::text, "After", Edge::text, 8);
        row("paragraph to heading", QStringLiteral("Before\n# Title"), "Before", Edge::text, "Title", Edge::text, 8);
        row("paragraph to quote", QStringLiteral("Before\n\n> quoted"), "Before", Edge::text, "quoted", Edge::text, 8);
        row("quote to paragraph", QStringLiteral("> quoted\n\nAfter"), "quoted", Edge::text, "After", Edge::text, 8);
        row("paragraph to code", QStringLiteral("Before\n\n") + code, "Before", Edge::text, "let x", Edge::code, 8);
        row("code to paragraph", code + QStringLiteral("\n\nAfter"), "let y", Edge::code, "After", Edge::text, 8);
        row("code to code", code + QStringLiteral("\n") + QStringLiteral("```\nnext\n```"), "let y", Edge::code,
            "next", Edge::code, 8);
        row("paragraph to table", QStringLiteral("Before\n\n") + table, "Before", Edge::text, "a", Edge::cell, 8);
        row("table to paragraph", table + QStringLiteral("\n\nAfter"), "c", Edge::cell, "After", Edge::text, 8);
    }
    void blockSpacing()
    {
        QFETCH(QString, content);
        QFETCH(QString, upper);
        QFETCH(Edge, upperEdge);
        QFETCH(QString, lower);
        QFETCH(Edge, lowerEdge);
        QFETCH(qreal, space);
        MarkdownMessage whole(content, bodyStyle());
        MarkdownMessage streamed(QString(), bodyStyle());
        for (qsizetype end = 1; end < content.size(); end += 3)
            streamed.setContent(content.left(end));
        streamed.setContent(content);
        for (MarkdownMessage *view : {&whole, &streamed}) {
            const qreal measured = viewEdge(*view, lower, lowerEdge, false) - viewEdge(*view, upper, upperEdge, true);
            QVERIFY2(qAbs(measured - space) <= 1,
                     qPrintable(QStringLiteral("%1: %2 pixels, expected %3")
                                    .arg(view == &whole ? u"whole" : u"streamed")
                                    .arg(measured)
                                    .arg(space)));
        }
    }

    // A reply built token by token gives the same document as the whole reply
    // built at once. While it streams, a table at its end stands as pieces:
    // it copies as the table, and the reply ends as the whole one.
    void streamedDocumentEqualsFullBuild_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("text given") << false;
        QTest::newRow("streaming") << true;
    }
    void streamedDocumentEqualsFullBuild()
    {
        QFETCH(bool, streaming);
        const auto copied = [](MarkdownMessage &view) {
            view.selectAll();
            view.copy();
            return QGuiApplication::clipboard()->text();
        };
        MarkdownGrammar grammar(99);
        for (int round = 0; round < 120; ++round) {
            const QString text = grammar.reply();
            MarkdownMessage streamed(QString(), bodyStyle());
            streamed.setStreaming(streaming);
            for (const qsizetype cut : grammar.cuts(text.size(), 1 + grammar.pick(8))) {
                const QString shown = text.left(cut);
                streamed.setContent(shown);
                MarkdownMessage whole(shown, bodyStyle());
                if (streaming) {
                    const QString wholeText = copied(whole);
                    if (copied(streamed) != wholeText)
                        QFAIL(qPrintable(QStringLiteral("round %1 at %2:\n%3\n--- copied:\n%4\n--- whole:\n%5")
                                             .arg(round)
                                             .arg(cut)
                                             .arg(shown, copied(streamed), wholeText)));
                    if (cut < text.size())
                        continue;
                    streamed.setStreaming(false);
                    QVERIFY(streamed.isComplete());
                }
                if (shownLines(streamed) != shownLines(whole))
                    QFAIL(qPrintable(QStringLiteral("round %1 at %2:\n%3\n--- streamed:\n%4\n--- whole:\n%5")
                                         .arg(round)
                                         .arg(cut)
                                         .arg(shown, shownLines(streamed), shownLines(whole))));
                if (streamed.document()->toHtml() != whole.document()->toHtml())
                    QFAIL(qPrintable(QStringLiteral("round %1 at %2:\n%3\n--- streamed:\n%4\n--- whole:\n%5")
                                         .arg(round)
                                         .arg(cut)
                                         .arg(shown, streamed.document()->toHtml(), whole.document()->toHtml())));
            }
        }
    }

    // Every line is laid out in the direction that Qt finds for it from its
    // own letters (right to left when its first letter with a direction is
    // Hebrew, Arabic, …), whether the message was built at once or streamed
    // with the right-to-left text arriving late, and looks the same both ways.
    void linesTakeTheirOwnDirection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("markdown");
        const QString english = QStringLiteral("Some English text that comes first and wraps over a line or two of the view.\n\n");
        QTest::newRow("left to right only, an embedding mark") << english + QStringLiteral("a \u202Bb\u202C c\n") << true;
        QTest::newRow("Hebrew first") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD world\n\nhello") << true;
        QTest::newRow("Arabic arrives late") << english + QStringLiteral("- item\n- \u0645\u0631\u062D\u0628\u0627 one\n") << true;
        QTest::newRow("Hebrew in a table cell") << english + QStringLiteral("| a | b |\n|---|---|\n| x | \u05E9\u05DC |\n\nafter") << true;
        QTest::newRow("Hebrew in code") << english + QStringLiteral("```\n\u05E9\u05DC = 1\n```\n") << true;
        // Adlam, beyond the first 65,536 characters.
        QTest::newRow("right to left in a pair of surrogates") << english + QStringLiteral("\U0001E900\U0001E901 x") << true;
        QTest::newRow("Markdown off") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD\nhello") << false;
    }
    void linesTakeTheirOwnDirection()
    {
        QFETCH(QString, text);
        QFETCH(bool, markdown);
        const auto directions = [](MarkdownMessage &view) {
            QString letters;
            for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
                letters += block.textDirection() == Qt::RightToLeft ? u'R' : u'L';
            return letters;
        };
        // What the layout took for each line, against what Qt finds on its own.
        const auto checkDirections = [&directions](MarkdownMessage &view, qsizetype at) {
            view.heightForWidth(400);
            const QString used = directions(view);
            QTextDocument *document = view.document();
            const QTextOption kept = document->defaultTextOption();
            QTextOption own = kept;
            own.setTextDirection(Qt::LayoutDirectionAuto);
            document->setDefaultTextOption(own);
            const QString found = directions(view);
            document->setDefaultTextOption(kept);
            if (used != found)
                QFAIL(qPrintable(QStringLiteral("at %1: laid out %2, found %3").arg(at).arg(used, found)));
        };
        MarkdownMessage whole(text, bodyStyle(), markdown);
        checkDirections(whole, text.size());
        if (QTest::currentTestFailed())
            return;
        MarkdownMessage streamed(QString(), bodyStyle(), markdown);
        streamed.setStreaming(true);
        for (qsizetype cut = 5; cut < text.size() + 5; cut += 5) {
            streamed.setContent(text.left(cut));
            checkDirections(streamed, cut);
            if (QTest::currentTestFailed())
                return;
        }
        streamed.setStreaming(false);
        QString copied;
        QString wholeCopied;
        QCOMPARE(drawnAt400(streamed, copied), drawnAt400(whole, wholeCopied));
        QCOMPARE(copied, wholeCopied);
    }

    // A growing reply changes the document only from the start of its open
    // line on: what came before is neither rebuilt nor laid out again (a code
    // block keeps its earlier lines, a table the rows before its open one, and
    // the block before the open one stays).
    void growingReplyTouchesOnlyItsEnd_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("firstTouched");
        QTest::newRow("code gains a line") << QStringLiteral("intro\n\n```\nline one\nline two") << QStringLiteral("\nline three")
                                           << QStringLiteral("line two");
        QTest::newRow("code line grows") << QStringLiteral("```\nline one\nsecond") << QStringLiteral(" two") << QStringLiteral("second");
        QTest::newRow("code after a blank line") << QStringLiteral("```\nline one\n") << QStringLiteral("\nline three")
                                                 << QStringLiteral("line one");
        QTest::newRow("paragraph after code") << QStringLiteral("```\ncode\n```\n\nsecond") << QStringLiteral(" word")
                                              << QStringLiteral("second");
        QTest::newRow("table gains rows") << QStringLiteral("intro\n\n| a | b |\n|--|--|\n| 1 | 2 |\n| 3")
                                          << QStringLiteral(" | 4 |\n| 5 | 6 |") << QStringLiteral("2");
        QTest::newRow("table row grows") << QStringLiteral("| a | b |\n|--|--|\n| one | tw") << QStringLiteral("o |")
                                         << QStringLiteral("b");
        QTest::newRow("paragraph after a table") << QStringLiteral("| a |\n|--|\n| b |\n\ntext") << QStringLiteral(" more")
                                                 << QStringLiteral("text");
        // A line whose text only gained text at its end keeps what it holds.
        QTest::newRow("paragraph grows") << QStringLiteral("intro\n\nsome **bold** and growing text")
                                         << QStringLiteral(" that goes on") << QStringLiteral("text");
        QTest::newRow("item grows by a link") << QStringLiteral("- one\n- two *and* tw")
                                              << QStringLiteral("o [more](https://example.com)") << QStringLiteral("tw");
        // A line whose earlier text changes with what came is built again.
        QTest::newRow("mark closes") << QStringLiteral("intro\n\na **bold") << QStringLiteral("** end")
                                     << QStringLiteral("a **bold");
        QTest::newRow("bare link grows") << QStringLiteral("intro\n\nsee https://example.com/pa")
                                         << QStringLiteral("th and more") << QStringLiteral("see");
        QTest::newRow("code line grows in place") << QStringLiteral("```\nline one\nsecond") << QStringLiteral(" two")
                                                  << QStringLiteral("cond");
    }
    void growingReplyTouchesOnlyItsEnd()
    {
        QFETCH(QString, before);
        QFETCH(QString, added);
        QFETCH(QString, firstTouched);
        MarkdownMessage view(before, bodyStyle());
        const int expected = view.document()->find(firstTouched).selectionStart();
        QVERIFY(expected >= 0);
        int touched = INT_MAX;
        connect(view.document(), &QTextDocument::contentsChange, &view,
                [&touched](int from, int, int) { touched = qMin(touched, from); });
        view.setContent(before + added);
        QVERIFY2(touched >= expected, qPrintable(QStringLiteral("changed from %1, expected from %2").arg(touched).arg(expected)));
        MarkdownMessage whole(before + added, bodyStyle());
        QCOMPARE(view.document()->toHtml(), whole.document()->toHtml());
    }

    // When the end of a growing reply is built again (a table gains a
    // column, or a fence further on makes code of earlier text, so that the
    // parts from there on change), the parts kept and those built again show
    // as in the whole reply built at once: no line stays hidden that the
    // table's end had hidden.
    void rebuiltEndShowsAsTheWholeReply_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("added");
        const QString gainsColumn = QStringLiteral(" | d | e |");
        QTest::newRow("paragraph before a table") << QStringLiteral("intro\n\n| a | b |\n|--|--|\n| c") << gainsColumn;
        QTest::newRow("rule before a table") << QStringLiteral("intro\n\n---\n| a | b |\n|--|--|\n| c") << gainsColumn;
        QTest::newRow("code before a table") << QStringLiteral("```\nlet x\n```\n| a | b |\n|--|--|\n| c") << gainsColumn;
        QTest::newRow("table taken away") << QStringLiteral("- item\n\nsee ``` $\\to$\n\n| a |\n|--|\n| b |\n")
                                          << QStringLiteral("  ```");
    }
    void rebuiltEndShowsAsTheWholeReply()
    {
        QFETCH(QString, before);
        QFETCH(QString, added);
        MarkdownMessage streamed(before, bodyStyle());
        streamed.setContent(before + added);
        MarkdownMessage whole(before + added, bodyStyle());
        QCOMPARE(shownLines(streamed), shownLines(whole));
        QCOMPARE(streamed.heightForWidth(400), whole.heightForWidth(400));
        streamed.selectAll();
        streamed.copy();
        const QString copied = QGuiApplication::clipboard()->text();
        whole.selectAll();
        whole.copy();
        QCOMPARE(copied, QGuiApplication::clipboard()->text());
    }

    // A long text is built a few blocks and table rows at a time, and a long
    // table in pieces; whichever way it was built, in slices, while it
    // streamed, or at once, the document is the same.
    void slicedBuildEqualsWholeBuild()
    {
        MarkdownGrammar grammar(7);
        for (int round = 0; round < 80; ++round) {
            QString text = grammar.reply();
            if (round % 4 == 0) {
                text += QStringLiteral("\n\n| a | b |\n|---|---|\n");
                for (int row = 0; row < 11; ++row)
                    text += QStringLiteral("| %1 | **x** |\n").arg(row);
                text += QStringLiteral("\nafter the table\n");
            }
            const auto built = [&text](const QList<qsizetype> &cuts) {
                auto *document = new markdown::InertTextDocument;
                markdown::MarkdownDocument builder(document);
                builder.setStyle(bodyStyle());
                builder.setTableRowsPerPiece(3);
                for (const qsizetype cut : cuts) {
                    // Nothing more than one block or one row in each call.
                    builder.setContent(text.left(cut), QDeadlineTimer(0));
                    if (cut != text.size() && cut % 2 == 0)
                        builder.buildMore(QDeadlineTimer(0));
                }
                while (!builder.buildMore(QDeadlineTimer(0))) {
                }
                document->setTextWidth(400);
                const QString html = document->toHtml();
                delete document;
                return html;
            };
            const QString whole = [&text] {
                markdown::InertTextDocument document;
                markdown::MarkdownDocument builder(&document);
                builder.setStyle(bodyStyle());
                builder.setTableRowsPerPiece(3);
                builder.setContent(text);
                return document.toHtml();
            }();
            const QString sliced = built({text.size()});
            if (sliced != whole)
                QFAIL(qPrintable(QStringLiteral("round %1 in slices:\n%2\n--- sliced:\n%3\n--- whole:\n%4")
                                     .arg(round)
                                     .arg(text, sliced, whole)));
            const QString streamed = built(grammar.cuts(text.size(), 1 + grammar.pick(8)));
            if (streamed != whole)
                QFAIL(qPrintable(QStringLiteral("round %1 streamed in slices:\n%2\n--- streamed:\n%3\n--- whole:\n%4")
                                     .arg(round)
                                     .arg(text, streamed, whole)));
        }
    }

    // A selection that runs to the end of a text still being built copies
    // the text to its real end, as the whole text would copy, at whatever
    // block or table row the building stands; one that ends before stays as
    // it is.
    void copyWhileBuildingGivesTheWholeText()
    {
        MarkdownGrammar grammar(23);
        for (int round = 0; round < 40; ++round) {
            QString text = grammar.reply();
            if (round % 3 == 0) {
                text += QStringLiteral("\n\n| a | b |\n|---|---|\n");
                for (int row = 0; row < 8; ++row)
                    text += QStringLiteral("| %1 | **x**\u00a0y |\n").arg(row);
                if (round % 2 == 0)
                    text += QStringLiteral("\nafter the table\n\n---\n\n```\ncode\n```\n");
            }
            text = (round % 5 == 0 ? QStringLiteral("| h |\n|---|\n| 1 |\n\n") : QString()) + text;
            const auto copied = [](MarkdownMessage &view, int from, int to) {
                QTextCursor cursor(view.document());
                cursor.setPosition(from);
                cursor.setPosition(to, QTextCursor::KeepAnchor);
                view.setTextCursor(cursor);
                view.copy();
                return QGuiApplication::clipboard()->text();
            };
            MarkdownMessage whole(QString(), bodyStyle());
            whole.builder().setTableRowsPerPiece(3);
            whole.setContent(text);
            QVERIFY(whole.isComplete());
            const int wholeEnd = whole.document()->characterCount() - 1;
            const QString all = copied(whole, 0, wholeEnd);

            MarkdownMessage view(QString(), bodyStyle());
            view.builder().setTableRowsPerPiece(3);
            view.builder().setContent(text, QDeadlineTimer(0));
            for (int slice = 0; !view.isComplete(); ++slice) {
                const int end = view.document()->characterCount() - 1;
                const QString context = QStringLiteral("round %1, slice %2:\n%3").arg(round).arg(slice).arg(text);
                QVERIFY2(copied(view, 0, end) == all, qPrintable(context + QStringLiteral("\n--- copied:\n")
                                                                + copied(view, 0, end) + QStringLiteral("\n--- whole:\n") + all));
                const int from = qMin(3, end);
                QVERIFY2(copied(view, from, end) == copied(whole, from, wholeEnd), qPrintable(context));
                view.builder().buildMore(QDeadlineTimer(0));
            }
        }
    }

    // A long table stands in the document in pieces, the ones after its
    // first drawn by the message itself: it looks like one table, at any
    // width and in either brightness, with cells that wrap, marks, links and
    // missing cells, and copies like one; also with the file preview's line
    // height, whose rows are no whole number of pixels high.
    void tableInPiecesShowsAsOne_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowsPerPiece");
        QTest::addColumn<int>("width");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<qreal>("lineHeight");
        // Open: the table ends a reply that streams, and its first piece,
        // with the header, stands as a character too.
        QTest::addColumn<bool>("open");
        QTest::newRow("short pieces") << 9 << 4 << 400 << Brightness::light << 1.5 << false;
        QTest::newRow("100 rows light 640") << 100 << 64 << 640 << Brightness::light << 1.5 << false;
        QTest::newRow("100 rows dark 640") << 100 << 64 << 640 << Brightness::dark << 1.5 << false;
        QTest::newRow("100 rows light 300") << 100 << 64 << 300 << Brightness::light << 1.5 << false;
        QTest::newRow("100 rows dark 300") << 100 << 64 << 300 << Brightness::dark << 1.5 << false;
        QTest::newRow("preview line height") << 100 << 8 << 640 << Brightness::light << 1.55 << false;
        QTest::newRow("open, short pieces") << 9 << 4 << 400 << Brightness::light << 1.5 << true;
        QTest::newRow("open, 100 rows dark 300") << 100 << 64 << 300 << Brightness::dark << 1.5 << true;
        QTest::newRow("open, one-line cells") << 2 << 64 << 640 << Brightness::light << 1.5 << true;
        QTest::newRow("open, one-line cells, preview") << 2 << 64 << 300 << Brightness::dark << 1.55 << true;
        QTest::newRow("open, header alone") << 0 << 64 << 400 << Brightness::light << 1.5 << true;
    }
    void tableInPiecesShowsAsOne()
    {
        QFETCH(int, rows);
        QFETCH(int, rowsPerPiece);
        QFETCH(int, width);
        QFETCH(Brightness, brightness);
        QFETCH(qreal, lineHeight);
        QFETCH(bool, open);
        applyTheme(halvoTheme(brightness));
        const TextStyle style = bodyStyle().withLineHeight(lineHeight);
        QString text = QStringLiteral("before\n\n| a | b | c |\n|---|---|---|\n");
        for (int row = 0; row < rows; ++row) {
            switch (row % 5) {
            case 0: text += QStringLiteral("| row %1 | **two\u00a0words** | x |\n").arg(row); break;
            case 1: text += QStringLiteral("| row %1 | see [the run](https://x.org/%1) | *it* |\n").arg(row); break;
            case 2: text += QStringLiteral("| row %1 | a cell with enough words to wrap in a narrow column |\n").arg(row); break;
            case 3: text += QStringLiteral("| `code %1` | Grüße 😀 | |\n").arg(row); break;
            default: text += QStringLiteral("| row %1 |\n").arg(row); break;
            }
        }
        if (!open)
            text += QStringLiteral("\nafter");
        const auto render = [&text, width, &style](qsizetype rowsPerPiece, QString &copied, bool streaming = false) {
            MarkdownMessage view(QString(), style);
            view.builder().setTableRowsPerPiece(rowsPerPiece);
            view.setStreaming(streaming);
            view.setContent(text);
            if (streaming && !view.builder().pieced())
                return QImage();
            const int height = view.heightForWidth(width);
            view.resize(width, height);
            QImage image(width, height, QImage::Format_RGB32);
            image.fill(themeColors().surface);
            view.render(&image);
            view.selectAll();
            view.copy();
            copied = QGuiApplication::clipboard()->text();
            return image;
        };
        QString inPieces;
        QString inOne;
        const QImage pieces = render(rowsPerPiece, inPieces, open);
        const QImage one = render(1000, inOne);
        QVERIFY2(!pieces.isNull(), "the open table stands as pieces");
        QCOMPARE(pieces.size(), one.size());
        if (pieces != one) {
            const QString folder = qEnvironmentVariable("HALVO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/markdown");
            QDir().mkpath(folder);
            pieces.save(folder + QStringLiteral("/table-in-pieces.png"));
            one.save(folder + QStringLiteral("/table-in-one.png"));
            qsizetype differing = 0;
            for (int y = 0; y < pieces.height(); ++y)
                for (int x = 0; x < pieces.width(); ++x)
                    differing += pieces.pixel(x, y) != one.pixel(x, y);
            QFAIL(qPrintable(QStringLiteral("%1 pixels differ (pictures in %2)").arg(differing).arg(folder)));
        }
        QCOMPARE(inPieces, inOne);
    }

    // A selection across a long table shows on its pieces after the first
    // too: each is drawn selected, its text in the selected text's colour
    // on the selection's, with nothing of it left unselected or dimmed;
    // copying is as before. Without a selection, the pieces show as always.
    void selectionShowsOnTablePieces()
    {
        QString text = QStringLiteral("before\n\n| n | text |\n|---|---|\n");
        for (int row = 0; row < 200; ++row)
            text += QStringLiteral("| row %1 | **bold** and [a link](https://x.org/%1) |\n").arg(row);
        text += QStringLiteral("\nafter");
        MarkdownMessage view(text, bodyStyle());
        QTRY_VERIFY_WITH_TIMEOUT(view.isComplete(), test::slowWorkWaitMs);
        const int height = view.heightForWidth(400);
        view.resize(400, height);
        // The view is not focused: its selection shows in the inactive colours.
        const QColor highlight = view.palette().color(QPalette::Inactive, QPalette::Highlight);
        const QColor highlightedText = view.palette().color(QPalette::Inactive, QPalette::HighlightedText);
        const auto shot = [&view, height] {
            QImage image(400, height, QImage::Format_RGB32);
            image.fill(themeColors().surface);
            view.render(&image);
            return image;
        };
        QList<QRect> pieces;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.isVisible() && block.text() == QString(QChar::ObjectReplacementCharacter))
                pieces << view.document()->documentLayout()->blockBoundingRect(block).toAlignedRect().intersected(QRect(0, 0, 400, height));
        }
        QCOMPARE(pieces.size(), 3);
        const QImage unselected = shot();
        view.selectAll();
        view.copy();
        const QString copied = QGuiApplication::clipboard()->text();
        QTextCursor across(view.document());
        across.setPosition(3);
        across.setPosition(view.document()->characterCount() - 3, QTextCursor::KeepAnchor);
        view.setTextCursor(across);
        const QImage selected = shot();
        for (const QRect &piece : pieces) {
            qsizetype surface = 0;
            qsizetype inHighlight = 0;
            qsizetype inText = 0;
            for (int y = piece.top(); y <= piece.bottom(); ++y) {
                for (int x = piece.left(); x <= piece.right(); ++x) {
                    const QColor shown = selected.pixelColor(x, y);
                    surface += shown == themeColors().surface;
                    inHighlight += shown == highlight;
                    inText += shown == highlightedText;
                }
            }
            const QString where = QStringLiteral("piece at %1: %2 of %3 pixels in the highlight, %4 in the text's colour, %5 unselected")
                                      .arg(piece.top()).arg(inHighlight).arg(piece.width() * piece.height()).arg(inText).arg(surface);
            QVERIFY2(surface == 0 && inHighlight > piece.width() * piece.height() / 2 && inText > 100, qPrintable(where));
        }
        // Copying the selection across takes the whole table, as before.
        view.copy();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("row 199\nbold and a link\n")));
        QCOMPARE(copied.mid(3, copied.size() - 5), QGuiApplication::clipboard()->text());
        // Unselected again, the pieces show as before.
        view.setTextCursor(QTextCursor(view.document()));
        QCOMPARE(shot(), unselected);
    }

    // A link in a piece of a long table after its first opens on a click,
    // with the hand pointer over it, like a link anywhere else; so does one
    // in the first piece of a table that ends a reply still streaming.
    void linkInALongTableOpens_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("second piece") << false;
        QTest::newRow("open table's first piece") << true;
    }
    void linkInALongTableOpens()
    {
        QFETCH(bool, open);
        QString text = QStringLiteral("| a | b |\n|---|---|\n");
        for (int row = 0; row < 8; ++row)
            text += QStringLiteral("| [run %1](https://x.org/run/%1) | b |\n").arg(row);
        Shown shown{QString()};
        shown.view->builder().setTableRowsPerPiece(4);
        shown.view->setStreaming(open);
        shown.view->setContent(text);
        FakeUrlOpener opener(&shown.window, true);
        QTRY_VERIFY(shown.view->height() > 200);
        // The piece after the first begins with the table's fifth row, "run 3"
        // (the header is its first); an open table's first piece holds the
        // header and "run 0" to "run 2", rows of about the same height.
        QTextBlock piece = shown.view->document()->begin();
        while (piece.isValid() && !(piece.isVisible() && piece.text() == QString(QChar::ObjectReplacementCharacter)))
            piece = piece.next();
        QVERIFY(piece.isValid());
        const QRectF box = shown.view->document()->documentLayout()->blockBoundingRect(piece);
        const QPoint link = box.topLeft().toPoint() + QPoint(20, open ? int(box.height() * 1.5 / 4) : 17);
        QMouseEvent move(QEvent::MouseMove, link, shown.view->viewport()->mapToGlobal(link), Qt::NoButton, {}, {});
        QApplication::sendEvent(shown.view->viewport(), &move);
        QCOMPARE(shown.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, link);
        QCOMPARE(opener.opened, QStringList{open ? QStringLiteral("https://x.org/run/0") : QStringLiteral("https://x.org/run/3")});
        // Beside the link, in the next column, nothing opens.
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, link + QPoint(int(box.width() / 2), 0));
        QCOMPARE(opener.opened.size(), 1);
    }

    // A long table that streams in, cut anywhere (in a row, in a cell, in a
    // link), ends as the same table built at once: the same picture, the
    // same copied text.
    void streamedLongTableEqualsWhole()
    {
        QString text = QStringLiteral("intro\n\n| n | text | link |\n|---|---|---|\n");
        for (int row = 0; row < 30; ++row)
            text += QStringLiteral("| %1 | **bold** and words %2 | [r%1](https://x.org/%1) |\n").arg(row).arg(QString(row % 7, u'w'));
        text += QStringLiteral("\nafter");
        const auto shot = drawnAt400;
        MarkdownMessage whole(QString(), bodyStyle());
        whole.builder().setTableRowsPerPiece(4);
        whole.setContent(text);
        QString wholeText;
        const QImage wholeImage = shot(whole, wholeText);
        MarkdownGrammar grammar(5);
        for (int round = 0; round < 6; ++round) {
            MarkdownMessage streamed(QString(), bodyStyle());
            streamed.builder().setTableRowsPerPiece(4);
            for (const qsizetype cut : grammar.cuts(text.size(), 40)) {
                streamed.setContent(text.left(cut));
                // Laid out at every step, as a streamed reply is.
                streamed.heightForWidth(400);
            }
            QString streamedText;
            const QImage streamedImage = shot(streamed, streamedText);
            QCOMPARE(streamedText, wholeText);
            QVERIFY2(streamedImage == wholeImage, qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

    // While a reply streams, a table at its end stands as pieces, its first
    // too: cut anywhere, it looks and copies as the table built at once; once
    // a block follows it or the stream ends, the document is the whole
    // build's. With short pieces and with the table in one piece, a table
    // that ends the reply and one that text follows.
    void openTableShowsAsTheTable_data()
    {
        QTest::addColumn<int>("rowsPerPiece");
        QTest::addColumn<QString>("after");
        QTest::newRow("ends the reply, short pieces") << 4 << QString();
        QTest::newRow("ends the reply, one piece") << 64 << QString();
        QTest::newRow("text follows, short pieces") << 4 << QStringLiteral("\nafter **it**");
        QTest::newRow("text follows, one piece") << 64 << QStringLiteral("\n- after");
    }
    void openTableShowsAsTheTable()
    {
        QFETCH(int, rowsPerPiece);
        QFETCH(QString, after);
        QString text = QStringLiteral("intro\n\n| n | text | link |\n|---|---|---|\n");
        for (int row = 0; row < 11; ++row) {
            text += row % 4 == 3 ? QStringLiteral("| %1 | words enough to wrap in the column of a narrow table |\n").arg(row)
                                 : QStringLiteral("| %1 | **bold** and *it* | [r%1](https://x.org/%1) |\n").arg(row);
        }
        text += after;
        const auto shot = drawnAt400;
        // What differs from the text built at once: nothing, the copied text or the picture.
        const auto differs = [&shot, rowsPerPiece](MarkdownMessage &streamed, const QString &shown) {
            MarkdownMessage whole(QString(), bodyStyle());
            whole.builder().setTableRowsPerPiece(rowsPerPiece);
            whole.setContent(shown);
            QString wholeText;
            QString streamedText;
            const QImage wholeImage = shot(whole, wholeText);
            const QImage streamedImage = shot(streamed, streamedText);
            if (streamedText != wholeText)
                return QStringLiteral("copied:\n%1\n--- whole:\n%2").arg(streamedText, wholeText);
            return streamedImage == wholeImage ? QString() : QStringLiteral("picture");
        };
        // The first round cuts where the table's shape changes: in the header
        // and separator lines and at their ends, at the end of every row
        // (four rows make a piece), and once inside each row, by turns in its
        // middle, in its link and just before its line break; then in
        // the text that follows. The second cuts at random, so that steps
        // jump over rows and pieces.
        const qsizetype header = text.indexOf(u'|');
        const qsizetype separator = text.indexOf(QStringLiteral("|---"));
        QList<qsizetype> shapeCuts{header + 7, separator - 1, separator, separator + 5, separator + 13, separator + 14};
        const qsizetype tableEnd = text.size() - after.size();
        for (qsizetype row = separator + 14, index = 0; row < tableEnd; ++index) {
            const qsizetype end = text.indexOf(u'\n', row);
            const QStringView line = QStringView(text).mid(row, end - row);
            const qsizetype mark = qMax(line.indexOf(u'['), line.indexOf(u'*'));
            const qsizetype inside = index % 3 == 0 ? line.size() / 2 : index % 3 == 1 && mark > 0 ? mark + 4 : line.size();
            shapeCuts << row + inside << end + 1;
            row = end + 1;
        }
        if (!after.isEmpty())
            shapeCuts << tableEnd + 1 << tableEnd + after.size() / 2 << text.size();
        MarkdownGrammar grammar(11);
        bool sawOpen = false;
        for (int round = 0; round < 2; ++round) {
            MarkdownMessage streamed(QString(), bodyStyle());
            streamed.builder().setTableRowsPerPiece(rowsPerPiece);
            streamed.setStreaming(true);
            for (const qsizetype cut : round == 0 ? shapeCuts : grammar.cuts(text.size(), 8)) {
                streamed.setContent(text.left(cut));
                sawOpen = sawOpen || streamed.builder().pieced();
                const QString difference = differs(streamed, text.left(cut));
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1, open at %2: %3\n%4")
                                                              .arg(round)
                                                              .arg(cut)
                                                              .arg(difference, text.left(cut))));
            }
            streamed.setStreaming(false);
            const QString difference = differs(streamed, text);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1, settled: %2").arg(round).arg(difference)));
            MarkdownMessage whole(QString(), bodyStyle());
            whole.builder().setTableRowsPerPiece(rowsPerPiece);
            whole.setContent(text);
            // (Polished, as the streamed one was when it was painted.)
            whole.heightForWidth(400);
            QCOMPARE(streamed.document()->toHtml(), whole.document()->toHtml());
        }
        QVERIFY(sawOpen);
    }

    // A reply of many short lines, past the point where lines go in as runs
    // and short ones without their shaping rules, streamed in small steps,
    // settles to the document built at once.
    void longStreamedReplyEqualsWholeBuild()
    {
        QString text;
        for (int section = 0; section < 64; ++section) {
            text += QStringLiteral("## Part %1\n\nSome words, and more.\nA second line.\n\n- a point\n- *another* point\n\n"
                                   "1. measure\n2. change %2\n\n> Note %2.\n\n---\n\n")
                        .arg(section)
                        .arg(section % 5);
        }
        MarkdownMessage streamed(QString(), bodyStyle());
        streamed.setStreaming(true);
        for (qsizetype cut = 0; cut < text.size(); cut += 37) {
            streamed.setContent(text.left(cut));
            streamed.heightForWidth(400);
        }
        streamed.setContent(text);
        streamed.setStreaming(false);
        QTRY_VERIFY_WITH_TIMEOUT(streamed.isComplete(), test::slowWorkWaitMs);
        MarkdownMessage whole(QString(), bodyStyle());
        whole.builder().setContent(text);
        whole.heightForWidth(400);
        QVERIFY(whole.document()->blockCount() > 400);
        QCOMPARE(streamed.document()->toHtml(), whole.document()->toHtml());
        QCOMPARE(shownLines(streamed), shownLines(whole));
        // The lines that went in while open kept their shaping: the glyphs are the same.
        const auto picture = [](MarkdownMessage &view) {
            const int height = view.heightForWidth(400);
            view.resize(400, height);
            QImage image(400, height, QImage::Format_RGB32);
            image.fill(Qt::white);
            view.render(&image);
            return image;
        };
        QVERIFY(picture(streamed) == picture(whole));
    }

    // A long text shows at once as far as its first slice got, and grows,
    // between the window's other work, to the whole text.
    void longTextGrowsToTheWhole()
    {
        QString text;
        for (int section = 0; text.size() < 40 * 1024; ++section) {
            text += QStringLiteral("## Section %1\n\nSome words with **bold** and a [link](https://example.com).\n\n"
                                   "```\ncode %1\n```\n\n| a | b |\n|---|---|\n| %1 | x |\n\n> quoted %1\n\n")
                        .arg(section);
        }
        Shown shown(text);
        QTRY_VERIFY_WITH_TIMEOUT(shown.view->isComplete(), test::slowWorkWaitMs);
        markdown::InertTextDocument document;
        markdown::MarkdownDocument whole(&document);
        whole.setStyle(bodyStyle());
        whole.setContent(text);
        QCOMPARE(shown.view->document()->toRawText(), document.toRawText());
        QCOMPARE(shown.view->document()->blockCount(), document.blockCount());
        QVERIFY(shown.view->find(QStringLiteral("quoted %1").arg(text.count(QStringLiteral("## Section")) - 1)));
    }

    // Deep in a text of many short lines each line looks as it does near the
    // start: the same glyphs in the same places, with the pairs the font
    // kerns and its contextual forms (an arrow, a colon between digits).
    void manyShortLinesLookAlikeThroughout()
    {
        const QStringList lines{QStringLiteral("|a"),     QStringLiteral("AV To Wa"),  QStringLiteral("a -> b"),
                                QStringLiteral("12:30"),  QStringLiteral("office"),    QStringLiteral("- Yes, T."),
                                QStringLiteral("> Fly"),  QStringLiteral("## Ta"),     QStringLiteral("1. Av"),
                                QStringLiteral("- a")};
        QString text;
        for (int k = 0; k < 900; ++k)
            text += lines[k % lines.size()] + QStringLiteral("\n\n");
        MarkdownMessage view(QString(), bodyStyle());
        view.builder().setContent(text);
        view.heightForWidth(400);
        QHash<QString, QList<QGlyphRun>> nearTheStart;
        int compared = 0;
        int index = 0;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next(), ++index) {
            const QList<QGlyphRun> runs = block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).glyphRuns() : QList<QGlyphRun>();
            QVERIFY2(!runs.isEmpty(), qPrintable(QStringLiteral("line %1: '%2'").arg(index).arg(block.text())));
            if (index < lines.size()) {
                nearTheStart.insert(block.text(), runs);
                continue;
            }
            const QList<QGlyphRun> first = nearTheStart.value(block.text());
            QCOMPARE(runs.size(), first.size());
            for (qsizetype k = 0; k < runs.size(); ++k) {
                QVERIFY2(runs[k].glyphIndexes() == first[k].glyphIndexes() && runs[k].positions() == first[k].positions(),
                         qPrintable(QStringLiteral("line %1: %2").arg(index).arg(block.text())));
            }
            ++compared;
        }
        QCOMPARE(compared, 900 - lines.size());
    }

    // A text of many lines puts runs of lines of one kind in together; the
    // document is the one that putting them in one block at a time makes:
    // the same lines with the same formats and texts, laid out alike, and
    // streamed it ends the same.
    void runsOfLinesBuildAsOneByOne_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("bars") << QStringList{QStringLiteral("|a")};
        QTest::newRow("bullets") << QStringList{QStringLiteral("- a")};
        QTest::newRow("numbered") << QStringList{QStringLiteral("1. a"), QStringLiteral("2. Av")};
        QTest::newRow("headings") << QStringList{QStringLiteral("# a"), QStringLiteral("# a"), QStringLiteral("## a")};
        QTest::newRow("quotes") << QStringList{QStringLiteral("> a")};
        QTest::newRow("rules") << QStringList{QStringLiteral("---")};
        QTest::newRow("paragraphs") << QStringList{QStringLiteral("a\n")};
        // Kinds, formats and marks that end a run and begin another.
        QTest::newRow("mixed") << QStringList{QStringLiteral("- a"), QStringLiteral("- a -> b"), QStringLiteral("- **b**"),
                                              QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("> T."),
                                              QStringLiteral("> T."), QStringLiteral("- [x](https://example.com)"),
                                              QStringLiteral("- \u00a0"), QStringLiteral("- ") + QString(600, u'w')};
    }
    void runsOfLinesBuildAsOneByOne()
    {
        QFETCH(QStringList, lines);
        QString text;
        for (int k = 0; k < 1200; ++k)
            text += lines[k % lines.size()] + u'\n';
        const auto build = [&text](QTextDocument *document, bool oneByOne, bool streamed) {
            markdown::MarkdownDocument builder(document);
            builder.setStyle(bodyStyle());
            if (streamed) {
                for (qsizetype cut = 0; cut < text.size(); cut += 997)
                    builder.setContent(text.left(cut));
            }
            builder.setContent(text, oneByOne ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever));
            while (!builder.buildMore(oneByOne ? QDeadlineTimer(0) : QDeadlineTimer(QDeadlineTimer::Forever))) {
            }
            document->setTextWidth(400);
        };
        markdown::InertTextDocument expected;
        build(&expected, true, false);
        for (const bool streamed : {false, true}) {
            markdown::InertTextDocument document;
            build(&document, false, streamed);
            QCOMPARE(document.blockCount(), expected.blockCount());
            QVERIFY(document.blockCount() > 1000);
            for (QTextBlock block = document.begin(), other = expected.begin(); block.isValid();
                 block = block.next(), other = other.next()) {
                const QString where = QStringLiteral("line %1: %2").arg(block.blockNumber()).arg(block.text());
                QVERIFY2(block.text() == other.text() && block.blockFormat() == other.blockFormat()
                             && block.charFormat() == other.charFormat() && block.isVisible() == other.isVisible(),
                         qPrintable(where));
                QTextBlock::iterator fragment = block.begin();
                QTextBlock::iterator otherFragment = other.begin();
                for (; !fragment.atEnd() && !otherFragment.atEnd(); ++fragment, ++otherFragment) {
                    QVERIFY2(fragment.fragment().text() == otherFragment.fragment().text()
                                 && fragment.fragment().charFormat() == otherFragment.fragment().charFormat(),
                             qPrintable(where));
                }
                QVERIFY2(fragment.atEnd() && otherFragment.atEnd(), qPrintable(where));
                QCOMPARE(document.documentLayout()->blockBoundingRect(block),
                         expected.documentLayout()->blockBoundingRect(other));
            }
        }
    }

    // Only the part of a long message that is painted is looked at for code
    // boxes, quote lines and rules; one that began above that part still shows.
    void decorationsOfAPaintedPart_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<ColorRole>("colour");
        QTest::addColumn<int>("x");
        QString code = QStringLiteral("```\n");
        for (int line = 0; line < 60; ++line)
            code += QStringLiteral("line %1\n").arg(line);
        QTest::newRow("code box begun above") << code + QStringLiteral("```") << ColorRole::surfaceContainerHighest << 200;
        QTest::newRow("quote") << QStringLiteral("> a quote\n\nend") << ColorRole::outline << 0;
        QTest::newRow("rule") << QStringLiteral("---\n\nend") << ColorRole::outlineVariant << 200;
    }
    void decorationsOfAPaintedPart()
    {
        QFETCH(QString, tail);
        QFETCH(ColorRole, colour);
        QFETCH(int, x);
        QString text;
        for (int k = 0; k < 150; ++k)
            text += QStringLiteral("paragraph %1\n\n").arg(k);
        text += tail;
        MarkdownMessage view(text, bodyStyle());
        const int height = view.heightForWidth(400);
        view.resize(400, height);
        const int band = 200;
        QImage image(400, band, QImage::Format_RGB32);
        image.fill(Qt::white);
        view.render(&image, QPoint(), QRegion(0, height - band, 400, band));
        const QRgb wanted = currentTheme().colors.color(colour).rgb();
        bool found = false;
        for (int y = 0; y < band && !found; ++y)
            found = image.pixel(x, y) == wanted;
        QVERIFY(found);
    }

    // Every block kind in both brightnesses, probed where the decorations are;
    // the pictures go to the test output folder for a look by eye.
    void gallery_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }
    void gallery()
    {
        QFETCH(Brightness, brightness);
        applyTheme(halvoTheme(brightness));
        const QString content = QStringLiteral(
            "# Heading one\n## Heading two\n#### Heading four\n\n"
            "A paragraph with **bold**, *italic*, `inline code`, a [link](https://example.com) and "
            "[settings](halvo:settings/google), $a \\times b$ \\rightarrow done.\n\n"
            "- first bullet\n- second bullet that is long enough to wrap onto a second line in this width\n"
            "1. numbered\n2. numbered again\n\n> A quoted line\n\n"
            "```python\ndef hello():\n    return 42\n```\n\n"
            "| Name | Value |\n|---|---|\n| alpha | 1 |\n| beta | 2 | extra |\n\n---\n\nThe end.");
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, themeColors().surface);
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        auto *view = new MarkdownMessage(content, bodyStyle(), true, [](const QUrl &) {});
        layout->addWidget(view);
        page.resize(560, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        view->setFixedHeight(view->heightForWidth(view->width()));
        page.resize(560, 16 + view->height() + 16);
        QCoreApplication::sendPostedEvents();
        const QImage image = page.grab().toImage();
        const QString folder = qEnvironmentVariable("HALVO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(folder + QStringLiteral("/markdown"));
        image.save(folder + QStringLiteral("/markdown/gallery-%1.png")
                                .arg(brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));

        const qreal scale = image.devicePixelRatio();
        auto probe = [&](QPoint inView) { return image.pixelColor((inView + view->pos()) * scale); };
        QTextDocument *document = view->document();
        // The middle of the first line of the block that holds `needle`.
        const auto lineMiddle = [&](const QString &needle) {
            const QTextBlock block = document->find(needle).block();
            const QTextLine line = block.layout()->lineAt(0);
            return int(block.layout()->position().y() + line.y() + line.height() / 2);
        };
        // Inside the code box, right of its text.
        QCOMPARE(probe(QPoint(view->width() / 2, lineMiddle(QStringLiteral("def hello")))),
                 themeColors().surfaceContainerHighest);
        // The quote's line at the left edge.
        const int quote = lineMiddle(QStringLiteral("A quoted line"));
        QCOMPARE(probe(QPoint(0, quote)), themeColors().outline);
        QCOMPARE(probe(QPoint(6, quote)), themeColors().surface);
    }

    void cleanupTestCase() { applyTheme(halvoTheme(Brightness::light)); }
};

HALVO_TEST(MarkdownMessageTest)
#include "MarkdownMessageTest.moc"
