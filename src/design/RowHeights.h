#pragma once
#include <QString>

namespace halvo {

class LazyRows;
struct TextStyle;

// What a row's height estimate needs of a text, counted once when the list
// arrives: its length and its line breaks.
struct TextExtent {
    qsizetype length = 0;
    qsizetype breaks = 0;
    static TextExtent of(const QString &text);
};

// The height of `text` in `style`, wrapped at `width` pixels and cut after
// `maxLines` lines (0: no limit), estimated from the font's average character
// width without laying the text out. The list corrects it once the row is made.
int estimatedTextHeight(const TextStyle &style, TextExtent text, int width, int maxLines = 0);

// Keeps `list` as tall as its rows, up to `cap` pixels: a list of usual
// length shows whole in the scrolling column around it; a longer one scrolls
// by itself there, and makes only the rows in view.
void fitToRows(LazyRows *list, int cap);

// How much of a service text a row shows at most (shownCut): far more than
// four lines of the widest column hold, and little enough to lay out at once.
inline constexpr qsizetype rowTextLimit = 1000;

// How tall a list inside a scrolling page grows before it scrolls by itself.
inline constexpr int knowledgeListCap = 1600;

} // namespace halvo
