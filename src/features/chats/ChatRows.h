#pragma once
#include "data/Clock.h"
#include "domain/Agent.h"

#include <QAbstractButton>
#include <QWidget>

namespace halvo {

class AgentAvatar;
class RingedDot;
class ThemedLabel;

// What a row shows of one agent; the list works it out, the row only shows it.
struct ChatRowContent {
    QString name;
    QString time;
    QString preview;
    int unread = 0;
    bool working = false;
};

// One agent of the full chat list: the avatar, the name with the time of the
// last message, and a preview line with the unread count. Taps are the swipe
// wrapper's; the row only draws. A resting agent's avatar is painted by the
// row itself, which keeps a row cheap to make while a long list scrolls; a
// busy agent's robot blinks in an avatar of its own.
class ChatRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 78;

    ChatRow(const Agent &agent, Clock &clock, QWidget *parent = nullptr);

    // The avatar follows the agent's kind, design and status.
    void setAgent(const Agent &agent);
    void setContent(const ChatRowContent &content);
    void setSelected(bool selected);
    // A thin line above the row, between it and the one before.
    void setDividerAbove(bool divider);

    QString name() const;
    QString time() const;
    QString preview() const;
    int unread() const { return _content.unread; }
    bool isSelected() const { return _selected; }
    bool hasDividerAbove() const { return _divider; }
    // The moving avatar of a busy agent; null while the row paints a still one.
    AgentAvatar *avatar() const { return _avatar; }
    // Where the avatar stands in the row.
    QRect avatarRect() const;

    QSize sizeHint() const override { return {320, rowHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Pill;
    void _syncAvatar();

    Clock &_clock;
    AvatarKind _kind = AvatarKind::emma;
    std::optional<AvatarDesign> _design;
    bool _active = false;
    AgentAvatar *_avatar = nullptr;
    ThemedLabel *_name;
    ThemedLabel *_time;
    ThemedLabel *_preview;
    Pill *_pill;
    ChatRowContent _content;
    bool _selected = false;
    bool _divider = false;
};

// One agent of the compact rail: its avatar in a badge, with a dot for
// unread messages; the agent's name as tool tip. As in the full list, only a
// busy agent's avatar is a widget of its own.
class CompactChatEntry : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int entryHeight = 60;

    CompactChatEntry(const Agent &agent, Clock &clock, QWidget *parent = nullptr);

    void setAgent(const Agent &agent, bool working);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    bool hasUnreadDot() const { return _unread; }
    // The moving avatar of a busy agent; null while the entry paints a still one.
    AgentAvatar *avatar() const { return _avatar; }
    QRect avatarRect() const;

    QSize sizeHint() const override { return {76, entryHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    Clock &_clock;
    AvatarKind _kind = AvatarKind::emma;
    std::optional<AvatarDesign> _design;
    bool _active = false;
    AgentAvatar *_avatar = nullptr;
    RingedDot *_dot;
    bool _selected = false;
    bool _unread = false;
};

} // namespace halvo
