#include "features/avatars/AvatarLibraryScreen.h"

#include "app/Router.h"
#include "app/Routes.h"
#include "application/WorkspaceController.h"
#include "design/ButtonGlyph.h"
#include "design/DialogOverlay.h"
#include "design/EmptyState.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/Navigation.h"
#include "design/Perform.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "domain/WorkspaceChange.h"
#include "features/agents/ScreenTopBar.h"
#include "features/agents/ScrollColumn.h"
#include "features/avatars/AgentChoiceSheet.h"
#include "features/avatars/AvatarTile.h"
#include "l10n/Language.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

QWidget *withBar(ScreenTopBar *bar, QWidget *body)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(body, 1);
    return page;
}

} // namespace

AvatarLibraryScreen::AvatarLibraryScreen(const RouteMatch &match, const AppContext &app, QWidget *parent)
    : QWidget(parent), _app(app), _query(StudioQuery::from(match))
{
    setObjectName(QStringLiteral("avatar-library-page"));
    const TypeScale &type = currentTheme().text;
    _pages = new QStackedLayout(this);

    // An agent that the workspace does not hold.
    auto *missingBar = new ScreenTopBar(Text(QString()), true);
    connect(missingBar, &ScreenTopBar::backRequested, this, [this] { backOrChats(this); });
    _notFound = withBar(missingBar, new EmptyState({"Agent not found", "Agent nicht gefunden"},
                                                   {"Open the studio from an existing agent profile.",
                                                    "Öffne das Studio aus einem vorhandenen Agentenprofil."},
                                                   AvatarKind::nova));
    _notFound->setObjectName(QStringLiteral("avatar-agent-not-found"));

    auto *bar = new ScreenTopBar({"Avatar studio", "Avatar-Studio"}, true);
    connect(bar, &ScreenTopBar::backRequested, this, [this] { backOrChats(this); });
    auto *scroll = new ScrollColumn(1100);
    scroll->setObjectName(QStringLiteral("avatar-library"));
    QVBoxLayout *column = scroll->column();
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
    QList<AvatarTile *> builtIn;
    for (const AvatarPreset &preset : builtInAvatarPresets())
        builtIn << _makeTile(preset);
    _builtInGrid->setTiles(builtIn);
    column->addWidget(_builtInGrid);
    column->addStretch(1);

    _library = withBar(bar, scroll);
    _pages->addWidget(_library);
    _pages->addWidget(_notFound);

    _syncOwnTiles();
    _syncAgent();
    onLanguageChange(this, [this] { _syncAgent(); });
    if (_app.workspace)
        connect(_app.workspace, &WorkspaceController::changed, this, &AvatarLibraryScreen::_onChange);
}

AvatarLibraryScreen::~AvatarLibraryScreen() = default;

void AvatarLibraryScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeColor(ColorRole::pageBackground));
}

std::optional<Workspace> AvatarLibraryScreen::_workspace() const
{
    return _app.workspace ? _app.workspace->value() : std::nullopt;
}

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
    tile->setLocked(_inProgress.has_value(), _inProgress == preset.id);
    return tile;
}

void AvatarLibraryScreen::_syncOwnTiles()
{
    const auto workspace = _workspace();
    const QList<AvatarPreset> presets = workspace ? workspace->avatarPresets() : QList<AvatarPreset>();
    // Tiles are matched by template id: kept ones follow their template in
    // place, new ones are made, the rest go.
    QHash<QString, AvatarTile *> existing;
    for (AvatarTile *tile : _ownGrid->tiles())
        existing.insert(tile->preset().id, tile);
    QList<AvatarTile *> tiles;
    for (const AvatarPreset &preset : presets) {
        AvatarTile *tile = existing.take(preset.id);
        if (!tile)
            tile = _makeTile(preset);
        else if (tile->preset().name != preset.name || !(tile->preset().design == preset.design))
            tile->setPreset(preset);
        tiles << tile;
    }
    for (AvatarTile *gone : std::as_const(existing))
        gone->deleteLater();
    _ownGrid->setTiles(tiles);
    for (AvatarTile *gone : std::as_const(existing))
        gone->hide();
    _ownTitle->setVisible(!tiles.isEmpty());
    _ownGrid->setVisible(!tiles.isEmpty());
}

void AvatarLibraryScreen::_syncAgent()
{
    const std::optional<Agent> agent = _agent();
    _pages->setCurrentWidget(_query.agentId && !agent ? _notFound : _library);
    _explanation->setText(agent ? tx("Choose an avatar for %1 or design your own.",
                                     "Wähle einen Avatar für %1 oder gestalte einen eigenen.")
                                      .arg(agent->name())
                                : tx("Design your robot and bring it to life with a blink.",
                                     "Gestalte deinen Roboter und bringe ihn mit einem Blinzeln zum Leben."));
    _restore->setVisible(agent && agent->avatarDesign());
}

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

