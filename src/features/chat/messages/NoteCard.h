#pragma once
#include "features/chat/messages/ChatMessageList.h"

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace halvo {

class ThemedLabel;
struct TextStyle;

// The text of a note card: the title (in bold) and the text of its views.
TextStyle noteTextStyle();

// The card of one note: its title in bold, its views under it, and Hide at
// the top right. At most 620 pixels wide, as wide as it can be below that.
class NoteCard : public QWidget {
    Q_OBJECT
public:
    NoteCard(std::shared_ptr<const ChatNote> note, std::function<void()> onHide, QWidget *parent = nullptr);
    const std::shared_ptr<const ChatNote> &note() const { return _note; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    std::shared_ptr<const ChatNote> _note;
    ThemedLabel *_title;
    QWidget *_body = nullptr;
    QWidget *_hide;
};

} // namespace halvo
