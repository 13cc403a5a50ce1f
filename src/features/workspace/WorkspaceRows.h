#pragma once
#include "application/rules/WorkspaceRules.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace halvo {

class GlyphButton;
class IconView;
class ProgressRing;
class ThemedLabel;

// What the browser's rows read and call: which file is being opened and which
// path downloaded (at most one of each), and the actions of a tap and of a
// row's download button.
struct WorkspaceRowState {
    std::optional<QString> opening;
    std::optional<QString> downloading;
    std::function<void(const WorkspaceEntry &entry, const QString &path)> open;
    std::function<void(const QString &path, bool archive)> download;
};

// One entry of a folder: its icon, name and what it is, a download or ZIP
// button, and for a folder a chevron. A tap opens a folder or a file; links
// and unknown kinds only show themselves.
class WorkspaceFileRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int height = 64;
    WorkspaceFileRow(const WorkspaceEntry &entry, const QString &path, std::shared_ptr<WorkspaceRowState> state,
                     QWidget *parent = nullptr);
    // Shows the state's opening and downloading marks again.
    void refresh();
    const QString &path() const { return _path; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkspaceEntry _entry;
    QString _path;
    std::shared_ptr<WorkspaceRowState> _state;
    QStackedLayout *_leading;
    ProgressRing *_ring;
    GlyphButton *_download = nullptr;
};

// One tool call of the log: a terminal icon, the command or tool, the status
// and time; a tap shows the command, the status and the output below.
class WorkspaceExecutionRow : public QWidget {
    Q_OBJECT
public:
    WorkspaceExecutionRow(const WorkspaceExecution &call, int index, QWidget *parent = nullptr);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // About the height of a closed row with a one-line title.
    static int closedHeightGuess();

signals:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _buildDetails();

    WorkspaceExecution _call;
    QAbstractButton *_header;
    IconView *_chevron;
    QWidget *_details = nullptr;
};

} // namespace halvo
