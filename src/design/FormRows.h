#pragma once
#include "design/TextBinding.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace halvo {

class CompactRow;
class IconView;
class Switch;
class ThemedLabel;

// The parts of settings-like pages (profile, settings, an agent's settings,
// the account): a page is a list of groups of rows, not a hand layout. Every
// row takes its view key and binds its title, so it follows the app language
// and has an accessible name.

// How a group draws its rows: on the page (dividers only) or on a card with
// an outline and rounded corners.
enum class GroupLook { plain, card };

// A titled group of rows: a small semi-bold title in the muted colour (more
// space above it than below), then the rows with dividers between them.
class FormGroup : public QWidget {
    Q_OBJECT
public:
    // Without a title, only the rows.
    FormGroup(std::optional<Text> title, const QList<QWidget *> &rows, GroupLook look = GroupLook::plain,
              QWidget *parent = nullptr);

    ThemedLabel *titleLabel() const { return _title; }
    QList<QWidget *> rows() const { return _rows; }

private:
    ThemedLabel *_title = nullptr;
    QList<QWidget *> _rows;
};

// A row that leads on: an icon, the title, the value at the end (muted, never
// wider than 45 % of the window) and a chevron. CompactRow::setValue follows
// the workspace.
CompactRow *makeValueRow(const QString &key, const QString &icon, Text title, std::optional<QString> value,
                         std::function<void()> onTap);
// A row that acts at once, without a chevron (sign out, reset).
CompactRow *makeActionRow(const QString &key, const QString &icon, Text title, std::function<void()> onTap);
// A destructive row: icon and title in the error colour, no chevron.
CompactRow *makeDangerRow(const QString &key, const QString &icon, Text title, std::function<void()> onTap);

// A row with a switch at its end: an icon, the title and the switch. A click
// anywhere on the row flips the switch and emits toggled; setOn() shows the
// stored state without emitting.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString &key, const QString &icon, Text title, bool on, QWidget *parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    Switch *switchControl() const { return _switch; }
    ThemedLabel *titleLabel() const { return _title; }

signals:
    void toggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Switch *_switch;
    ThemedLabel *_title;
};

// One choice of several: an optional icon in the primary colour, the label,
// and at the end a filled check circle in the primary colour when chosen or
// an empty circle otherwise. A tap runs the row's action (the page then marks
// the stored choice with setChosen).
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int markSize = 22;

    // `labelStyle` draws the label (the common one when none; a preview of a
    // text size passes its own).
    ChoiceRow(const QString &key, const QString &icon, Text label, bool chosen, std::function<void()> onTap,
              std::optional<TextStyle> labelStyle = std::nullopt, QWidget *parent = nullptr);

    bool isChosen() const { return isChecked(); }
    void setChosen(bool chosen);
    ThemedLabel *label() const { return _label; }
    IconView *mark() const { return _mark; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    // A tap does not choose by itself: the page marks what was stored.
    void nextCheckState() override {}

private:
    ThemedLabel *_label;
    IconView *_mark;
};

} // namespace halvo
