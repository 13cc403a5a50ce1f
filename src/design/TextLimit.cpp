#include "design/TextLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

namespace halvo {

namespace {

bool splitsPair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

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

TextCut excessBefore(QStringView text, qsizetype end, qsizetype limit)
{
    const qsizetype size = text.size();
    end = qBound<qsizetype>(0, end, size);
    if (size <= limit)
        return {end, end};
    const qsizetype excess = size - qMax<qsizetype>(0, limit);
    TextCut cut = end >= excess ? TextCut{end - excess, end} : TextCut{qMax<qsizetype>(0, limit), size};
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
