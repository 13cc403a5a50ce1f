/*
 * Builds the studio's library once as two stacked pages, the template grids and a notice for an
 * agent the workspace lacks, then keeps them in step with the workspace. Clicks on tiles and
 * buttons start the coroutines use, openEditor, remove and restore. They share _inProgress as a
 * lock: while it is set, each of them returns at once, and each sets it before changing the
 * workspace and clears it afterwards unless the page closes. Changes come back through _onChange,
 * which refreshes the own tiles, the agent's part or both. A chosen template leaves through
 * _close.
 */
#include "features/avatars/AvatarLibraryScreen.h"

#include "application/WorkspaceController.h"
#include "application/AgentOperations.h"
#include "design/AgentNotFound.h"
#include "design/ButtonGlyph.h"
#include "design/DialogOverlay.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/Navigation.h"
#include "design/PageFrame.h"
#include "design/RunAction.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "features/avatars/AgentChoiceSheet.h"
#include "features/avatars/AvatarTile.h"
#include "l10n/Language.h"
#include "navigation/Routes.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

AvatarLibraryScreen::AvatarLibraryScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _query(StudioQuery::from(match))
{
    setObjectName(QStringLiteral("avatar-library-page"));
    const TypeScale &type = currentTheme().text;
    _pages = new QStackedLayout(this);

    // An agent that the workspace does not hold.
    _notFound = makeAgentNotFoundPage({"Open the studio from an existing agent profile.",
                                       "Öffne das Studio aus einem vorhandenen Agentenprofil."});
    _notFound->setObjectName(QStringLiteral("avatar-agent-not-found"));

    PageOptions options;
    options.maximumWidth = 1100;
    auto *library = new PageFrame({"Avatar studio", "Avatar-Studio"}, options);
    library->scroll()->setObjectName(QStringLiteral("avatar-library"));
    QVBoxLayout *column = library->column();
    column->addSpacing(8);
    auto *heading = new ThemedLabel({}, type.headlineMedium);
    bindText(heading, {"A face for your team.", "Ein Gesicht für dein Team."});
    column->addWidget(heading);
    column->addSpacing(6);
    _explanation = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant));
    _explanation->setObjectName(QStringLiteral("avatar-library-explanation"));
    column->addWidget(_explanation);
    column->addSpacing(20);

    _newAvatar = new QPushButton;
    _newAvatar->setObjectName(QStringLiteral("new-avatar"));
    setButtonVariant(_newAvatar, ButtonVariant::filled);
    setButtonGlyph(_newAvatar, QStringLiteral("add"), 18, ColorRole::onPrimary);
    bindText(_newAvatar, {"Design avatar", "Avatar gestalten"});
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The other handlers here do the same.
    connect(_newAvatar, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    column->addWidget(_newAvatar);
    column->addSpacing(4);
    _restore = new QPushButton;
    _restore->setObjectName(QStringLiteral("restore-avatar"));
    setButtonVariant(_restore, ButtonVariant::text);
    bindText(_restore, {"Restore original avatar", "Original-Avatar wiederherstellen"});
    connect(_restore, &QPushButton::clicked, this, [this] { restore(); });
    column->addWidget(_restore, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    _ownTitle = new ThemedLabel({}, type.titleMedium);
    _ownTitle->setObjectName(QStringLiteral("own-avatars-title"));
    bindText(_ownTitle, {"My avatars", "Meine Avatare"});
    column->addWidget(_ownTitle);
    column->addSpacing(12);
    _ownGrid = new TileGrid;
    _ownGrid->setObjectName(QStringLiteral("own-avatars"));
    column->addWidget(_ownGrid);
    column->addSpacing(24);

    auto *builtInTitle = new ThemedLabel({}, type.titleMedium);
    bindText(builtInTitle, {"To get started", "Zum Loslegen"});
    column->addWidget(builtInTitle);
    column->addSpacing(12);
    _builtInGrid = new TileGrid;
    _builtInGrid->setObjectName(QStringLiteral("builtin-avatars"));
    // The built-in templates do not depend on the workspace, so this grid is filled once and
    // _onChange leaves it alone.
    _builtInGrid->setPresets(builtInAvatarPresets(), [this](const AvatarPreset &preset) { return _makeTile(preset); });
    column->addWidget(_builtInGrid);
    column->addStretch(1);

    _library = library;
    _pages->addWidget(_library);
    _pages->addWidget(_notFound);

    // The first fill is done by hand, because the connection below only brings later changes.
    // Without a controller the page stays as these calls leave it, with the own section hidden.
    _syncOwnTiles();
    _syncAgent();
    // _syncAgent picks its text by mode and puts the agent's name into it, so bindText cannot keep
    // it translated and it is set anew for each language.
    onLanguageChange(this, [this] { _syncAgent(); });
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &AvatarLibraryScreen::_onChange);
}

AvatarLibraryScreen::~AvatarLibraryScreen() = default;

