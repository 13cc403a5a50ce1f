/*
 * Builds the two full-window previews of workspace files and the zoomable picture view they share.
 * WorkspaceFilePreview picks its body from the answer's encoding and path: Markdown, plain text, a
 * base64 picture, or a download offer for the rest. WorkspaceImagePreview starts from raw bytes
 * instead. Both pass pictures through decodePreviewImage, which bounds their size, into
 * ZoomImageView, which stores the zoom relative to the fitted size and recomputes its transform on
 * resize. The overlays create their page in the constructor, and layoutPanel stretches it over the
 * whole overlay.
 */
#include "design/WorkspacePreviews.h"

#include "application/rules/WorkspaceRules.h"
#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/HalvoStyle.h"
#include "design/PageFrame.h"
#include "design/PreviewText.h"
#include "design/ScrollColumn.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "markdown/MarkdownMessage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGestureEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImageReader>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace halvo {

namespace {

// The frame of every preview: the title, the way back and a download button.
PageFrame *previewFrame(Overlay *overlay, const QString &title, const std::function<void()> &download)
{
    PageOptions options;
    options.keys = QStringLiteral("preview");
    options.maximumWidth = 1100;
    options.margins = {20, 12, 20, 20};
    // The raw pointer holds because the page is a child of the overlay and goes with it.
    options.onBack = [overlay] { overlay->finish(); };
    auto *page = new PageFrame(Text(title), std::move(options), overlay);
    auto *save = GlyphButton::make(page, QStringLiteral("download"), QStringLiteral("preview-download"),
                                   {"Download file", "Datei herunterladen"}, 22, 40, GlyphButton::Feel::standard);
    // The callback is copied into the connection, so it lives as long as the overlay does. An
    // empty one makes the click do nothing.
    QObject::connect(save, &QAbstractButton::clicked, overlay, [download] {
        if (download)
            download();
    });
    page->topBar()->addAction(save);
    return page;
}

// stackedParts recognises this label by its object name to keep it at its own height, so the name
// must change in both places or in neither.
ThemedLabel *truncatedNote(QWidget *parent)
{
    auto *note = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), parent);
    note->setObjectName(QStringLiteral("preview-truncated"));
    bindText(note, {"Preview limited to 512 KB. You can download the complete file.",
                    "Vorschau auf 512 KB begrenzt. Die vollständige Datei kannst du herunterladen."});
    return note;
}

// The picture, or the words that say it cannot be shown.
QWidget *pictureView(const QImage &image, QWidget *parent)
{
    // A null image is how decodePreviewImage reports bytes it could not read; a view without a
    // picture would look merely empty.
    if (image.isNull()) {
        auto *missing = new ThemedLabel({}, currentTheme().text.bodyLarge.withColor(ColorRole::onSurfaceVariant), parent);
        missing->setObjectName(QStringLiteral("preview-image-unavailable"));
        missing->setAlignment(Qt::AlignCenter);
        bindText(missing, {"Image preview not available.", "Bildvorschau nicht verfügbar."});
        return missing;
    }
    auto *view = new ZoomImageView(image, parent);
    view->setObjectName(QStringLiteral("workspace-image"));
    bindText(view, {"Picture", "Bild"}, TextSlot::accessibleName);
    return view;
}

// Null parts are skipped, so callers can pass the truncation note without checking whether there
// is one. The other parts get stretch 1 and share the height the note leaves over.
QWidget *stackedParts(QWidget *parent, std::initializer_list<QWidget *> parts, QMargins margins)
{
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(12);
    for (QWidget *part : parts)
        if (part)
            column->addWidget(part, part->objectName() == QLatin1String("preview-truncated") ? 0 : 1);
    return body;
}

} // namespace

