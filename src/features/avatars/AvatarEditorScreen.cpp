/*
 * Edits one avatar design with its template name and saves both through the workspace. The
 * constructor takes the starting draft from the route and the workspace; later changes of the
 * design go through setDesign(), which updates the preview and the marks, while _refresh() derives
 * texts and enabled states from the flags and the name. Saving and closing are coroutines, kept
 * apart by _saving, _asking and _leaving. A successful save and a confirmed close both end in
 * _finish(), which leaves on a later turn of the event loop.
 */
#include "features/avatars/AvatarEditorScreen.h"

#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "design/AgentAvatar.h"
#include "design/BusyButton.h"
#include "design/DialogOverlay.h"
#include "design/FlowLayout.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/RobotPortrait.h"
#include "design/RunAction.h"
#include "design/ScreenTopBar.h"
#include "design/ScrollColumn.h"
#include "design/Switch.h"
#include "design/ButtonLabel.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"
#include "features/avatars/AvatarControls.h"
#include "l10n/Language.h"
#include "navigation/Locations.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The same limit is enforced on the field and shown in the counter, as in "8/30".
constexpr int nameLimit = 30;
constexpr int previewWidth = 275;
constexpr double previewSize = 200;

ThemedLabel *sectionTitle(Text text, QWidget *parent)
{
    auto *title = new ThemedLabel({}, currentTheme().text.titleMedium, parent);
    bindText(title, std::move(text));
    return title;
}

// A row of choice chips, one per value, in a button group whose ids are the values.
template <typename E>
QWidget *chipRow(QButtonGroup *group, const QList<std::pair<E, Text>> &choices, const QString &prefix)
{
    // Made without a parent: the layout that the caller adds the row to gives it one.
    auto *row = new QWidget;
    auto *flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[value, label] : choices) {
        auto *chip = new QPushButton(row);
        chip->setCheckable(true);
        chip->setObjectName(prefix + enumName(value));
        setButtonVariant(chip, ButtonVariant::chip);
        bindText(chip, label);
        // With the enum value as the id, a click converts back by a plain cast and _showDesign()
        // finds the chip by the design's value.
        group->addButton(chip, int(value));
        flow->addWidget(chip);
    }
    return row;
}

// A title at the start and a switch at the end.
QWidget *switchRow(Text title, Switch *toggle, const QString &key)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *label = new ThemedLabel({}, currentTheme().text.bodyLarge, row);
    bindText(label, title);
    // The title is used twice, so the move has to come in the second binding.
    bindText(toggle, std::move(title), TextSlot::accessibleName);
    toggle->setObjectName(key);
    line->addWidget(label, 1);
    line->addWidget(toggle);
    return row;
}

} // namespace

