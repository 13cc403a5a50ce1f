#pragma once
#include "domain/Agent.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QMenu;

namespace halvo {

class AgentAvatar;
class GlyphButton;
class ThemedLabel;

// The chat page's app bar: the agent's avatar, name and status line, and the
// actions (files, the desktop panel buttons, pause, call, the chat menu).
// It only shows; the page decides what each action does.
class ChatHeader : public QWidget {
    Q_OBJECT
public:
    struct View {
        Agent agent;
        bool desktop = false;
        bool guest = false;
        bool working = false;
        std::optional<QString> panel;
        bool compactEnabled = false;
        bool clearEnabled = false;
    };

    explicit ChatHeader(QWidget *parent = nullptr);
    void apply(const View &view);

    static constexpr int desktopHeight = 58;
    static constexpr int narrowHeight = 64;

signals:
    void backClicked();
    void titleClicked();
    void filesClicked();
    void panelClicked(const QString &panel);
    void pauseClicked();
    void callClicked();
    // "profile", "compact" or "clear".
    void menuChosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _openMenu();
    void _applyStatus();

    View _view;
    GlyphButton *_back;
    QWidget *_title;
    QHBoxLayout *_titleLayout;
    AgentAvatar *_avatar = nullptr;
    ThemedLabel *_name;
    QWidget *_statusLine;
    GlyphButton *_files;
    GlyphButton *_panelWorkspace;
    GlyphButton *_panelMemory;
    GlyphButton *_panelSettings;
    GlyphButton *_pause;
    GlyphButton *_call;
    GlyphButton *_menuButton;
    QMenu *_menu = nullptr;
};

} // namespace halvo
