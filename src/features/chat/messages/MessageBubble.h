#pragma once
#include "design/Theme.h"
#include "domain/Agent.h"
#include "domain/AvatarDesign.h"
#include "domain/Message.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace halvo {

class AgentAvatar;
class MarkdownMessage;
class MessageChip;
class ResearchReportCard;
class ThemedLabel;
class GlyphButton;

// The four looks of a message.
enum class BubbleState { streaming, finished, waiting, failed };
BubbleState bubbleState(const Message &message);

// The text style of message text at the chat text scale.
TextStyle chatMessageTextStyle(double scale);

// What every bubble of one chat shares: the agent, the page's flags, and what
// the buttons do. Owned by the message list; bubbles read it when built.
struct BubbleContext {
    std::optional<Agent> agent;
    std::optional<AvatarDesign> design;
    bool desktop = true;
    bool darkTheme = false;
    int windowWidth = 1280;
    double textScale = 1.0;
    bool hasServiceAddress = false;
    // The workspace has an address and a token, and the agent is no chat agent.
    bool reportActions = false;
    bool sending = false;
    QSet<QString> openingFiles;
    QSet<QString> openingReports;
    std::function<QString(const QString &)> toolLabel;
    std::function<QString(const QString &)> toolIcon;

    std::function<void(const Message &)> stop;
    std::function<void(const Message &)> retry;
    std::function<void(const Message &)> copy;
    std::function<void(const Message &)> replay;
    std::function<void(const Message &)> report;
    std::function<bool(const Message &)> reportable;
    // Shows the agent's memory (from a context marker).
    std::function<void()> memory;
    std::function<void(const QString &path)> openFile;
    // How many pages of tool and of file chips a message shows, by its id,
    // when more than the first ("+N more" adds one): a bubble built again,
    // after it scrolled out of the list, shows as many.
    QHash<QString, std::pair<int, int>> chipPages;
    std::function<void(const QString &messageId, int toolPages, int filePages)> chipPagesChanged;
    std::function<void(const QUrl &)> appLink;
    std::function<void(const ResearchReport &, bool open)> reportAction;
};

// Whether bubbles built with either context show the same: what they read of
// the agent, its look, the text size and the flags. The actions are not
// compared; the list keeps them.
bool sameBubbles(const BubbleContext &a, const BubbleContext &b);

// The text a finished reply shows: with a research report whose actions are
// available, the report's file paragraph (in the current language) goes.
QString shownReplyText(const Message &message, bool reportActions);

// One message of the conversation as the chat shows it: a reply at the left
// with the agent's avatar, a user message at the right, each with its chips,
// its state's content and button, and the line with the time and actions; or
// the marker of a context change. Laid out by hand for an exact height at
// any width without a layout pass.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    MessageBubble(const Message &message, const BubbleContext &context, QWidget *parent = nullptr);

    const Message &message() const { return _message; }
    BubbleState state() const { return _state; }
    // A new version of the message. Text that only grew while streaming goes
    // into the existing text view; anything else builds the bubble again.
    void setMessage(const Message &message);
    // The shared context changed (flags, agent, text size): build again.
    void refresh();
    void refreshOpening();
    // A send or replay started or ended (the context's `sending`).
    void setSending(bool sending);

    MarkdownMessage *textView() const { return _text; }
    // Where the bubble itself sits, for the prompt offsets.
    QRect frameRect() const { return _frame; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // A long reply's view took in another slice of a text that was whole
    // all along: its list measures it again and may follow it to its end.
    void textGrew();
    // A part changed size after the bubble was shown (a link's text
    // changed): its list measures it again, and nothing else moves.
    void contentResized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Part {
        QWidget *widget;
        int gapAbove;
        bool fill; // takes the bubble's whole inner width
    };
    void build();
    void place();
    void buildContext();
    QWidget *buildTimeRow();
    int arrange(int width, bool apply) const;
    // The files a message names: its own, else its attachments.
    const QStringList &shownFiles() const;
    // The chips of the tools or files from `from` up to `to`, then a "+N
    // more" chip when some are left.
    void addToolChips(qsizetype from, qsizetype to);
    void addFileChips(qsizetype from, qsizetype to);
    // The chip that stands for the `rest` of a list too long to show whole;
    // clicked, it shows the next chips.
    MessageChip *moreChip(qsizetype rest, int glyphSize, bool outlined, const QString &objectName,
                          std::function<void()> showMore);
    // Puts the chips of the next page in place of the "+N more" chip ending
    // `chips`, up to `pages` pages of the `total`.
    void showMore(QList<MessageChip *> &chips, const std::function<void(qsizetype, qsizetype)> &add, qsizetype total,
                  int pages);
    void reportChipPages() const;
    int placeChips(const QList<MessageChip *> &chips, int top, int left, int right, bool alignEnd, bool apply) const;
    int innerWidth(int innerMax) const;

    const BubbleContext &_context;
    Message _message;
    BubbleState _state = BubbleState::finished;
    QList<Part> _parts;
    QList<MessageChip *> _toolChips;
    QList<MessageChip *> _fileChips;
    // How many pages of chips of each kind show; a "+N more" chip adds one.
    int _toolPages = 1;
    int _filePages = 1;
    AgentAvatar *_avatar = nullptr;
    MarkdownMessage *_text = nullptr;
    // The text scale a streaming reply's view was made for.
    double _textScale = 1.0;
    QWidget *_boundary = nullptr;
    mutable QRect _frame;
    // The text's own width for the inner width it was measured at, and
    // whether a part fills the bubble whatever it holds.
    mutable int _naturalFor = -1;
    mutable int _textNatural = 0;
    mutable bool _fills = false;
};

} // namespace halvo
