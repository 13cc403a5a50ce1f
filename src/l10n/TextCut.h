#pragma once
#include <QString>
#include <QStringView>

namespace halvo {

// Limits count UTF-16 units, as the service does, but a character made of two
// units (a surrogate pair, such as most emoji) is always kept or dropped
// whole: half of one would reach the service and the workspace file.

// The units [from, to) to drop from `text` so that at most `limit` remain.
// What was just typed or pasted ends at `end`, so the cut is taken from right
// before it; where that is not enough, the tail beyond `limit` goes instead.
// Empty (from == to) when the text fits.
struct TextCut {
    qsizetype from = 0;
    qsizetype to = 0;
};
TextCut excessBefore(QStringView text, qsizetype end, qsizetype limit);

// `text` cut to at most `limit` units at a character boundary.
QString leftWhole(const QString &text, qsizetype limit);

// What a row or card shows of a text that can be of any length: at most
// `limit` units, the last of them "…" when it was cut. The whole text stays
// where the user reads or copies it.
QString shownCut(const QString &text, qsizetype limit);

} // namespace halvo
