#pragma once
#include "design/Overlay.h"

#include <QByteArray>
#include <QGraphicsView>
#include <QImage>
#include <QJsonObject>

#include <functional>

class QGraphicsPixmapItem;

namespace halvo {

class PageFrame;
class PreviewText;

// The largest picture a preview decodes, in each direction.
inline constexpr int previewImageLimit = 1600;

// The picture in `bytes`, decoded to at most 1600 × 1600 pixels (keeping its
// proportions); a null image when the bytes are no picture we can read.
QImage decodePreviewImage(const QByteArray &bytes);

// A picture the user pans by dragging and zooms with the wheel (Ctrl held) or a
// pinch, from fitting the view up to six times that.
class ZoomImageView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr qreal maxZoom = 6.0;
    explicit ZoomImageView(const QImage &image, QWidget *parent = nullptr);
    // 1 while the picture fits the view.
    qreal zoom() const { return _zoom; }
    void zoomBy(qreal factor);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void _apply();

    QGraphicsPixmapItem *_item;
    qreal _zoom = 1.0;
};

// The full-window preview of a picture of the workspace: the file name as
// title, a download button, and the picture (or, when it cannot be decoded,
// "Image preview not available.").
class WorkspaceImagePreview : public Overlay {
    Q_OBJECT
public:
    WorkspaceImagePreview(QWidget *context, const QString &fileName, const QByteArray &bytes,
                          std::function<void()> download);
    void open() { present(); }

protected:
    QWidget *panel() const override;
    void layoutPanel() override;

private:
    PageFrame *_page;
};

// The full-window preview built from the service's content answer: Markdown,
// the text line by line, a picture sent as base64, or only the offer to
// download what cannot be previewed.
class WorkspaceFilePreview : public Overlay {
    Q_OBJECT
public:
    WorkspaceFilePreview(QWidget *context, const QJsonObject &answer, std::function<void()> download);
    void open() { present(); }
    // The text preview (null for the other kinds).
    PreviewText *lines() const { return _lines; }

protected:
    QWidget *panel() const override;
    void layoutPanel() override;

private:
    QWidget *_textBody(const QString &content);
    PageFrame *_page;
    PreviewText *_lines = nullptr;
};

} // namespace halvo
