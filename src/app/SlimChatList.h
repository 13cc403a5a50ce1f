#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPropertyAnimation;

namespace halvo {

// The slim chat rail of the desktop chats branch: a narrow column at the left
// edge that widens over the page when the pointer rests on it, with the chat
// or agent page beside it.
class SlimChatList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int railWidth READ railWidth WRITE setRailWidth)
public:
    static constexpr int narrowWidth = 76;
    static constexpr int wideWidth = 360;
    // Below this the full list would be cut too much: the compact column shows.
    static constexpr int fullListWidth = 240;
    static constexpr std::chrono::milliseconds defaultHoverDelay{120};

    // Builds the chat list for the rail: the compact column of avatars, or the
    // full list (embedded, with the open chat marked). A list with a
    // "selectedId" property is told of another open chat through it and kept;
    // any other is built again.
    using ListBuilder = std::function<QWidget *(bool compactRail, const std::optional<QString> &selectedId)>;

    // Shows `content` (the branch's pages) beside the rail; it stays the
    // caller's. Without a list builder the rail stays empty.
    SlimChatList(QWidget *content, std::optional<QString> selectedId, ListBuilder listBuilder,
                 QWidget *parent = nullptr);
    ~SlimChatList() override;

    void setSelectedId(const std::optional<QString> &selectedId);
    std::optional<QString> selectedId() const { return _selectedId; }
    // Hands the content back (before the rail goes away).
    QWidget *takeContent();

    bool isExpanded() const { return _expanded; }
    // The pointer or focus is in the rail and the widening waits for its delay.
    bool isWidenPending() const { return _hoverTimer.isActive(); }
    QWidget *rail() const;
    // The shadow on the page while the rail is widened.
    QWidget *railShadow() const;
    QWidget *railList() const { return _list; }
    bool isCompactList() const { return _listCompact; }
    int railWidth() const;
    void setRailWidth(int width);
    // How long the pointer rests before the rail widens.
    void setHoverDelay(std::chrono::milliseconds delay) { _hoverTimer.setInterval(delay); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Rail;
    class Shadow;
    void _placeShadow();
    void _want(bool expanded);
    void _animateTo(int width);
    void _layoutChildren();
    void _updateList();

    QPointer<QWidget> _content;
    ListBuilder _listBuilder;
    QWidget *_divider;
    Rail *_rail;
    Shadow *_shadow;
    QPointer<QWidget> _list; // the one shown: compact or full
    QPointer<QWidget> _compactList;
    QPointer<QWidget> _fullList;
    bool _listCompact = true;
    std::optional<QString> _selectedId;
    bool _expanded = false;
    QTimer _hoverTimer;
    QMetaObject::Connection _focusWatch;
    QPropertyAnimation *_animation;
};

} // namespace halvo
