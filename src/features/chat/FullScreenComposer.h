#pragma once
#include "design/Overlay.h"

#include <functional>

class QLabel;

namespace halvo {

class GlyphButton;
class ComposerField;
class ThemedLabel;

// The draft over the whole window, for long messages: an app bar with the
// way back, the title and a send button, and a field that fills the page.
// The field works on the same draft as the inline one: every edit goes to
// it at once. Closes with true for Send, else with nothing.
class FullScreenComposer : public Overlay {
    Q_OBJECT
public:
    // `canSend` is asked for the draft after every edit.
    FullScreenComposer(QWidget *context, const QString &agentName, const QString &draft, double textScale,
                       std::function<bool(const QString &draft)> canSend);

    ComposerField *field() const { return _field; }
    void open();
    // Follows a change of the draft made elsewhere (a send that finished
    // takes what went out); the cursor stays where it was, or at the end.
    void setDraft(const QString &draft);

signals:
    void draftEdited(const QString &draft);

protected:
    QWidget *panel() const override { return _page; }
    void layoutPanel() override;

private:
    void _refresh();

    QWidget *_page;
    ComposerField *_field;
    GlyphButton *_send;
    ThemedLabel *_counter;
    std::function<bool(const QString &)> _canSend;
};

} // namespace halvo
