#pragma once
#include <QWidget>

namespace halvo {

class GlyphButton;

// The floating column of jump buttons over the message list: previous and
// next prompt, and, while the list is away from its end, the newest message
// with a dot for news that came meanwhile.
class ChatNavigation : public QWidget {
    Q_OBJECT
public:
    explicit ChatNavigation(QWidget *parent = nullptr);

    void setState(bool hasAbove, bool hasBelow, bool away, bool fresh);
    QSize sizeHint() const override;

signals:
    void previousPrompt();
    void nextPrompt();
    void latest();

private:
    void arrange();

    GlyphButton *_previous;
    GlyphButton *_next;
    GlyphButton *_latest;
    QWidget *_dot;
};

} // namespace halvo
