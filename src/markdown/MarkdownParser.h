#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// The app's Markdown dialect: a small, forgiving subset that never fails and
// shows every character it does not understand unchanged. Pure functions over
// Qt Core; the widget that shows the result lives in MarkdownMessage.
namespace halvo::markdown {

enum class BlockKind { heading, paragraph, bullet, numbered, code, quote, table, rule };

struct Block {
    BlockKind kind = BlockKind::paragraph;
    QString text;
    // The level of a heading, the number of a numbered item, else 0.
    qint64 number = 0;
    // The cells of each row of a table; empty for every other kind.
    QList<QStringList> rows;

    friend bool operator==(const Block &, const Block &) = default;
};

// One piece of inline text. Bold holds its content as children; every other
// kind holds its text directly.
struct Span {
    enum class Kind { text, bold, italic, code, link };
    Kind kind = Kind::text;
    QString text;
    QUrl target; // links only
    QList<Span> children; // bold only

    friend bool operator==(const Span &, const Span &) = default;
};

// The symbol pass: TeX-like commands between dollar signs, and a few arrows
// elsewhere, become characters; code (fenced runs and inline spans) is left alone.
QString tidySymbols(const QString &text);

// The block pass over a text whose line ends are "\n" (it runs tidySymbols first).
QList<Block> parseBlocks(const QString &text);

// Whether a line ends a paragraph.
bool endsParagraph(QStringView line);

// The cells of a table line: the outer bars dropped, split at every "|", trimmed.
QStringList tableCells(QStringView line);

// The inline pass over the text of one block. With `markdown` off only bare
// web links are found. Never empty: a text without content gives one empty span.
QList<Span> parseInline(QStringView text, bool markdown = true);

// The target of a bracketed link: an app link ("halvo" with a path) or a web link.
std::optional<QUrl> linkUri(const QString &text);
// An http or https URI with a host.
std::optional<QUrl> webUri(const QString &text);

bool isWebLink(const QUrl &url);
bool isAppLink(const QUrl &url);

// "**bold**", "_italic_", "`code`", "[label](target)": a compact form of spans for
// tests and diagnostics.
QString describe(const QList<Span> &spans);

namespace detail {

// What the symbol pass learnt about code while it walked the text: where code
// that spans lines begins and ends, and the first run of three backticks that
// found no partner (a later one may still close it).
struct SymbolScan {
    QString text;
    QList<std::pair<qsizetype, qsizetype>> multiLineCode;
    qsizetype firstUnclosedFence = -1;
};
SymbolScan scanSymbols(const QString &text);

// A block with the lines it was made from: the walk goes on at `nextLine`, and
// the block was decided by looking at lines up to `lastLineSeen`.
struct PlacedBlock {
    Block block;
    qsizetype nextLine = 0;
    qsizetype lastLineSeen = 0;
};
QList<PlacedBlock> placeBlocks(const QList<QStringView> &lines);

} // namespace detail

} // namespace halvo::markdown

// Spans move as bytes: a line of many marks grows its list by reallocation.
Q_DECLARE_TYPEINFO(halvo::markdown::Span, Q_RELOCATABLE_TYPE);
// So do blocks: a text of many short lines grows its lists of blocks to tens
// of thousands, and each growth would otherwise copy every block one by one.
Q_DECLARE_TYPEINFO(halvo::markdown::Block, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(halvo::markdown::detail::PlacedBlock, Q_RELOCATABLE_TYPE);
