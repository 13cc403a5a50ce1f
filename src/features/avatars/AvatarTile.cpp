/*
 * Shows a template as a card with its face, name and actions, and arranges such cards in a grid. A
 * tile changes nothing itself: its buttons emit signals carrying the template, and the owner
 * answers with setLocked or, through TileGrid::setPresets, with new content. The grid gets its
 * tiles from a factory passed in by the owner and matches them by template id, so a tile keeps its
 * id for life.
 */
#include "features/avatars/AvatarTile.h"

#include "design/AgentAvatar.h"
#include "design/CardPainter.h"
#include "design/HalvoStyle.h"
#include "design/RowHeights.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/GlyphButton.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {
constexpr double faceSize = 112;
} // namespace

AvatarTile::AvatarTile(const AvatarPreset &preset, QWidget *parent) : QWidget(parent), _preset(preset)
{
    setObjectName(QStringLiteral("avatar-tile-") + preset.id);
    setFixedHeight(tileHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 8);
    column->setSpacing(0);
    _face = new AgentAvatar(preset.design.base, faceSize, std::nullopt, true, preset.design, false, this);
    column->addWidget(_face, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    _name = new ThemedLabel(preset.name, currentTheme().text.titleMedium.withWeight(600), this);
    _name->setObjectName(QStringLiteral("avatar-tile-name"));
    _name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _name->setMaximumLines(2);
    column->addWidget(_name, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    _use = new QPushButton(this);
    _use->setObjectName(QStringLiteral("use-avatar-") + preset.id);
    setButtonVariant(_use, ButtonVariant::text);
    // Reads _preset at the time of the click, so the signal carries the template as last set by
    // setPreset.
    connect(_use, &QPushButton::clicked, this, [this] { emit useRequested(_preset); });
    actions->addWidget(_use, 1);
    // Only one of _edit and _menuButton is made. setLocked and _applyTexts therefore test the
    // pointers before using them.
    if (preset.builtIn()) {
        _edit = new GlyphButton(QStringLiteral("edit"), ColorRole::onSurfaceVariant, this);
        _edit->setObjectName(QStringLiteral("edit-avatar-") + preset.id);
        connect(_edit, &GlyphButton::clicked, this, [this] { emit editRequested(_preset); });
        actions->addWidget(_edit);
    } else {
        _menuButton = new GlyphButton(QStringLiteral("more_vert"), ColorRole::onSurfaceVariant, this);
        _menuButton->setObjectName(QStringLiteral("avatar-menu-") + preset.id);
        _menu = new QMenu(this);
        _menu->setObjectName(QStringLiteral("avatar-menu"));
        // Both entries start without text. _applyTexts fills them in by position, edit first and
        // delete second, so a change of order here must be made there too.
        QAction *edit = _menu->addAction(QString());
        edit->setObjectName(QStringLiteral("edit"));
        QAction *remove = _menu->addAction(QString());
        remove->setObjectName(QStringLiteral("delete"));
        connect(edit, &QAction::triggered, this, [this] { emit editRequested(_preset); });
        connect(remove, &QAction::triggered, this, [this] { emit deleteRequested(_preset); });
        // A popup, not exec(): no nested event loop.
        connect(_menuButton, &GlyphButton::clicked, this,
                [this] { _menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height()))); });
        actions->addWidget(_menuButton);
    }
    column->addLayout(actions);
    onLanguageChange(this, [this] { _applyTexts(); });
}

// Expects a template with the same id and kind: the object names and the choice between edit
// button and menu were fixed in the constructor.
void AvatarTile::setPreset(const AvatarPreset &preset)
{
    _preset = preset;
    _face->setDesign(preset.design);
    _name->setText(preset.name);
    _applyTexts();
}

// The two flags are separate: locked disables the buttons, while inProgress only changes the label
// of the use button.
void AvatarTile::setLocked(bool locked, bool inProgress)
{
    _inProgress = inProgress;
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{_use, _edit, _menuButton})
        if (button)
            button->setEnabled(!locked);
    _applyTexts();
}

