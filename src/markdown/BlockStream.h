#pragma once
#include "markdown/MarkdownParser.h"

namespace halvo::markdown {

// The blocks of a message whose text only grows while its reply streams.
// Blocks that no longer depend on the open end of the text are settled: they
// are kept, and each update parses only the text after them. The blocks always
// equal parseBlocks() of the whole text with "\r\n" made "\n"; a text that
// does not extend the settled part starts afresh.
class BlockStream {
public:
    // Brings the blocks up to date with `text`. Returns how many leading blocks
    // are the same as before the call.
    qsizetype update(const QString &text);
    const QList<Block> &blocks() const { return _blocks; }
    // How many leading blocks are settled, and the length of the text they came from.
    qsizetype settledBlocks() const { return _settledBlocks; }
    qsizetype settledLength() const { return _settled.size(); }
    void clear();

private:
    QString _settled;
    qsizetype _settledBlocks = 0;
    QList<Block> _blocks;
};

} // namespace halvo::markdown
