#pragma once
#include "design/Overlay.h"

#include <QStringList>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace halvo {

// A centred dialog card over a scrim: a title, an optional text, optional
// content of the caller, and a row of buttons at the end. Each button closes
// the dialog with its value.
class DialogOverlay : public Overlay {
    Q_OBJECT
public:
    DialogOverlay(QWidget *context, const QString &title, const QString &text = {});

    // The dialog takes ownership of `content`, placed below the text.
    void setContent(QWidget *content);
    // A text button at the end of the row; `danger` draws its label in the
    // error colour. The last button added is the one Return presses.
    QPushButton *addButton(const QString &label, const QVariant &value, const QString &objectName,
                           bool danger = false);
    // Opens the dialog; await result().
    void open();
    // The card's width at most (560 unless a dialog asks for less).
    void setMaximumCardWidth(int width) { _maximumWidth = width; }

protected:
    QWidget *panel() const override;
    void layoutPanel() override;

private:
    class Card;
    Card *_card;
    QVBoxLayout *_layout;
    QHBoxLayout *_buttons;
    int _maximumWidth = 560;
};

// A question before a destructive or weighty action, in the current language.
struct Confirmation {
    QString title;
    QString text;
    // The label of the button that answers yes.
    QString action;
    // The action's label in the error colour.
    bool danger = false;
    // The action as a filled button, for a yes that the page waits for.
    bool filled = false;
    // Only the two answers close the dialog; Escape and a click outside do not.
    bool blocked = false;
    // The label of the button that answers no; "Cancel" when empty.
    QString cancel;
    QString dialogKey = QStringLiteral("confirm-dialog");
    QString cancelKey = QStringLiteral("dialog-cancel");
    QString actionKey = QStringLiteral("dialog-confirm");
};

// Asks `confirmation` in a dialog. True only when the action was chosen;
// Escape, a click outside and the cancel button count as no.
// (g++ 12: build the confirmation into a named local before the co_await.)
QCoro::Task<bool> confirmAction(QWidget *context, Confirmation confirmation);
// The common question: "Cancel" and the named action, with the common keys.
QCoro::Task<bool> confirmAction(QWidget *context, const QString &title, const QString &text,
                                const QString &actionLabel, bool danger = false);

// A time of day chosen in a dialog, starting at `initial`; none when dismissed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial);

// A day chosen in a dialog between `first` and `last`, starting at `initial`
// (moved into the range); none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last);

} // namespace halvo
