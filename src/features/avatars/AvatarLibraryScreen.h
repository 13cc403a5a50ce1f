#pragma once
#include "domain/AvatarPreset.h"
#include "domain/Workspace.h"
#include "design/AvatarStudio.h"
#include "navigation/AppContext.h"

#include <QWidget>
#include <QCoroTask>

#include <optional>

class QPushButton;
class QStackedLayout;

namespace halvo {

class AvatarTile;
class EmptyState;
class ThemedLabel;
class TileGrid;
struct RouteMatch;
struct WorkspaceChange;

// The avatar studio's library at "/avatars": the user's own templates and the
// four built-in ones. In pick mode "Use" hands the template back to the
// create-agent page; with an agent it assigns the template to that agent and
// closes; otherwise it asks for which agent and stays.
class AvatarLibraryScreen : public QWidget {
    Q_OBJECT
public:
    AvatarLibraryScreen(const RouteMatch &match, const AppContext &app, QWidget *parent = nullptr);
    ~AvatarLibraryScreen() override;

    const StudioQuery &query() const { return _query; }
    // The template being saved or deleted; every action waits meanwhile.
    const std::optional<QString> &inProgress() const { return _inProgress; }
    QList<AvatarTile *> ownTiles() const;
    QList<AvatarTile *> builtInTiles() const;

    QCoro::Task<void> use(AvatarPreset preset);
    QCoro::Task<void> openEditor(std::optional<QString> presetId);
    QCoro::Task<void> remove(AvatarPreset preset);
    QCoro::Task<void> restore();

private:
    std::optional<Workspace> _workspace() const;
    std::optional<Agent> _agent() const;
    void _onChange(const WorkspaceChange &change);
    void _syncOwnTiles();
    void _syncAgent();
    void _setInProgress(std::optional<QString> id);
    AvatarTile *_makeTile(const AvatarPreset &preset);
    // Closes the library, handing `result` to the page that opened it.
    void _close(const QVariant &result);

    AppContext _app;
    StudioQuery _query;
    std::optional<QString> _inProgress;

    QStackedLayout *_pages;
    QWidget *_library;
    QWidget *_notFound;
    ThemedLabel *_explanation;
    QPushButton *_newAvatar;
    QPushButton *_restore;
    ThemedLabel *_ownTitle;
    TileGrid *_ownGrid;
    TileGrid *_builtInGrid;
};

} // namespace halvo
