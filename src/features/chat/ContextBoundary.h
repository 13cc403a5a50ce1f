#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace halvo {

// Whether a flag of a context event is set: only the value true counts.
bool contextFlag(const QJsonObject &event, const QString &key);

// What the marker of a context change says, in the current language.
struct ContextMarkerView {
    QString glyph;       // "bedtime" for a condensed context, else "restart_alt"
    QString title;
    QString note;        // the muted line under the title
    bool memoryButton = false; // "Memory updated · View"
    QString memoryOff;   // the line shown when the memory was not used; may be empty
};
ContextMarkerView contextMarkerView(const QJsonObject &event);

// The nightly memory card's text, by lines: the first line is the title; of
// the later non-blank lines, those starting with "•" are items, the others
// section headings. Lines are kept as written.
struct DreamLine {
    bool item = false;
    QString text;
};
struct DreamView {
    QString title;
    QList<DreamLine> lines;
};
DreamView dreamView(const QString &text);

// The view of a context marker message: a divider with the marker's title and
// note, or, for the mode "dream", the card that lists what the agent's memory
// gained overnight. `onMemory` shows the agent's memory.
class ContextBoundary : public QWidget {
    Q_OBJECT
public:
    ContextBoundary(const QJsonObject &event, std::function<void()> onMemory, const QString &text,
                    QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void _buildMarker(const QJsonObject &event);
    void _buildDream(const QJsonObject &event, const QString &text);

    std::function<void()> _onMemory;
};

} // namespace halvo