// The draft is settled before any widget is built, because _buildPreview() and _buildControls()
// read _design, _initialName, _presetId and _agentName. The signals that lead to _refresh() from
// outside are connected last, as it touches widgets from the top bar, both columns and the footer.
AvatarEditorScreen::AvatarEditorScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _query(StudioQuery::from(match)), _random(QRandomGenerator::securelySeeded())
{
    setObjectName(QStringLiteral("avatar-editor"));
    // Only the edit route names a template. On other routes _presetId stays empty, and save()
    // passes no template id.
    if (match.name == QLatin1String(routes::avatarEdit))
        _presetId = match.parameter(QStringLiteral("id"));

    // Read once: the template, else the agent's own face, else its kind's look.
    const std::optional<Workspace> workspace = _app.workspace ? _app.workspace->value() : std::nullopt;
    const std::optional<AvatarPreset> preset
        = workspace && _presetId ? workspace->avatarPreset(*_presetId) : std::nullopt;
    // An agent that isn't found is treated like no agent: _agentName stays empty, and with it the
    // wording about applying the design.
    const std::optional<Agent> agent = workspace && _query.agentId ? workspace->agent(*_query.agentId) : std::nullopt;
    if (agent)
        _agentName = agent->name();
    if (preset)
        _design = preset->design;
    else if (agent && agent->avatarDesign())
        _design = *agent->avatarDesign();
    else
        _design = AvatarDesign::defaultFor(agent ? agent->avatar() : AvatarKind::atlas);
    // The starting design and name are the baseline that isDirty() compares with.
    _initialDesign = _design;
    // Starting from a built-in template makes a new template of the user's own.
    _initialName = preset && !preset->builtIn() ? preset->name : tx("My robot", "Mein Roboter");

    PageOptions options;
    options.maximumWidth = 880;
    options.onBack = [this] { requestClose(); };
    PageFrame *page = PageFrame::fill(this, {"Design avatar", "Avatar gestalten"}, options);
    ScreenTopBar *bar = page->topBar();
    _back = bar->backButton();
    _shuffle = new GlyphButton(QStringLiteral("shuffle"), ColorRole::onSurface);
    _shuffle->setObjectName(QStringLiteral("random-avatar"));
    bindText(_shuffle, {"Random avatar", "Zufälliger Avatar"}, TextSlot::toolTip);
    bindText(_shuffle, {"Random avatar", "Zufälliger Avatar"}, TextSlot::accessibleName);
    connect(_shuffle, &GlyphButton::clicked, this, [this] { shuffle(); });
    bar->addAction(_shuffle);

    _scroll = page->scroll();
    _scroll->setObjectName(QStringLiteral("avatar-editor-body"));
    auto *splitHost = new QWidget;
    // Starts stacked, which is also what previewBeside() reports, so _placeColumns() only has to
    // act once the page is wide enough.
    _split = new QBoxLayout(QBoxLayout::TopToBottom, splitHost);
    _split->setContentsMargins(0, 0, 0, 0);
    _split->setSpacing(32);
    _previewColumn = new QWidget(splitHost);
    _previewColumn->setObjectName(QStringLiteral("avatar-preview-column"));
    _controls = new QWidget(splitHost);
    _controls->setObjectName(QStringLiteral("avatar-controls"));
    _buildPreview(_previewColumn);
    _buildControls(_controls);
    _split->addWidget(_previewColumn, 0, Qt::AlignTop);
    _split->addWidget(_controls, 1);
    _scroll->column()->addSpacing(8);
    _scroll->column()->addWidget(splitHost);
    _scroll->column()->addStretch(1);
    // The arrangement depends on the width of the scrolled column and not on that of the screen,
    // so the column's own resize events are watched.
    _scroll->columnWidget()->installEventFilter(this);

    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 12, 24, 20);
    // What saving does: apply to the agent, select for the new agent, or keep a template.
    const Text saveLabel = _agentName    ? Text("Save & apply", "Speichern & übernehmen")
                           : _query.pick ? Text("Save & select", "Speichern & auswählen")
                                         : Text("Save avatar", "Avatar speichern");
    _saveButton = new BusyButton(QStringLiteral("check"), saveLabel, footer);
    _saveButton->setObjectName(QStringLiteral("save-avatar"));
    _saveButton->setMaximumWidth(880);
    // The returned task is dropped; the coroutine goes on by itself after the click handler has
    // returned.
    connect(_saveButton, &QPushButton::clicked, this, [this] { save(); });
    footerRow->addWidget(_saveButton);
    page->setFooter(footer);

    _showDesign();
    onLanguageChange(this, [this] { _refresh(); });
    // The setting can change while the screen is open, and the note about it has to follow.
    connect(&detail::MotionSetting::instance(), &detail::MotionSetting::changed, this, [this] { _refresh(); });
    _placeColumns();
}

AvatarEditorScreen::~AvatarEditorScreen() = default;