// Empty both without a controller and while the controller holds no workspace; callers treat the
// two alike.
std::optional<Workspace> AvatarLibraryScreen::_workspace() const
{
    return _app.workspace ? _app.workspace->value() : std::nullopt;
}

// Empty in three cases: no workspace, no agent in the query, or an id the workspace does not know.
// _syncAgent looks at _query.agentId as well to tell "no agent asked for" from "agent not found".
std::optional<Agent> AvatarLibraryScreen::_agent() const
{
    const auto workspace = _workspace();
    if (!workspace || !_query.agentId)
        return std::nullopt;
    return workspace->agent(*_query.agentId);
}

QList<AvatarTile *> AvatarLibraryScreen::ownTiles() const
{
    return _ownGrid->tiles();
}

QList<AvatarTile *> AvatarLibraryScreen::builtInTiles() const
{
    return _builtInGrid->tiles();
}

// A change flagged as everything refreshes both parts, whatever its other flags say.
void AvatarLibraryScreen::_onChange(const WorkspaceChange &change)
{
    if (change.everything || change.avatarPresets)
        _syncOwnTiles();
    if (change.everything || change.agents)
        _syncAgent();
}

AvatarTile *AvatarLibraryScreen::_makeTile(const AvatarPreset &preset)
{
    auto *tile = new AvatarTile(preset);
    connect(tile, &AvatarTile::useRequested, this, [this](const AvatarPreset &p) { use(p); });
    connect(tile, &AvatarTile::editRequested, this, [this](const AvatarPreset &p) { openEditor(p.id); });
    connect(tile, &AvatarTile::deleteRequested, this, [this](const AvatarPreset &p) { remove(p); });
    // _setInProgress reaches only tiles that already exist, so one made while an action runs has
    // to take over the lock here. An empty _inProgress equals no id, which leaves the tile
    // unlocked and not saving.
    tile->setLocked(_inProgress.has_value(), _inProgress == preset.id);
    return tile;
}

void AvatarLibraryScreen::_syncOwnTiles()
{
    const auto workspace = _workspace();
    // A missing workspace counts as an empty list, which hides the title and the grid together.
    const QList<AvatarPreset> presets = workspace ? workspace->avatarPresets() : QList<AvatarPreset>();
    // Tiles are matched by template id: kept ones follow their template in
    // place, new ones are made, the rest go.
    _ownGrid->setPresets(presets, [this](const AvatarPreset &preset) { return _makeTile(preset); });
    _ownTitle->setVisible(!presets.isEmpty());
    _ownGrid->setVisible(!presets.isEmpty());
}

void AvatarLibraryScreen::_syncAgent()
{
    const std::optional<Agent> agent = _agent();
    // The notice shows only when the query names an agent that cannot be found, also while there
    // is no workspace yet. A later change that brings the agent switches back to the library.
    _pages->setCurrentWidget(_query.agentId && !agent ? _notFound : _library);
    _explanation->setText(agent ? tx("Choose an avatar for %1 or design your own.",
                                     "Wähle einen Avatar für %1 oder gestalte einen eigenen.")
                                      .arg(agent->name())
                                : tx("Design your robot and bring it to life with a blink.",
                                     "Gestalte deinen Roboter und bringe ihn mit einem Blinzeln zum Leben."));
    // There is something to restore only when the agent carries a design of its own.
    _restore->setVisible(agent && agent->avatarDesign());
}

// Sets or, with nullopt, releases the lock and shows it on every control. With the id of one
// template in progress, all tiles are locked but only that one shows itself saving.
void AvatarLibraryScreen::_setInProgress(std::optional<QString> id)
{
    _inProgress = std::move(id);
    const bool locked = _inProgress.has_value();
    _newAvatar->setEnabled(!locked);
    _restore->setEnabled(!locked);
    for (TileGrid *grid : {_ownGrid, _builtInGrid})
        for (AvatarTile *tile : grid->tiles())
            tile->setLocked(locked, _inProgress == tile->preset().id);
}

// The result reaches the page below only when there is one to pop to; otherwise the screen falls
// back to backOrChats and the result is dropped. Callers touch no member afterwards, since the
// page may be on its way out.
void AvatarLibraryScreen::_close(const QVariant &result)
{
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->canPop())
        navigator->pop(result);
    else
        backOrChats(this);
}

