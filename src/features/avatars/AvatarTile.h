#pragma once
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
// wide and 14 pixels apart, wrapping onto further rows. Keeps its tiles in the
// order given; a new order moves them, never rebuilds them.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;

    explicit TileGrid(QWidget *parent = nullptr);

    QList<AvatarTile *> tiles() const { return _tiles; }
    void setTiles(const QList<AvatarTile *> &tiles);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {AvatarTile::maximumWidth / 2, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _columns(int width) const;
    void _place();

    QList<AvatarTile *> _tiles;
};

} // namespace halvo
