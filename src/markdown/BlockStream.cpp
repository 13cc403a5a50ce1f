#include "markdown/BlockStream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace halvo::markdown {

namespace {

using namespace Qt::StringLiterals;

// Where each line begins: after the line-th "\n".
std::vector<qsizetype> lineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        starts.push_back(at + 1);
    return starts;
}

// Whether the symbol pass, had it started at `at`, would have read the rest
// exactly as the pass from the beginning did, now and after any growth: no
// code that spans lines is open there, and no fence before it waits for a partner.
bool symbolsSettleAt(const detail::SymbolScan &scan, qsizetype at)
{
    if (scan.firstUnclosedFence >= 0 && scan.firstUnclosedFence < at)
        return false;
    // The stretches of code follow each other without overlap: only the last
    // one that begins before `at` can hold it.
    const auto after = std::partition_point(scan.multiLineCode.begin(), scan.multiLineCode.end(),
                                            [at](const auto &code) { return code.first < at; });
    return after == scan.multiLineCode.begin() || std::prev(after)->second <= at;
}

} // namespace

void BlockStream::clear()
{
    _settled.clear();
    _settledBlocks = 0;
    _blocks.clear();
}

qsizetype BlockStream::update(const QString &text)
{
    // Only the blocks after the settled ones are kept for the comparison: a
    // copy of the whole list would be detached (copied) by the resize below.
    // This runs at every step of a streamed reply over the whole settled
    // text: compared as bytes, in the wide steps of memcmp.
    const bool afresh = text.size() < _settled.size()
        || std::memcmp(text.constData(), _settled.constData(), size_t(_settled.size()) * sizeof(QChar)) != 0;
    const qsizetype firstOpen = afresh ? 0 : _settledBlocks;
    const QList<Block> previous = afresh ? std::exchange(_blocks, {}) : _blocks.mid(_settledBlocks);
    if (afresh)
        clear();
    // Settled blocks stay as they are; only those after them are compared.
    qsizetype same = _settledBlocks;
    const QStringView rawTail = QStringView(text).mid(_settled.size());
    QString tail = rawTail.toString();
    tail.replace(u"\r\n"_s, u"\n"_s);

    const detail::SymbolScan scan = detail::scanSymbols(tail);
    const QList<QStringView> lines = QStringView(scan.text).split(u'\n');
    const QList<detail::PlacedBlock> placed = detail::placeBlocks(lines);

    _blocks.resize(_settledBlocks);
    // Room grows by doubling: reserve() alone makes exactly the room asked
    // for, so each new open block would copy every settled one.
    const qsizetype needed = _settledBlocks + placed.size();
    if (_blocks.capacity() < needed)
        _blocks.reserve(qMax(needed, 2 * _blocks.capacity()));
    for (const auto &block : placed)
        _blocks.append(block.block);

    // The last block that was decided by complete lines alone, and after which
    // the symbol pass may start afresh, ends the settled part.
    const qsizetype lastLine = lines.size() - 1;
    // The symbol pass keeps every line break, so lines begin at the same
    // line numbers in the text before and after it.
    const std::vector<qsizetype> tailLines = lineStarts(tail);
    // (Without a "\r\n" in it the tail is the text as it came.)
    const std::vector<qsizetype> rawLines = tail.size() == rawTail.size() ? tailLines : lineStarts(rawTail);
    for (qsizetype k = placed.size() - 1; k >= 0; --k) {
        if (placed[k].lastLineSeen >= lastLine)
            continue;
        const qsizetype next = placed[k].nextLine;
        if (!symbolsSettleAt(scan, tailLines[size_t(next)]))
            continue;
        _settled += rawTail.left(rawLines[size_t(next)]);
        _settledBlocks += k + 1;
        break;
    }

    while (same - firstOpen < previous.size() && same < _blocks.size() && previous[same - firstOpen] == _blocks[same])
        ++same;
    return same;
}

} // namespace halvo::markdown
