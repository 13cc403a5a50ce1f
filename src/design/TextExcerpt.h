#pragma once
#include <QString>

namespace halvo {

// How much of a text from the service a row shows at most: far more than four
// lines of the widest column hold, and little enough to lay out at once.
inline constexpr qsizetype rowTextLimit = 1000;

// `text` as a row shows it: whole when it fits in `limit` UTF-16 units, else
// cut at a character boundary (never inside a surrogate pair) with "…" after
// it. Where the user reads or copies the text, it is given whole.
QString textExcerpt(const QString &text, qsizetype limit = rowTextLimit);

} // namespace halvo
