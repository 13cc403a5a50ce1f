// Feeds any UTF-16 text, lone surrogates included, through every pass of the
// Markdown parser, and checks that a reply streamed in pieces parses exactly
// as the whole text does.
#include "markdown/BlockStream.h"
#include "markdown/MarkdownParser.h"

#include <cstdint>
#include <cstdlib>

using namespace halvo::markdown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    const QList<Block> blocks = parseBlocks(text);
    for (const Block &block : blocks) {
        parseInline(block.text);
        for (const QStringList &row : block.rows) {
            for (const QString &cell : row)
                parseInline(cell);
        }
    }
    parseInline(text, false);

    // Stream the text in up to eight growing steps, as many as its first character says.
    BlockStream stream;
    const qsizetype steps = text.isEmpty() ? 1 : 1 + text.front().unicode() % 8;
    for (qsizetype k = 1; k < steps; ++k)
        stream.update(text.left(text.size() * k / steps));
    stream.update(text);
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (stream.blocks() != parseBlocks(normalised))
        std::abort();
    return 0;
}