void AvatarEditorScreen::_buildPreview(QWidget *host)
{
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _preview = new AgentAvatar(_design.base, previewSize, std::nullopt, true, _design, false, host);
    _preview->setObjectName(QStringLiteral("avatar-preview"));
    column->addWidget(_preview, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    _caption = new ThemedLabel({}, type.titleMedium.withColor(ColorRole::primary), host);
    _caption->setObjectName(QStringLiteral("avatar-preview-caption"));
    _caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(_caption);
    column->addSpacing(12);
    _blinkSwitch = new Switch;
    // Testing the blinking changes the preview and its caption but not the draft, so it never
    // makes the screen dirty.
    connect(_blinkSwitch, &Switch::toggled, this, [this](bool on) {
        _blinking = on;
        _preview->setAnimate(on);
        _refresh();
    });
    column->addWidget(switchRow({"Test blinking", "Blinzeln testen"}, _blinkSwitch, QStringLiteral("test-blinking")));
    _motionNote = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), host);
    _motionNote->setObjectName(QStringLiteral("reduce-motion-note"));
    // The text is bound once; _refresh() decides whether the note is seen.
    bindText(_motionNote, {"“Reduce motion” is on. The eyes stay open.",
                           "„Bewegung reduzieren“ ist aktiv. Die Augen bleiben offen."});
    column->addWidget(_motionNote);
}

void AvatarEditorScreen::_buildControls(QWidget *host)
{
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *nameLabel = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), host);
    bindText(nameLabel, {"Name of your template", "Name deiner Vorlage"});
    column->addWidget(nameLabel);
    column->addSpacing(4);
    _name = new QLineEdit(host);
    _name->setObjectName(QStringLiteral("avatar-name"));
    bindText(_name, {"Name of your template", "Name deiner Vorlage"}, TextSlot::accessibleName);
    limitLength(_name, nameLimit);
    _name->setText(_initialName);
    // Connected only after the first setText(). Otherwise that call would run _refresh() while the
    // counter and the save button don't exist yet.
    connect(_name, &QLineEdit::textChanged, this, [this] { _refresh(); });
    column->addWidget(_name);
    _nameCounter = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), host);
    _nameCounter->setObjectName(QStringLiteral("avatar-name-counter"));
    _nameCounter->setAlignment(Qt::AlignRight);
    column->addWidget(_nameCounter);
    column->addSpacing(16);

    column->addWidget(sectionTitle({"Robot", "Roboter"}, host));
    column->addSpacing(10);
    _robots = new QButtonGroup(this);
    auto *robotRow = new QHBoxLayout;
    robotRow->setSpacing(10);
    for (AvatarKind kind : enumValues<AvatarKind>()) {
        auto *tile = new RobotTile(kind, host);
        _robots->addButton(tile, int(kind));
        robotRow->addWidget(tile);
    }
    column->addLayout(robotRow);
    // idClicked comes from user clicks only and not from setChecked(). So _showDesign() can mark a
    // button without setDesign() being called again in a loop.
    connect(_robots, &QButtonGroup::idClicked, this,
            [this](int id) {
        // Only the clicked part goes into the changes; the rest of the face is taken from the
        // current draft. The handlers for eyes, mouth and glow colour work the same way.
        AvatarDesign::Changes changes;
        changes.base = AvatarKind(id);
        setDesign(_design.copyWith(changes));
    });
    column->addSpacing(20);

    column->addWidget(sectionTitle({"Eyes", "Augen"}, host));
    column->addSpacing(10);
    _eyes = new QButtonGroup(this);
    column->addWidget(chipRow<EyeShape>(_eyes,
                                        {{EyeShape::smile, {"Smiling", "Lächelnd"}},
                                         {EyeShape::round, {"Round", "Rund"}},
                                         {EyeShape::focused, {"Focused", "Fokussiert"}}},
                                        QStringLiteral("eyes-")));
    connect(_eyes, &QButtonGroup::idClicked, this,
            [this](int id) {
        AvatarDesign::Changes changes;
        changes.eyes = EyeShape(id);
        setDesign(_design.copyWith(changes));
    });
    column->addSpacing(20);

    column->addWidget(sectionTitle({"Mouth", "Mund"}, host));
    column->addSpacing(10);
    _mouths = new QButtonGroup(this);
    column->addWidget(chipRow<MouthShape>(_mouths,
                                          {{MouthShape::smile, {"Smile", "Lächeln"}},
                                           {MouthShape::surprised, {"Amazed", "Staunen"}},
                                           {MouthShape::calm, {"Calm", "Ruhig"}}},
                                          QStringLiteral("mouth-")));
    connect(_mouths, &QButtonGroup::idClicked, this,
            [this](int id) {
        AvatarDesign::Changes changes;
        changes.mouth = MouthShape(id);
        setDesign(_design.copyWith(changes));
    });
    column->addSpacing(20);

    column->addWidget(sectionTitle({"Glow colour", "Leuchtfarbe"}, host));
    column->addSpacing(6);
    _tones = new QButtonGroup(this);
    auto *toneRow = new QHBoxLayout;
    toneRow->setSpacing(6);
    // The order here is only the order on screen, since the ids come from the enum values and not
    // from the position.
    const QList<std::pair<EyeTone, Text>> tones{{EyeTone::ivory, {"Warm white", "Warmweiß"}},
                                                {EyeTone::ice, {"Ice blue", "Eisblau"}},
                                                {EyeTone::mint, Text(QStringLiteral("Mint"))},
                                                {EyeTone::rose, {"Pink", "Rosa"}},
                                                {EyeTone::gold, Text(QStringLiteral("Gold"))}};
    for (const auto &[tone, label] : tones) {
        auto *swatch = new ToneSwatch(tone, host);
        bindText(swatch, label, TextSlot::toolTip);
        bindText(swatch, label, TextSlot::accessibleName);
        _tones->addButton(swatch, int(tone));
        toneRow->addWidget(swatch);
    }
    toneRow->addStretch(1);
    column->addLayout(toneRow);
    connect(_tones, &QButtonGroup::idClicked, this,
            [this](int id) {
        AvatarDesign::Changes changes;
        changes.eyeTone = EyeTone(id);
        setDesign(_design.copyWith(changes));
    });
    column->addSpacing(12);

    _cheeks = new Switch;
    column->addWidget(switchRow({"Rosy cheeks", "Rosige Wangen"}, _cheeks, QStringLiteral("rosy-cheeks")));
    // clicked and not toggled, for the same reason as with the groups: _showDesign() sets this
    // switch from code.
    connect(_cheeks, &Switch::clicked, this, [this](bool on) {
        AvatarDesign::Changes changes;
        changes.cheeks = on;
        setDesign(_design.copyWith(changes));
    });
    column->addSpacing(12);

    _saveNote = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), host);
    _saveNote->setObjectName(QStringLiteral("avatar-save-note"));
    column->addWidget(_saveNote);
    // Shown only when a template is edited on its own. With an agent the design is applied at
    // once, and the note above says so.
    if (_presetId && !_agentName) {
        column->addSpacing(6);
        auto *copies = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), host);
        copies->setObjectName(QStringLiteral("avatar-copies-note"));
        bindText(copies, {"Designs already assigned keep their saved copy.",
                          "Bereits zugewiesene Designs behalten ihre gespeicherte Kopie."});
        column->addWidget(copies);
    }
}

