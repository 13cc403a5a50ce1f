/*
 * Computes cuts in UTF-16 units first, then moves an edge that would split a surrogate pair.
 */
#include "l10n/TextCut.h"

namespace halvo {

namespace {

bool splitsPair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

} // namespace

TextCut excessBefore(QStringView text, qsizetype end, qsizetype limit)
{
    const qsizetype size = text.size();
    end = qBound<qsizetype>(0, end, size);
    if (size <= limit)
        return {end, end};
    const qsizetype excess = size - qMax<qsizetype>(0, limit);
    // For 10 units and limit 8, end 5 drops [3, 5); end 1 has too little before it, so the tail
    // [8, 10) goes.
    TextCut cut = end >= excess ? TextCut{end - excess, end} : TextCut{qMax<qsizetype>(0, limit), size};
    // Edges only move outwards, so the remainder can fall below the limit but not exceed it.
    if (splitsPair(text, cut.from))
        --cut.from;
    if (splitsPair(text, cut.to))
        ++cut.to;
    return cut;
}

QString leftWhole(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = qMax<qsizetype>(0, limit);
    if (splitsPair(text, keep))
        --keep;
    return text.left(keep);
}

QString shownCut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return leftWhole(text, qMax<qsizetype>(0, limit - 1)) + QChar(0x2026);
}

} // namespace halvo
