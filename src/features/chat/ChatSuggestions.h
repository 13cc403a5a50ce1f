#pragma once
#include "application/rules/ChatTools.h"
#include "design/TextBinding.h"
#include "domain/ToolGroup.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace halvo {

// The menu between the approval cards and the composer: the commands that fit
// the draft, or the tool groups offered for the next message. It shows
// nothing when there is nothing to offer.
class ChatSuggestions : public QWidget {
    Q_OBJECT
public:
    explicit ChatSuggestions(QWidget *parent = nullptr);

    void showCommands(const QList<ChatCommand> &commands);
    void showTools(const QList<ToolGroup> &groups);
    void showNothing();
    void setDesktop(bool desktop, int windowWidth);

    static constexpr int rowHeight = 34;
    static constexpr int maxHeight = 153; // four and a half rows

signals:
    void commandChosen(const halvo::ChatCommand &command);
    void toolChosen(const halvo::ToolGroup &group);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _fill(const QString &signature, const std::function<void(QVBoxLayout *)> &rows, Text title);

    QWidget *_box;
    QScrollArea *_scroll;
    QString _signature;
    int _rows = 0;
};

} // namespace halvo
