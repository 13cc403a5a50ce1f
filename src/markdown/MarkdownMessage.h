#pragma once
#include "design/Theme.h"
#include "markdown/MarkdownDocument.h"

#include <QTextBrowser>
#include <QTimer>
#include <QCoroTask>

#include <chrono>
#include <functional>

namespace halvo {

// The one view for message text: an agent's reply (Markdown on, app links to
// the chat's handler), the user's own message (Markdown off: the text as typed,
// bare web links live), and a Markdown file's preview (no app-link handler, so
// app links are text). One read-only document per message: selecting and
// copying run across all of its blocks. Links open only on a click, through
// activateLink(), which checks the target again.
class MarkdownMessage : public QTextBrowser {
    Q_OBJECT
public:
    using AppLinkHandler = std::function<void(const QUrl &)>;

    MarkdownMessage(const QString &content, const TextStyle &style, bool markdown = true,
                    AppLinkHandler onAppLink = {}, QWidget *parent = nullptr);

    // While a reply streams its text only grows: the blocks that cannot change
    // any more keep their place in the document, and only the rest is built again.
    void setContent(const QString &content);
    QString content() const { return _builder.content(); }
    // Whether the text is a reply that still streams: a table at its end
    // then stands in the document as pieces drawn like it (cheaper to grow)
    // until a block follows it or streaming ends, when it goes in as the table.
    void setStreaming(bool streaming);
    void setTextStyle(const TextStyle &style);
    const QList<markdown::Block> &blocks() const { return _builder.blocks(); }
    // A long text is built and laid out a slice at a time, between the
    // window's other work: the view shows its text up to where it got, and
    // grows until it is whole.
    bool isComplete() const { return _builder.complete(); }
    markdown::MarkdownDocument &builder() { return _builder; }

    // Opens a link's target: an app link through the handler, a web link in the
    // system browser. Anything else is ignored.
    void activateLink(const QUrl &url);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QString openFailedText();

    // Nothing named in a text is ever fetched.
    QVariant loadResource(int type, const QUrl &name) override;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

signals:
    // A long text built a slice at a time took in another slice: the view
    // is taller now, and whatever holds it measures it again.
    void grew();

private:
    QCoro::Task<void> openInBrowser(QUrl url);
    void paintDecorations(const QRect &area);
    void contentChanged();
    void layOutAt(int width) const;
    QTextCursor startCursor() const;
    QMimeData *copySelection() const;
    QMimeData *copyPieced() const;
    // The link under a point of the view in a piece of a long table.
    QString pieceAnchorAt(QPoint inViewport) const;
    static QDeadlineTimer firstSlice(const QString &content);
    void buildMore();

    markdown::InertTextDocument *_document;
    markdown::MarkdownDocument _builder;
    AppLinkHandler _onAppLink;
    QColor _builtWith;
    mutable int _measuredWidth = -1;
    mutable int _measuredHeight = 0;
    // How long one slice may build, so that the slice with its layout stays
    // near its share of a frame; it learns from each slice.
    std::chrono::nanoseconds _sliceBudget;
    QTimer _moreSlices;
    QString _pressedPieceLink;
    bool _handOverPiece = false;
};

} // namespace halvo