// Takes the template by value, because the coroutine outlives the signal whose reference it came
// from. It then follows one of three routes: hand the template back, assign it to the agent in the
// query, or ask for an agent first.
QCoro::Task<void> AvatarLibraryScreen::use(AvatarPreset preset)
{
    if (_inProgress)
        co_return;
    // Becomes null if the page is destroyed during a co_await. After each one it is tested before
    // any member is used.
    QPointer<AvatarLibraryScreen> self(this);
    const QPointer<WorkspaceController> controller = _app.workspace;
    // Tested before the agent, so a query with both hands the template back and assigns nothing.
    if (_query.pick) {
        _close(presetResult(preset));
        co_return;
    }
    if (_query.agentId) {
        const QString agentId = *_query.agentId;
        _setInProgress(preset.id);
        // Captures copies of the ids and nothing of the page, so the call does not depend on the
        // page still being there.
        ControllerCall assign = [agentId, presetId = preset.id](WorkspaceController &workspace) {
            return AgentOperations::of(workspace).assignAvatar(agentId, presetId);
        };
        const bool assigned = co_await runAction(this, controller, std::move(assign));
        if (!self)
            co_return;
        // On success the lock stays on while the page closes; on failure it is released below so
        // that the user can try again.
        if (assigned) {
            _close(presetResult(preset));
            co_return;
        }
        _setInProgress(std::nullopt);
        co_return;
    }
    // Held across the sheet: the choices offered and the name in the success message both come
    // from this one reading, even if the workspace changes meanwhile.
    const auto workspace = _workspace();
    if (!workspace)
        co_return;
    const QSet<QString> working = workspace->workingAgentIds();
    const QList<Agent> agents = workspace->agents();
    const std::optional<QString> chosen = co_await AgentChoiceSheet::choose(this, agents, working);
    // Nothing is locked while the sheet is open, so another action may have started by now; the
    // check at the top has to be repeated.
    if (!self || !chosen || _inProgress)
        co_return;
    const auto agent = workspace->agent(*chosen);
    const QString agentId = *chosen;
    ActionReport report;
    report.success = tx("Avatar applied for %1.", "Avatar für %1 übernommen.").arg(agent ? agent->name() : QString());
    _setInProgress(preset.id);
    ControllerCall assign = [agentId, presetId = preset.id](WorkspaceController &workspace) {
        return AgentOperations::of(workspace).assignAvatar(agentId, presetId);
    };
    // The outcome is not needed here: the page stays open either way and only has to be unlocked.
    co_await runAction(this, controller, std::move(assign), std::move(report));
    if (self)
        _setInProgress(std::nullopt);
}

// Without an id the editor starts a new design. The page's own query goes along in the location,
// so the editor works for the same agent or pick.
QCoro::Task<void> AvatarLibraryScreen::openEditor(std::optional<QString> presetId)
{
    if (_inProgress)
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    const QString location = avatarEditorLocation(presetId, _query);
    const std::optional<AvatarPreset> saved = co_await pushStudioPage(this, location);
    // No template came back, for instance because the editor was left without saving; the library
    // simply stays open.
    if (!self || !saved)
        co_return;
    // The editor saved a template: in pick and agent mode that is the choice.
    if (_query.pick || _query.agentId)
        _close(presetResult(*saved));
}

// Built-in templates are refused here too, although their tiles offer no delete entry, because the
// method is public.
QCoro::Task<void> AvatarLibraryScreen::remove(AvatarPreset preset)
{
    if (_inProgress || preset.builtIn())
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    Confirmation ask;
    ask.title = tx("Delete template?", "Vorlage löschen?");
    ask.text = tx("“%1” will be removed from your library. Assigned designs stay with your agents.",
                  "„%1“ wird aus deiner Bibliothek entfernt. Zugewiesene Designs bleiben bei deinen Agenten erhalten.")
                   .arg(preset.name);
    ask.action = tx("Delete template", "Vorlage löschen");
    ask.danger = true;
    ask.cancel = tx("Keep", "Behalten");
    ask.dialogKey = QStringLiteral("delete-template-dialog");
    ask.cancelKey = QStringLiteral("keep-template");
    ask.actionKey = QStringLiteral("delete-template");
    const bool confirmed = co_await confirmAction(this, std::move(ask));
    // The dialog does not take the lock, so an action begun while it was open wins over this one.
    if (!self || !confirmed || _inProgress)
        co_return;
    const QString presetId = preset.id;
    _setInProgress(presetId);
    ControllerCall remove = [presetId](WorkspaceController &workspace) {
        return AgentOperations::of(workspace).deleteAvatarPreset(presetId);
    };
    // The tile is not removed here; the own grid follows the workspace through _onChange. The lock
    // is released whether or not the deletion worked.
    co_await runAction(this, _app.workspace, std::move(remove));
    if (self)
        _setInProgress(std::nullopt);
}

// Makes sense only for the agent in the query and does nothing without one.
QCoro::Task<void> AvatarLibraryScreen::restore()
{
    if (_inProgress || !_query.agentId)
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    const QPointer<WorkspaceController> controller = _app.workspace;
    const QString agentId = *_query.agentId;
    // No template's id: every tile is locked, none shows itself saving.
    _setInProgress(QString());
    ControllerCall reset = [agentId](WorkspaceController &workspace) { return AgentOperations::of(workspace).resetAvatar(agentId); };
    const bool restored = co_await runAction(this, controller, std::move(reset));
    if (!self)
        co_return;
    if (restored) {
        // An invalid QVariant tells the page below that no template was chosen; presetFromResult
        // turns it into nullopt.
        _close(QVariant());
        co_return;
    }
    _setInProgress(std::nullopt);
}

} // namespace halvo