QImage decodePreviewImage(const QByteArray &bytes)
{
    QBuffer buffer;
    // The data must be set before the buffer is opened, since QBuffer ignores setData while open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The scaled size has to be set before read, which lets a decoder that supports it avoid
    // producing the full picture. 4000 × 3000 becomes 1600 × 1200. The size is the stored one,
    // before the automatic rotation, but the limit is equal in both directions, so a turned
    // picture keeps within it too. Smaller pictures are not enlarged.
    if (size.isValid() && (size.width() > previewImageLimit || size.height() > previewImageLimit))
        reader.setScaledSize(size.scaled(previewImageLimit, previewImageLimit, Qt::KeepAspectRatio));
    return reader.read();
}

// --- Zoomable picture -----------------------------------------------------------

ZoomImageView::ZoomImageView(const QImage &image, QWidget *parent) : QGraphicsView(parent)
{
    // setScene does not take ownership, so the scene is given the view as its parent. The scene in
    // turn owns the pixmap item that _item points to.
    setScene(new QGraphicsScene(this));
    _item = scene()->addPixmap(QPixmap::fromImage(image));
    _item->setTransformationMode(Qt::SmoothTransformation);
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Keeps the spot under the pointer in place while the scale changes, as far as the scroll
    // range allows.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("background: transparent"));
    // The gesture is grabbed on the viewport because its events are what viewportEvent receives.
    viewport()->grabGesture(Qt::PinchGesture);
}

void ZoomImageView::zoomBy(qreal factor)
{
    // Kept between 1 and maxZoom, so repeated steps cannot run past either end: at 5, a factor of
    // 1.25 gives 6.25 and is held at 6.
    _zoom = qBound(1.0, _zoom * factor, maxZoom);
    _apply();
}

void ZoomImageView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The fitted scale depends on the viewport, so it is worked out anew; the user's zoom factor
    // stays as it was.
    _apply();
}

void ZoomImageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // The two steps undo one another (1.25 × 0.8 = 1), so a notch in and a notch out return to
        // the same zoom. Without Ctrl the event goes to the base class, which scrolls.
        zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

