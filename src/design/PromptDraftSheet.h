#pragma once
#include <QString>
#include <QVariant>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QPlainTextEdit;

namespace halvo {

class PromptPrepareButton;
class ThemedLabel;

// Everything about a draft sheet besides its text and length limit.
struct PromptDraftOptions {
    std::optional<QString> acceptLabel = std::nullopt; // none: "Apply"
    std::optional<QString> agentId = std::nullopt;
    std::optional<QString> description = std::nullopt; // none: the refine explanation
    // Runs the caller's save with the trimmed text; the sheet closes only on
    // true. It reports its own failures and should not throw.
    std::function<QCoro::Task<bool>(QString)> onAccept = {};
    std::optional<QString> original = std::nullopt; // shown folded away under "Original text"
    std::optional<QString> preparePurpose = std::nullopt; // adds a refine button for this purpose
    std::optional<QString> title = std::nullopt;          // none: "Refine prompt"
};

// The content of a bottom sheet in which the user edits a draft: a refined
// prompt before it is applied, or a knowledge page's text before it is saved.
// The field holds at most `maxLength` characters of new typing; a longer
// `content` is shown as it is, but cannot be accepted until it is short enough.
class PromptDraftSheet : public QWidget {
    Q_OBJECT
public:
    PromptDraftSheet(QString content, int maxLength, PromptDraftOptions options = {}, QWidget *parent = nullptr);
    ~PromptDraftSheet() override;

    // Opens the sheet over the window of `context`. Completes with the accepted
    // text (trimmed), or none when the sheet was discarded or dismissed.
    static QCoro::Task<std::optional<QString>> open(QWidget *context, QString content, int maxLength,
                                                    PromptDraftOptions options = {});

    QString text() const;
    bool isRefining() const { return _refining; }
    bool isSaving() const { return _saving; }
    bool canAccept() const;

    // The accept button: closes with the trimmed text, after the caller's
    // save when there is one.
    QCoro::Task<void> accept();

signals:
    // The sheet wants to close: with the accepted text, or with an invalid
    // value when discarded.
    void closeRequested(const QVariant &result);

private:
    void _refresh();
    void _setSaving(bool saving);
    // Holds new typing to the length limit.
    void _limitTyping();
    void _fitFieldHeight();

    int _maxLength;
    PromptDraftOptions _options;
    bool _refining = false;
    bool _saving = false;
    bool _limiting = false;
    qsizetype _lastLength = 0;

    QPlainTextEdit *_input;
    ThemedLabel *_counter;
    PromptPrepareButton *_prepareButton = nullptr;
    QAbstractButton *_acceptButton;
    QAbstractButton *_discardButton;
};

} // namespace halvo
