#pragma once
#include "domain/AvatarDesign.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace halvo {

class AgentAvatar;
class ThemedLabel;

// The top of the message list: the context status line, the empty-chat line
// and "Older messages", each shown only when it applies.
class ChatListHeader : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString contextStatus; // empty: no line
        QString emptyLine;     // empty: no line
        bool older = false;
        bool operator==(const Content &) const = default;
    };
    explicit ChatListHeader(QWidget *parent = nullptr);
    void setContent(const Content &content);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void olderRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    ThemedLabel *_context;
    ThemedLabel *_empty;
    QPushButton *_older;
};

// Under a short chat: the agent's robot, large.
class ChatListFooter : public QWidget {
    Q_OBJECT
public:
    ChatListFooter(AvatarKind kind, std::optional<AvatarDesign> design, bool working, QWidget *parent = nullptr);
    void setWorking(bool working);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AgentAvatar *_avatar;
};

} // namespace halvo
