#pragma once
#include "design/LazyRows.h"
#include "domain/AvatarPreset.h"

#include <QWidget>

class QMenu;
class QPushButton;

namespace halvo {

class AgentAvatar;
class GlyphButton;
class ThemedLabel;

// One template in the library's grid: its face, its name, "Use", and an edit
// button (built-in templates) or a menu with edit and delete (own ones).
// Follows a changed template in place.
class AvatarTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 250;
    static constexpr int tileHeight = 244;

    explicit AvatarTile(const AvatarPreset &preset, QWidget *parent = nullptr);

    const AvatarPreset &preset() const { return _preset; }
    void setPreset(const AvatarPreset &preset);
    // While a template is being saved or deleted, every tile is locked; the
    // tile of that template says so on its button.
    void setLocked(bool locked, bool inProgress);

    QPushButton *useButton() const { return _use; }
    GlyphButton *editButton() const { return _edit; }
    GlyphButton *menuButton() const { return _menuButton; }
    QMenu *menu() const { return _menu; }

signals:
    void useRequested(const halvo::AvatarPreset &preset);
    void editRequested(const halvo::AvatarPreset &preset);
    void deleteRequested(const halvo::AvatarPreset &preset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _applyTexts();

    AvatarPreset _preset;
    bool _inProgress = false;
    AgentAvatar *_face;
    ThemedLabel *_name;
    QPushButton *_use;
    GlyphButton *_edit = nullptr;
    GlyphButton *_menuButton = nullptr;
    QMenu *_menu = nullptr;
};

// Lays tiles out in columns of equal width, each at most `AvatarTile::maximumWidth`
// wide and 14 pixels apart, wrapping onto further rows. A library of any size
// costs a screenful of tiles: each row of them is made as it comes into view,
// and a usual library shows whole in the page's column. Tiles follow their
// templates by id: a new order moves them, never rebuilds them.
class TileGrid : public LazyRows {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    using MakeTile = std::function<AvatarTile *(const AvatarPreset &preset)>;

    explicit TileGrid(QWidget *parent = nullptr);

    // The tiles made now, first to last.
    QList<AvatarTile *> tiles() const;
    const QList<AvatarPreset> &presets() const { return _presets; }
    // Shows `presets`; a tile not made yet is made by `tile`, a kept one is
    // given its template again where it changed.
    void setPresets(const QList<AvatarPreset> &presets, MakeTile tile);

private:
    QList<AvatarPreset> _presets;
    MakeTile _tile;
};

} // namespace halvo
