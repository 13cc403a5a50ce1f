#pragma once
#include "l10n/TextCut.h"

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace halvo {

// Keeps `field` at `limit` units at most. Use instead of
// QLineEdit::setMaxLength, which cuts a surrogate pair in half.
void limitLength(QLineEdit *field, int limit);
// The limit set with limitLength; QLineEdit::maxLength() otherwise.
int lengthLimit(const QLineEdit *field);

// Drops what goes over `allowed` units from `field`, taken from what was just
// typed before the cursor. Returns whether anything was dropped.
bool dropExcess(QPlainTextEdit *field, qsizetype allowed);

} // namespace halvo
