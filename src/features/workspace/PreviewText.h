#pragma once
#include "design/LazyRows.h"

#include <QFont>
#include <QString>

#include <compare>
#include <vector>

namespace halvo {

// The text preview: a file's text one row per line, rows made only while they
// are in view, each line shown cut at 12,000 characters. The user selects
// across lines by dragging (Shift extends, Ctrl+A takes all) and copies with
// Ctrl+C or the context menu; what is copied is the file's own text, also
// where a selected line was cut for display.
class PreviewText : public LazyRows {
    Q_OBJECT
public:
    // A place between two characters: a line, and a column of the line as shown.
    struct Place {
        int line = 0;
        qsizetype column = 0;
        friend auto operator<=>(const Place &, const Place &) = default;
    };

    explicit PreviewText(const QString &content, QWidget *parent = nullptr);

    int lineCount() const { return int(_starts.size()); }
    // The line as shown (cut when it is too long).
    QString shownLine(int line) const;
    const QFont &lineFont() const { return _font; }
    // Every line's height: 13 pixels of text with a line height of 1.5.
    static constexpr int lineHeight = 20;
    // The inner space left of every line.
    static constexpr int indent = 0;

    void select(Place anchor, Place caret);
    void selectAll();
    bool hasSelection() const { return _anchor != _caret; }
    // The selected part of the file's text, exactly as the file holds it.
    QString selectedText() const;
    // The selected columns of the shown line; empty when none is.
    std::pair<qsizetype, qsizetype> selectedColumns(int line) const;
    void copy() const;

signals:
    void selectionChanged();

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringView _line(int line) const;
    // Where a place is in the file's text.
    qsizetype _offset(Place place) const;
    Place _placeAt(QPoint viewportPoint) const;
    void _dragTo(QPoint viewportPoint);
    void _showMenu(QPoint globalPoint);

    QString _content;
    // Where each line begins in the content.
    std::vector<qsizetype> _starts;
    QFont _font;
    Place _anchor;
    Place _caret;
    bool _dragging = false;
};

} // namespace halvo
