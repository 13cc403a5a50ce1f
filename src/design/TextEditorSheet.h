#pragma once
#include <QString>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace halvo {

class BusyButton;
class PromptPrepareButton;
class ThemedLabel;

// What an edited text may be, besides its length limit.
struct TextEditOptions {
    // The agent for which the text is refined.
    std::optional<QString> agentId = std::nullopt;
    // The fewest characters, counted after trimming, that may be saved.
    int minLength = 0;
    // When given, the sheet offers the refine button with this purpose.
    std::optional<QString> preparePurpose = std::nullopt;
};

// The save action of a text editor: it receives the trimmed text.
using TextSaveAction = std::function<QCoro::Task<void>(QString)>;

// Opens a bottom sheet in which the user edits one text and saves it. The
// sheet runs `onSave` through perform() and closes itself once it succeeded;
// a failure keeps the sheet open with the text. Completes when the sheet has
// closed, saved or not (dismissing it saves nothing).
QCoro::Task<void> editText(QWidget *context, QString initialText, int maxLength, TextSaveAction onSave,
                           QString title, TextEditOptions options = {});

// The content of that sheet.
class TextEditorSheet : public QWidget {
    Q_OBJECT
public:
    TextEditorSheet(QString title, const QString &initialText, int maxLength, TextSaveAction onSave,
                    TextEditOptions options, QWidget *parent = nullptr);

    QString text() const;
    bool isSaving() const { return _saving; }
    bool isPreparing() const { return _preparing; }
    bool canSave() const;
    QPlainTextEdit *field() const { return _field; }

    // The save button.
    QCoro::Task<void> save();

signals:
    // The save succeeded: the sheet should close.
    void saved();

private:
    void _refresh();
    void _holdToLimit();
    void _fitHeight();

    int _maxLength;
    TextSaveAction _onSave;
    TextEditOptions _options;
    bool _saving = false;
    bool _preparing = false;
    bool _holding = false;
    qsizetype _allowed;

    QPlainTextEdit *_field;
    ThemedLabel *_counter;
    PromptPrepareButton *_prepare = nullptr;
    BusyButton *_saveButton;
};

} // namespace halvo
