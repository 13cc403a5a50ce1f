#pragma once
#include "design/TextBinding.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;

namespace halvo {

class ThemedLabel;

// One text field of the account pages: its label above, the field, and one
// line below it that shows the field's error, else its hint, else its
// character count when asked for. The field's view key is `key`; its error
// line's is `key` + "-error".
class AccountField : public QWidget {
    Q_OBJECT
public:
    AccountField(const QString &key, const Text &label, int maxLength, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;

    void setHint(Text hint);
    // Shows "count/maxLength" at the right of the line below the field.
    void showCounter();
    // None clears the error; the hint shows again.
    void setError(std::optional<Text> error);
    // The error as shown now; none when there is none.
    std::optional<QString> error() const;
    // A button at the right end inside the field.
    void setTrailing(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _updateLine();
    void _placeTrailing();

    ThemedLabel *_label;
    QLineEdit *_edit;
    ThemedLabel *_line;
    QHBoxLayout *_below;
    ThemedLabel *_counter = nullptr;
    QAbstractButton *_trailing = nullptr;
    std::optional<Text> _hint;
    std::optional<Text> _error;
};

} // namespace halvo
