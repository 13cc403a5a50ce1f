#pragma once
#include "domain/AvatarPreset.h"
#include "design/AvatarStudio.h"
#include "navigation/AppContext.h"

#include <QRandomGenerator>
#include <QWidget>
#include <QCoroTask>

#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace halvo {

class AgentAvatar;
class BusyButton;
class GlyphButton;
class ScrollColumn;
class Switch;
class ThemedLabel;
struct RouteMatch;

// The avatar studio's editor at "/avatars/new" and "/avatars/<id>/edit": the
// user puts a robot face together, watches it in a live preview that can
// blink, names it and saves it as a template (applied to the agent at once
// when the studio works for one). Every change repaints the preview and the
// control that changed; the page itself is built once.
class AvatarEditorScreen : public QWidget {
    Q_OBJECT
public:
    // From this width of the column on, the preview stands beside the controls.
    static constexpr int besideWidth = 760;

    AvatarEditorScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ~AvatarEditorScreen() override;

    const AvatarDesign &design() const { return _design; }
    const AvatarDesign &initialDesign() const { return _initialDesign; }
    bool isDirty() const;
    bool isSaving() const { return _saving; }
    bool isBlinking() const { return _blinking; }
    // The "Discard changes?" dialog is open (or its answer not yet taken).
    bool isAsking() const { return _asking; }
    bool previewBeside() const;
    AgentAvatar *preview() const { return _preview; }

    void setDesign(const AvatarDesign &design);
    void shuffle();
    QCoro::Task<void> save();
    // The back control: asks first when there are unsaved changes.
    QCoro::Task<void> requestClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _buildPreview(QWidget *column);
    void _buildControls(QWidget *column);
    void _showDesign();
    void _refresh();
    void _placeColumns();
    // Leaves the editor after the next frame, handing `saved` to the page below.
    void _finish(std::optional<AvatarPreset> saved);
    // A back request from the keyboard: leaves at once when nothing is unsaved.
    void _systemBack();

    AppContext _app;
    StudioQuery _query;
    std::optional<QString> _presetId;
    std::optional<QString> _agentName;
    AvatarDesign _design;
    AvatarDesign _initialDesign;
    QString _initialName;
    bool _blinking = false;
    bool _saving = false;
    bool _leaving = false;
    bool _asking = false;
    QRandomGenerator _random;

    GlyphButton *_back;
    GlyphButton *_shuffle;
    ScrollColumn *_scroll;
    QBoxLayout *_split;
    QWidget *_previewColumn;
    QWidget *_controls;
    AgentAvatar *_preview;
    ThemedLabel *_caption;
    Switch *_blinkSwitch;
    ThemedLabel *_motionNote;
    QLineEdit *_name;
    ThemedLabel *_nameCounter;
    QButtonGroup *_robots;
    QButtonGroup *_eyes;
    QButtonGroup *_mouths;
    QButtonGroup *_tones;
    Switch *_cheeks;
    ThemedLabel *_saveNote;
    BusyButton *_saveButton;
};

} // namespace halvo
