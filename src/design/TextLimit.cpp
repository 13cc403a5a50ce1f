#include "design/TextLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

namespace halvo {

namespace {

// QLineEdit applies a validator's changes to the text and the cursor, so the
// cut happens before anything sees the overlong text.
class WholeCharacterLimit : public QValidator {
public:
    WholeCharacterLimit(int limit, QObject *parent) : QValidator(parent), limit(limit) {}

    State validate(QString &input, int &position) const override
    {
        const TextCut cut = excessBefore(input, position, limit);
        if (cut.from < cut.to) {
            input.remove(cut.from, cut.to - cut.from);
            if (position >= cut.to)
                position -= int(cut.to - cut.from);
            else if (position > cut.from)
                position = int(cut.from);
        }
        return Acceptable;
    }

    const int limit;
};

} // namespace

void limitLength(QLineEdit *field, int limit)
{
    field->setValidator(new WholeCharacterLimit(limit, field));
    // Whatever was there before is held to the limit too.
    if (field->text().size() > limit)
        field->setText(leftWhole(field->text(), limit));
}

int lengthLimit(const QLineEdit *field)
{
    if (const auto *whole = dynamic_cast<const WholeCharacterLimit *>(field->validator()))
        return whole->limit;
    return field->maxLength();
}

bool dropExcess(QPlainTextEdit *field, qsizetype allowed)
{
    const QString current = field->toPlainText();
    const TextCut cut = excessBefore(current, field->textCursor().position(), allowed);
    if (cut.from >= cut.to)
        return false;
    QTextCursor cursor(field->document());
    cursor.setPosition(int(cut.from));
    cursor.setPosition(int(cut.to), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    field->setTextCursor(cursor);
    return true;
}

} // namespace halvo
