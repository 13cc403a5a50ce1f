#pragma once
#include "application/rules/ChatAttachment.h"
#include "domain/ToolGroup.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace halvo {

class GlyphButton;
class ComposerField;
class FlowLayout;
class PromptPrepareButton;

// What the composer shows; the chat page works it out from its state and the
// workspace and hands it over after every change.
struct ComposerState {
    QString agentName;
    bool fullAgent = false; // not a chat agent: attachments are offered
    bool guest = false;
    bool paused = false;
    bool sending = false;
    bool attaching = false;
    bool contextBusy = false;
    bool sendEnabled = false;
    bool toolsOpen = false;
    double textScale = 1.0;
    QList<ChatAttachment> attached;
    QStringList pickedTools;
    QList<ToolGroup> toolGroups;
};

// The input area at the bottom of the chat column: chips of waiting
// attachments and chosen tools, the attach button, the text field, the tools,
// prompt-preparation and send buttons, and the full-screen button over the
// field's corner. It keeps no state of its own beyond the draft in its field:
// its buttons ask the page, which decides.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    ChatComposer(const QString &agentId, QWidget *parent = nullptr);

    void apply(const ComposerState &state);
    // The side margins follow the window: narrow windows keep 10 px, desktop
    // 3 % of the width within 12 to 40 px.
    void setDesktop(bool desktop, int windowWidth);

    ComposerField *field() const { return _field; }
    QString draft() const;
    void setDraft(const QString &text);
    PromptPrepareButton *prepareButton() const { return _prepare; }
    bool fullScreenOffered() const;

signals:
    void sendClicked();
    void toolsClicked();
    void attachClicked();
    void fullScreenClicked();
    void attachmentRemoved(const QString &path);
    void toolRemoved(const QString &id);
    void draftEdited();
    void preparingChanged(bool preparing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuildChips();
    void _placeFullScreenButton();
    void _updateFullScreenOffer();

    ComposerState _state;
    bool _chipsMade = false;
    QWidget *_box;
    QWidget *_attachedRow;
    FlowLayout *_attachedFlow;
    QWidget *_toolRow;
    FlowLayout *_toolFlow;
    GlyphButton *_attach;
    ComposerField *_field;
    GlyphButton *_fullScreen;
    GlyphButton *_tools;
    PromptPrepareButton *_prepare;
    GlyphButton *_send;
    QVBoxLayout *_outer;
};

} // namespace halvo