void AvatarTile::_applyTexts()
{
    _use->setText(_inProgress ? tx("Saving …", "Speichert …") : tx("Use", "Verwenden"));
    // All tiles carry the same label, so the template's name is added to tell them apart for a
    // screen reader.
    _use->setAccessibleName(_use->text() + QStringLiteral(": ") + _preset.name);
    // These two are German in every language.
    if (_edit) {
        _edit->setToolTip(_preset.name + QStringLiteral(" gestalten"));
        _edit->setAccessibleName(_edit->toolTip());
    }
    if (_menuButton) {
        _menuButton->setToolTip(_preset.name + QStringLiteral(" verwalten"));
        _menuButton->setAccessibleName(_menuButton->toolTip());
        const QList<QAction *> items = _menu->actions();
        items[0]->setText(tx("Edit", "Bearbeiten"));
        items[1]->setText(tx("Delete template", "Vorlage löschen"));
    }
}

void AvatarTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    // Colours are looked up on each paint, so a repaint is enough for the card to follow the
    // theme.
    look.fill = themeColor(ColorRole::surfaceContainerLow);
    look.outline = themeColor(ColorRole::outlineVariant);
    look.radius = 16;
    paintCard(painter, QRectF(rect()), look);
}

namespace {

// How tall the tiles grow in the page's column before they scroll by
// themselves: six rows of them.
constexpr int tileGridCap = 6 * AvatarTile::tileHeight + 5 * TileGrid::spacing;

// A division rounded up, with one spacing added to the width because the last column has none
// after it. Were the maximum 200 and the spacing 10, a width of 410 would give 629 / 210 = 2
// columns of exactly 200, and 411 would give 630 / 210 = 3 narrower ones.
int tileColumns(int width)
{
    // As many columns as fit when none is wider than a tile's maximum.
    return qMax(1, (width + TileGrid::spacing + AvatarTile::maximumWidth + TileGrid::spacing - 1)
                       / (AvatarTile::maximumWidth + TileGrid::spacing));
}

} // namespace

TileGrid::TileGrid(QWidget *parent) : LazyRows(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(spacing);
    // value() yields a default template for a cell out of range, where at() would assert.
    setKeys([this](int cell) { return _presets.value(cell).id; });
}

// Cells without a widget are skipped, so the list can be shorter than the templates and its
// positions are not cell numbers.
QList<AvatarTile *> TileGrid::tiles() const
{
    QList<AvatarTile *> made;
    for (int cell = 0; cell < cellCount(); ++cell)
        if (auto *tile = static_cast<AvatarTile *>(cellWidget(cell)))
            made << tile;
    return made;
}

void TileGrid::setPresets(const QList<AvatarPreset> &presets, MakeTile tile)
{
    // Stored before setCells, because the key function and the factory below read the members and
    // must see the new list.
    _presets = presets;
    _tile = std::move(tile);
    setCells(int(_presets.size()), AvatarTile::tileHeight, tileColumns, spacing,
             [this](int cell, QWidget *parent) -> QWidget * {
                 // The factory stays with the grid and reads the list when called, so it checks
                 // the cell against the list of that moment.
                 if (cell < 0 || cell >= _presets.size() || !_tile)
                     return nullptr;
                 AvatarTile *made = _tile(_presets.at(cell));
                 made->setParent(parent);
                 return made;
             },
             From::kept);
    fitToRows(this, tileGridCap);
    // A kept tile shows its template as it is now.
    for (int cell = 0; cell < cellCount(); ++cell) {
        auto *kept = static_cast<AvatarTile *>(cellWidget(cell));
        const AvatarPreset &preset = _presets.at(cell);
        // Only a changed name or design is passed on; other tiles are left untouched. Cells
        // without a widget need nothing, as the factory makes theirs from the new list.
        if (kept && (kept->preset().name != preset.name || !(kept->preset().design == preset.design)))
            kept->setPreset(preset);
    }
}

} // namespace halvo
