/*
 * Gives LazyRows the device notes as a count, a height function and a row maker, then fits the box
 * to them up to a fixed height. Heights are measured on a label that is never shown and cached by
 * text and width, with the last note's answer kept in front of that cache. A change of language or
 * font clears both caches before the rows are set again, as the old heights no longer hold.
 */
#include "features/tasks/DeviceNotesList.h"

#include "design/RowHeights.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QEvent>

namespace halvo {

namespace {

constexpr int noteGap = 4;
// Past this height the notes scroll in their box.
constexpr int notesMaxHeight = 160;

TextStyle noteStyle()
{
    return currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant);
}

} // namespace

DeviceNotesList::DeviceNotesList(QWidget *parent)
    : LazyRows(parent), _probe(std::make_unique<ThemedLabel>(QString(), noteStyle()))
{
    setObjectName(QStringLiteral("device-notes"));
    bindText(this, Text("Device requests", "Geräteanfragen"), TextSlot::accessibleName);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(noteGap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Another language: other texts, other heights.
    onLanguageChange(this, [this] {
        _heights.clear();
        _last.reset();
        if (!_notes.isEmpty())
            _show(From::kept);
    });
}

// Defined here because the unique_ptr needs the complete ThemedLabel to delete the probe, and the
// header only declares that class.
DeviceNotesList::~DeviceNotesList() = default;

void DeviceNotesList::setNotes(const QList<DeviceNote> &notes)
{
    _notes = notes;
    _show(From::top);
}

void DeviceNotesList::_show(From from)
{
    setRows(
        int(_notes.size()),
        [this](int row, int width) {
            // A service may send the same request many times over: the note
            // asked for last is answered without forming its text again.
            const DeviceNote &note = _notes.at(row);
            if (_last && _last->note == note && _last->width == width)
                return _last->height;
            _last = LastHeight{note, width, _noteHeight(note.text(), width)};
            return _last->height;
        },
        [this](int row, QWidget *parent) -> QWidget * {
            if (row < 0 || row >= _notes.size())
                return nullptr;
            // The bound text keeps its own copy of the note, so it does not depend on _notes,
            // which the next setNotes() replaces.
            const DeviceNote note = _notes.at(row);
            auto *line = new ThemedLabel({}, noteStyle(), parent);
            line->setObjectName(QStringLiteral("device-note-%1").arg(row));
            bindText(line, Text([note] { return note.text(); }));
            return line;
        },
        from);
    fitToRows(this, notesMaxHeight);
}

QSize DeviceNotesList::sizeHint() const
{
    // The vertical policy is Fixed, so the layout takes this height as it stands; the width of 0
    // asks for nothing.
    return {0, minimumHeight()};
}

QSize DeviceNotesList::minimumSizeHint() const
{
    return {0, 0};
}

void DeviceNotesList::changeEvent(QEvent *event)
{
    LazyRows::changeEvent(event);
    // Another font: other heights.
    if (event->type() == QEvent::FontChange) {
        _heights.clear();
        _last.reset();
        if (!_notes.isEmpty())
            _show(From::kept);
    }
}

int DeviceNotesList::_noteHeight(const QString &text, int width) const
{
    const QPair<QString, int> key(text, width);
    if (const auto it = _heights.constFind(key); it != _heights.cend())
        return *it;
    _probe->setText(text);
    // At least 1 pixel whatever the probe answers, so no row ends up without height.
    const int height = qMax(1, _probe->heightForWidth(width));
    _heights.insert(key, height);
    return height;
}

} // namespace halvo
