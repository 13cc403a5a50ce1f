#pragma once
#include "design/TextBinding.h"
#include "domain/AvatarDesign.h"

#include <QWidget>

namespace halvo {

class AgentAvatar;

// What a page shows while it has nothing to list: a large glowing robot, a
// title, a short message and, when given, one action below them. Centred, and
// scrolls when the window is too small for it.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    // Title and message are shown as plain text and follow the app language.
    // The state takes over `action`.
    EmptyState(Text title, Text message, AvatarKind kind, QWidget *action = nullptr, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    AvatarKind kind() const { return _kind; }
    QWidget *action() const { return _action; }
    AgentAvatar *avatar() const { return _avatar; }

private:
    QWidget *_titleView;
    QWidget *_messageView;
    AvatarKind _kind;
    QWidget *_action;
    AgentAvatar *_avatar;
};

} // namespace halvo
