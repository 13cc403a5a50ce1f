#pragma once
// Parts shared by the credential and mailbox forms.
#include "design/TextBinding.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace halvo {

class GlyphButton;
class ThemedLabel;

// One field of a form: its label above, the line edit, and an optional line
// of help below. A hidden field shows "•" for every character until the eye
// button at its end shows them; the button's tooltip follows the state.
// Nothing of what is typed is corrected, completed or remembered.
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString &key, Text label, int maxLength, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setHint(Text hint);
    void setHelp(Text help);
    // Hides the characters and adds the eye button with its two tooltips.
    void hideCharacters(const QString &eyeKey, Text show, Text hide);
    bool showsCharacters() const;
    GlyphButton *eyeButton() const { return _eye; }
    // Editing, and the eye button, follow this.
    void setEditable(bool editable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyEcho();
    void _placeEye();

    QLineEdit *_edit;
    ThemedLabel *_help = nullptr;
    GlyphButton *_eye = nullptr;
    std::optional<Text> _show;
    std::optional<Text> _hide;
    bool _shown = false;
};

// The form's error line in the error colour, hidden while empty.
ThemedLabel *makeFormError(const QString &key, QWidget *parent);
void setFormError(ThemedLabel *label, const QString &text);

} // namespace halvo