void AvatarLibraryScreen::_close(const QVariant &result)
{
    Router *router = Router::of(this);
    if (router && router->canPop())
        router->pop(result);
    else
        backOrChats(this);
}

QCoro::Task<void> AvatarLibraryScreen::use(AvatarPreset preset)
{
    if (_inProgress)
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    const QPointer<WorkspaceController> controller = _app.workspace;
    if (_query.pick) {
        _close(presetResult(preset));
        co_return;
    }
    if (_query.agentId) {
        const QString agentId = *_query.agentId;
        _setInProgress(preset.id);
        UserAction action = [controller, agentId, preset]() -> QCoro::Task<void> {
            if (!controller)
                throw std::runtime_error("The workspace is closed.");
            co_await controller->assignAvatar(agentId, preset.id);
        };
        const bool assigned = co_await perform(this, std::move(action));
        if (!self)
            co_return;
        if (assigned) {
            _close(presetResult(preset));
            co_return;
        }
        _setInProgress(std::nullopt);
        co_return;
    }
    const auto workspace = _workspace();
    if (!workspace)
        co_return;
    QSet<QString> working;
    for (const Agent &agent : workspace->agents())
        if (workspace->isAgentWorking(agent.id()))
            working.insert(agent.id());
    const QList<Agent> agents = workspace->agents();
    const std::optional<QString> chosen = co_await AgentChoiceSheet::choose(this, agents, working);
    if (!self || !chosen || _inProgress)
        co_return;
    const auto agent = workspace->agent(*chosen);
    const QString agentId = *chosen;
    const QString success = tx("Avatar applied for %1.", "Avatar für %1 übernommen.").arg(agent ? agent->name() : QString());
    _setInProgress(preset.id);
    UserAction action = [controller, agentId, preset]() -> QCoro::Task<void> {
        if (!controller)
            throw std::runtime_error("The workspace is closed.");
        co_await controller->assignAvatar(agentId, preset.id);
    };
    co_await perform(this, std::move(action), success);
    if (self)
        _setInProgress(std::nullopt);
}

QCoro::Task<void> AvatarLibraryScreen::openEditor(std::optional<QString> presetId)
{
    if (_inProgress)
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    const QString location = avatarEditorLocation(presetId, _query);
    const std::optional<AvatarPreset> saved = co_await pushStudioPage(this, location);
    if (!self || !saved)
        co_return;
    // The editor saved a template: in pick and agent mode that is the choice.
    if (_query.pick || _query.agentId)
        _close(presetResult(*saved));
}

QCoro::Task<void> AvatarLibraryScreen::remove(AvatarPreset preset)
{
    if (_inProgress || preset.builtIn())
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    auto *dialog = new DialogOverlay(this, tx("Delete template?", "Vorlage löschen?"),
                                     tx("“%1” will be removed from your library. Assigned designs stay with your agents.",
                                        "„%1“ wird aus deiner Bibliothek entfernt. Zugewiesene Designs bleiben bei "
                                        "deinen Agenten erhalten.")
                                         .arg(preset.name));
    dialog->setObjectName(QStringLiteral("delete-template-dialog"));
    dialog->addButton(tx("Keep", "Behalten"), false, QStringLiteral("keep-template"));
    dialog->addButton(tx("Delete template", "Vorlage löschen"), true, QStringLiteral("delete-template"), true);
    dialog->open();
    const QVariant answer = co_await dialog->result();
    if (!self || !answer.toBool() || _inProgress)
        co_return;
    const QPointer<WorkspaceController> controller = _app.workspace;
    const QString presetId = preset.id;
    _setInProgress(presetId);
    UserAction action = [controller, presetId]() -> QCoro::Task<void> {
        if (!controller)
            throw std::runtime_error("The workspace is closed.");
        co_await controller->deleteAvatarPreset(presetId);
    };
    co_await perform(this, std::move(action));
    if (self)
        _setInProgress(std::nullopt);
}

QCoro::Task<void> AvatarLibraryScreen::restore()
{
    if (_inProgress || !_query.agentId)
        co_return;
    QPointer<AvatarLibraryScreen> self(this);
    const QPointer<WorkspaceController> controller = _app.workspace;
    const QString agentId = *_query.agentId;
    // No template's id: every tile is locked, none shows itself saving.
    _setInProgress(QString());
    UserAction action = [controller, agentId]() -> QCoro::Task<void> {
        if (!controller)
            throw std::runtime_error("The workspace is closed.");
        co_await controller->resetAvatar(agentId);
    };
    const bool restored = co_await perform(this, std::move(action));
    if (!self)
        co_return;
    if (restored) {
        _close(QVariant());
        co_return;
    }
    _setInProgress(std::nullopt);
}

} // namespace halvo