void AvatarEditorScreen::keyPressEvent(QKeyEvent *event)
{
    // Alt has to be the only modifier for Left to mean back; a plain Left goes on to the base
    // class.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        _systemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AvatarEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->columnWidget() && event->type() == QEvent::Resize)
        _placeColumns();
    // The resize is only observed: the column still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

// The layout's direction is itself the record of the arrangement, so there is no separate flag to
// keep in step.
bool AvatarEditorScreen::previewBeside() const
{
    return _split->direction() == QBoxLayout::LeftToRight;
}

void AvatarEditorScreen::_placeColumns()
{
    // The same two columns, moved: beside each other on wide pages, stacked on narrow ones.
    const bool beside = _scroll->columnWidget()->width() >= besideWidth;
    // A resize that doesn't cross the threshold ends here, which spares the layout needless work
    // while a window is dragged.
    if (beside == previewBeside())
        return;
    _split->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Beside the controls, both limits are 275 and fix the preview's width. Stacked, 0 and
    // QWIDGETSIZE_MAX lift them again so that it can fill the page.
    _previewColumn->setMinimumWidth(beside ? previewWidth : 0);
    _previewColumn->setMaximumWidth(beside ? previewWidth : QWIDGETSIZE_MAX);
}

// Compares values instead of remembering that something was touched: choosing the first face again
// makes the draft clean. The name is compared untrimmed, so an added space counts as a change.
bool AvatarEditorScreen::isDirty() const
{
    return !(_design == _initialDesign) || _name->text() != _initialName;
}

void AvatarEditorScreen::setDesign(const AvatarDesign &design)
{
    // Keeps the draft on screen equal to the one being saved, also for callers that don't go
    // through the disabled controls.
    if (_saving)
        return;
    _design = design;
    _showDesign();
}

void AvatarEditorScreen::_showDesign()
{
    // Only the preview and the controls' marks follow a change of the design.
    _preview->setDesign(_design);
    // A button told its state again repaints itself: tell only those that change.
    const auto mark = [](QAbstractButton *button, bool on) {
        if (button->isChecked() != on)
            button->setChecked(on);
    };
    // The groups are exclusive, so checking one button clears the one before. Each value of the
    // four enums needs a button in its group: button() returns null for an unknown id, and mark()
    // would dereference it.
    mark(_robots->button(int(_design.base)), true);
    mark(_eyes->button(int(_design.eyes)), true);
    mark(_mouths->button(int(_design.mouth)), true);
    mark(_tones->button(int(_design.eyeTone)), true);
    // The switch belongs to no group and has to be told both states.
    mark(_cheeks, _design.cheeks);
}

void AvatarEditorScreen::shuffle()
{
    if (_saving)
        return;
    // Every field drawn on its own; the draw may repeat the current face.
    AvatarDesign next;
    // bounded(n) gives 0 to n - 1, so for three values 0, 1 or 2. The cast relies on each enum
    // counting from 0 without gaps.
    next.base = AvatarKind(_random.bounded(int(enumValues<AvatarKind>().size())));
    next.eyes = EyeShape(_random.bounded(int(enumValues<EyeShape>().size())));
    next.mouth = MouthShape(_random.bounded(int(enumValues<MouthShape>().size())));
    next.eyeTone = EyeTone(_random.bounded(int(enumValues<EyeTone>().size())));
    next.cheeks = _random.bounded(2) == 1;
    // Going through setDesign() updates the preview and the marks just as a click does.
    setDesign(next);
}

// Derives what it shows from the current state alone, so it can be called at any time and
// repeatedly. Code that changes _saving or _blinking has to call it afterwards; edits of the name
// do so through textChanged.
void AvatarEditorScreen::_refresh()
{
    _caption->setText(_blinking ? tx("Working · preview", "Arbeitet · Vorschau")
                                : tx("Your new teammate", "Dein neuer Teamkollege"));
    _motionNote->setVisible(reduceMotion());
    // size() counts UTF-16 units, so many emoji count as two or more.
    _nameCounter->setText(QStringLiteral("%1/%2").arg(_name->text().size()).arg(nameLimit));
    if (_agentName)
        _saveNote->setText(tx("Saved and applied to %1 right away.", "Wird gespeichert und direkt für %1 übernommen.")
                               .arg(*_agentName));
    else if (_query.pick)
        _saveNote->setText(tx("The template is saved and selected for your new agent.",
                              "Die Vorlage wird gespeichert und für deinen neuen Agenten ausgewählt."));
    else
        _saveNote->setText(tx("The template is saved locally. You can assign it to an agent afterwards.",
                              "Die Vorlage wird lokal gespeichert. Du kannst sie danach einem Agenten zuweisen."));
    _saveButton->setBusy(_saving);
    // A name of nothing but spaces can't be saved; save() checks the same again.
    _saveButton->setEnabled(!_saving && !_name->text().trimmed().isEmpty());
    _back->setEnabled(!_saving);
    _shuffle->setEnabled(!_saving);
    _blinkSwitch->setEnabled(!_saving);
    // Disabling the container also disables the name field, chips, swatches and switch in it. The
    // blink switch sits in the preview column and is therefore handled on its own.
    _controls->setEnabled(!_saving);
}

QCoro::Task<void> AvatarEditorScreen::save()
{
    // Repeats the button's conditions, because save() can be called without the button, and a
    // second run must not start during the first.
    if (_saving || _name->text().trimmed().isEmpty())
        co_return;
    // The screen can be destroyed while the save is awaited. The pointer then turns null, and no
    // member may be touched after that.
    QPointer<AvatarEditorScreen> self(this);
    _saving = true;
    _refresh();
    // Name, design and ids are copied before the wait, and the call captures these copies. It
    // therefore needs nothing from the screen, which may be left before the save ends.
    const QString name = _name->text();
    const AvatarDesign design = _design;
    const std::optional<QString> agentId = _query.agentId;
    const std::optional<QString> presetId = _presetId;
    std::function<QCoro::Task<AvatarPreset>(WorkspaceController &)> call =
        [name, design, agentId, presetId](WorkspaceController &workspace) {
            return AgentOperations::of(workspace).saveAvatarPreset(name, design, agentId, presetId);
        };
    const std::optional<AvatarPreset> saved = co_await runActionFor(this, _app.workspace, std::move(call));
    if (!self)
        co_return;
    // On success _saving stays set, so the controls remain locked until the screen is gone.
    if (saved) {
        _finish(*saved);
        co_return;
    }
    // Without a result the screen stays open with the draft as it was, and the controls are
    // unlocked for another try.
    _saving = false;
    _refresh();
}

QCoro::Task<void> AvatarEditorScreen::requestClose()
{
    // Does nothing during a save, while the question is already open, or once leaving has begun,
    // so repeated presses can't stack dialogs or leave twice.
    if (_saving || _asking || _leaving)
        co_return;
    if (isDirty()) {
        QPointer<AvatarEditorScreen> self(this);
        _asking = true;
        Confirmation ask;
        ask.title = tx("Discard changes?", "Änderungen verwerfen?");
        ask.text = tx("Your draft has not been saved yet.", "Dein Entwurf wurde noch nicht gespeichert.");
        ask.action = tx("Discard", "Verwerfen");
        ask.danger = true;
        ask.cancel = tx("Keep designing", "Weiter gestalten");
        ask.dialogKey = QStringLiteral("discard-design-dialog");
        ask.cancelKey = QStringLiteral("keep-designing");
        ask.actionKey = QStringLiteral("discard-design");
        const bool discard = co_await confirmAction(this, std::move(ask));
        // The screen may have gone while the dialog was open, so this check has to come before
        // _asking is written.
        if (!self)
            co_return;
        _asking = false;
        // Choosing to keep designing returns to the unchanged draft, and the next attempt to close
        // asks again.
        if (!discard)
            co_return;
    }
    _finish(std::nullopt);
}

void AvatarEditorScreen::_systemBack()
{
    if (_leaving || _asking)
        return;
    // Nothing to lose: leave at once, even while a save runs (its result then
    // stays in the workspace and is handed to no one).
    if (!isDirty()) {
        _finish(std::nullopt);
        return;
    }
    // With unsaved changes the usual rules apply: requestClose() asks first, and during a save it
    // returns at once, so the screen stays until the save has ended.
    requestClose();
}

void AvatarEditorScreen::_finish(std::optional<AvatarPreset> saved)
{
    // Set before the timer and not cleared again here, so further back presses are ignored in the
    // time until the screen is removed.
    _leaving = true;
    // Leaving waits for the event loop, so the key handler, click or coroutine that led here can
    // return before the navigator takes the screen away. With this as context, the timer's call is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this, saved] {
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            return;
        // The page below gets the saved template, or an invalid QVariant if nothing was saved.
        // Without a page below, the library is opened instead and no result is handed over.
        if (navigator->canPop())
            navigator->pop(saved ? presetResult(*saved) : QVariant());
        else
            navigator->go(locations::avatarLibrary());
    });
}

} // namespace halvo