bool ZoomImageView::viewportEvent(QEvent *event)
{
    // A touchpad pinches with native gestures, a touch screen with the pinch
    // gesture grabbed above.
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The native value is the change since the last event, so 0.1 means a factor of 1.1 on
            // top of the current zoom.
            zoomBy(1.0 + gesture->value());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            // scaleFactor is relative to the previous step, which suits zoomBy's multiplication;
            // the total factor would count earlier steps again. Updates that change something
            // else, such as the rotation, are accepted without zooming.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor());
            gestures->accept(pinch);
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

void ZoomImageView::_apply()
{
    const QSizeF picture = _item->boundingRect().size();
    // A null picture has an empty rectangle and would lead to a division by zero below.
    if (picture.isEmpty() || viewport()->width() <= 0)
        return;
    // Fitting the view, never larger than the picture itself to begin with.
    const qreal fit = qMin(1.0, qMin(viewport()->width() / picture.width(), viewport()->height() / picture.height()));
    // Replaces the transform instead of multiplying it, so repeated calls do not add up. A 1600 ×
    // 1200 picture in an 800 × 900 view fits at 0.5; with a zoom of 2 it is drawn at 1.0.
    setTransform(QTransform::fromScale(fit * _zoom, fit * _zoom));
}

// --- Picture preview ------------------------------------------------------------

WorkspaceImagePreview::WorkspaceImagePreview(QWidget *context, const QString &fileName, const QByteArray &bytes,
                                             std::function<void()> download)
    : Overlay(context)
{
    setObjectName(QStringLiteral("workspace-image-preview"));
    _page = previewFrame(this, fileName, download);
    _page->setBody(stackedParts(_page, {pictureView(decodePreviewImage(bytes), _page)}, {20, 8, 20, 20}));
}

QWidget *WorkspaceImagePreview::panel() const
{
    return _page;
}

void WorkspaceImagePreview::layoutPanel()
{
    _page->setGeometry(rect());
}

// --- Content preview ------------------------------------------------------------

WorkspaceFilePreview::WorkspaceFilePreview(QWidget *context, const QJsonObject &answer, std::function<void()> download)
    : Overlay(context)
{
    setObjectName(QStringLiteral("workspace-file-preview"));
    const QJsonValue contentValue = answer.value(u"content");
    const QString content = contentValue.isString() ? contentValue.toString() : QString();
    const QString path = answer.value(u"path").toString();
    // Fields that are missing or of another type read as an empty string or false, so an answer
    // without an encoding ends in the download offer.
    const QString encoding = answer.value(u"encoding").toString();
    const bool truncated = answer.value(u"truncated").toBool();
    // The page comes first because the parts created below, including the one in _textBody, take
    // it as their parent.
    _page = previewFrame(this, workspaceFileName(path), download);

    if (encoding == QLatin1String("utf-8")) {
        auto *copy = GlyphButton::make(_page, QStringLiteral("content_copy"), QStringLiteral("preview-copy"),
                                       {"Copy file content", "Dateiinhalt kopieren"}, 20, 40,
                                       GlyphButton::Feel::standard);
        // Copies the content held in the answer, so with a truncated answer the clipboard gets
        // just the part shown.
        connect(copy, &QAbstractButton::clicked, this, [content] { QGuiApplication::clipboard()->setText(content); });
        _page->topBar()->addAction(copy);
    }

    ThemedLabel *note = truncated ? truncatedNote(_page) : nullptr;
    // Tested before the plain text case, which has the same encoding and would otherwise take
    // Markdown files as well.
    if (encoding == QLatin1String("utf-8") && isMarkdownPath(path)) {
        QVBoxLayout *column = _page->column();
        column->setSpacing(12);
        if (note)
            column->addWidget(note);
        const TextStyle style = currentTheme().text.bodyLarge.withSize(15).withLineHeight(1.55).withColor(
            ColorRole::onSurface);
        auto *markdown = new MarkdownMessage(content, style, true, {}, _page);
        markdown->setObjectName(QStringLiteral("preview-markdown"));
        column->addWidget(markdown);
        // Takes up the spare height, so a short document stays at the top.
        column->addStretch(1);
    } else if (encoding == QLatin1String("utf-8")) {
        _page->setBody(stackedParts(_page, {note, _textBody(content)}, {20, 8, 0, 0}));
    } else if (encoding == QLatin1String("base64")) {
        // Strict decoding: one invalid character fails the whole text and leads to the "not
        // available" label instead of a damaged picture. Characters outside Latin-1 become "?",
        // which is no base64 either.
        const auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        const QImage image = decoded ? decodePreviewImage(*decoded) : QImage();
        _page->setBody(stackedParts(_page, {note, pictureView(image, _page)}, {20, 8, 20, 20}));
    } else {
        auto *offer = new QPushButton(_page);
        offer->setObjectName(QStringLiteral("preview-download-offer"));
        setButtonVariant(offer, ButtonVariant::filled);
        bindText(offer, {"Download", "Herunterladen"});
        bindText(offer, {"Download", "Herunterladen"}, TextSlot::accessibleName);
        connect(offer, &QPushButton::clicked, this, [download] {
            if (download)
                download();
        });
        auto *state = new EmptyState({"No text preview", "Keine Textvorschau"},
                                     {"The file is saved. Download it to open it on this device.",
                                      "Die Datei ist gespeichert. Lade sie herunter, um sie auf diesem Gerät zu öffnen."},
                                     AvatarKind::nova, offer, _page);
        state->setObjectName(QStringLiteral("preview-no-text"));
        _page->setBody(stackedParts(_page, {note, state}, {20, 8, 20, 0}));
    }
}

QWidget *WorkspaceFilePreview::_textBody(const QString &content)
{
    // Remembered in _lines for callers of lines(); the other kinds of preview never come here and
    // leave it null.
    _lines = new PreviewText(content, _page);
    _lines->setObjectName(QStringLiteral("preview-lines"));
    return _lines;
}

QWidget *WorkspaceFilePreview::panel() const
{
    return _page;
}

void WorkspaceFilePreview::layoutPanel()
{
    _page->setGeometry(rect());
}

} // namespace halvo
