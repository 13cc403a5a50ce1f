#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace halvo {

// The small button beside a text field that has the service refine the
// field's draft. The suggestion is offered in a PromptDraftSheet; applying it
// replaces the field's text, but only when the user has not typed meanwhile,
// and an Undo button beside it brings the earlier text back for as long as the
// field still holds exactly the applied suggestion.
//
// The field belongs to the caller. `onBusy` hears true when a refinement
// starts and false once it has ended, sheet included, so the caller can lock
// its own controls for that whole time; `onChanged` hears every replacement of
// the field's text.
class PromptPrepareButton : public QWidget {
    Q_OBJECT
public:
    PromptPrepareButton(QPlainTextEdit *controller, int maxLength, QString purpose, std::optional<QString> agentId,
                        bool enabled, std::function<void(bool)> onBusy, std::function<void()> onChanged,
                        QWidget *parent = nullptr);
    PromptPrepareButton(QLineEdit *controller, int maxLength, QString purpose, std::optional<QString> agentId,
                        bool enabled, std::function<void(bool)> onBusy, std::function<void()> onChanged,
                        QWidget *parent = nullptr);
    ~PromptPrepareButton() override;

    // The caller's switch (it follows the caller's own state, such as sending).
    void setActionEnabled(bool enabled);
    bool isActionEnabled() const { return _enabled; }

    bool isBusy() const { return _busy; }

    // A tap on the refine button. Failures of the request are shown, not
    // thrown; anything else that goes wrong is passed on after the busy state
    // has been cleared.
    QCoro::Task<void> prepare();
    // A tap on Undo: the text from before the last applied suggestion.
    void undo();

    // How the button reads and writes the caller's field (one per kind of field).
    class Field;

private:
    class IconButton;
    PromptPrepareButton(std::unique_ptr<Field> field, int maxLength, QString purpose, std::optional<QString> agentId,
                        bool enabled, std::function<void(bool)> onBusy, std::function<void()> onChanged,
                        QWidget *parent);
    QCoro::Task<void> _refine(QString base);
    void _setBusy(bool busy);
    void _refresh();

    std::unique_ptr<Field> _field;
    int _maxLength;
    QString _purpose;
    std::optional<QString> _agentId;
    bool _enabled;
    std::function<void(bool)> _onBusy;
    std::function<void()> _onChanged;

    bool _busy = false;
    std::optional<QString> _previousText;
    std::optional<QString> _appliedText;

    IconButton *_prepareButton;
    IconButton *_undoButton;
};

// "Your text has changed in the meantime. Refine the current draft again."
QString promptChangedMeanwhileText();

} // namespace halvo
