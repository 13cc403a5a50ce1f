/*
 * Shows a PDF document in a full-window page and lets the user zoom it around a fixed point. The
 * document's status and page count choose between the pages and an empty state, and page
 * navigation keeps the counter in the app bar current. A progress ring lies over the pages until
 * the renderer delivers one, and returns when the zoom factor changes. Zoom input is caught by an
 * event filter on the view's viewport, which turns wheel and pinch events into zoomBy() calls.
 */
#include "design/ResearchReportViewer.h"

#include "design/EmptyState.h"
#include "design/PageFrame.h"
#include "design/ProgressRing.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPinchGesture>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace halvo {

namespace {

// The pages' backdrop follows the theme: the view paints it with the
// palette's dark role.
class ReportPdfView : public QPdfView {
public:
    explicit ReportPdfView(QWidget *parent) : QPdfView(parent) { applyBackdrop(); }

protected:
    void changeEvent(QEvent *event) override
    {
        QPdfView::changeEvent(event);
        // A style or palette change may bring a new theme colour, so the backdrop is looked up
        // again.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
            applyBackdrop();
    }

private:
    void applyBackdrop()
    {
        const QColor backdrop = themeColor(ColorRole::surfaceContainerLow);
        // setPalette() itself sends a PaletteChange, which leads back here; stopping when the
        // colour already matches ends that loop.
        if (palette().color(QPalette::Dark) == backdrop)
            return;
        QPalette colors = palette();
        colors.setColor(QPalette::Dark, backdrop);
        setPalette(colors);
    }
};

// Logical pixels per PDF point, as the view lays pages out.
qreal pixelsPerPoint()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A PDF point is 1/72 inch, so 96 dots per inch give 1.33 pixels per point; that value also
    // serves when there is no screen.
    return screen ? screen->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
}

} // namespace

PdfZoomController::PdfZoomController(QPdfView *view) : QObject(view), _view(view), _viewport(view->viewport())
{
    // Pinches on a touch screen reach the viewport as gestures only if it accepts touch events and
    // has grabbed the gesture. The filter sits on the viewport because a scroll area gets its
    // pointer events there.
    view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    view->viewport()->grabGesture(Qt::PinchGesture);
    view->viewport()->installEventFilter(this);
}

qreal PdfZoomController::zoom() const
{
    if (_view->zoomMode() == QPdfView::ZoomMode::Custom)
        return _view->zoomFactor();
    // While the view fits the width, zoomFactor() does not tell the scale on screen, so it is
    // worked out from the page. Without a document or pages the answer is 1.0.
    const QPdfDocument *document = _view->document();
    if (!document || document->pageCount() < 1)
        return 1.0;
    // Fitting the width scales the page in view to the viewport's width.
    const int page = qBound(0, _view->pageNavigator()->currentPage(), document->pageCount() - 1);
    // A page 600 points wide takes 800 pixels at 96 dots per inch. In a viewport of 1232 with
    // margins of 16 on both sides, 1200 pixels remain and the zoom is 1.5.
    const qreal points = document->pagePointSize(page).width() * pixelsPerPoint();
    const QMargins margins = _view->documentMargins();
    const qreal width = _view->viewport()->width() - margins.left() - margins.right();
    return points > 0 && width > 0 ? width / points : 1.0;
}

void PdfZoomController::zoomBy(qreal factor, QPointF anchor)
{
    const qreal before = zoom();
    // The ratio below comes from the clamped zoom, so the anchor also holds when a step is cut
    // short at a limit. A step that changes nothing returns early and leaves the zoom mode as it
    // was.
    const qreal after = qBound(minZoom, before * factor, maxZoom);
    if (qFuzzyCompare(before, after))
        return;
    const qreal ratio = after / before;
    QScrollBar *vertical = _view->verticalScrollBar();
    QScrollBar *horizontal = _view->horizontalScrollBar();
    // The point under the anchor must be read before the zoom changes. With a scroll value of 300
    // and an anchor at 100 it lies at 400; a ratio of 1.2 moves it to 480, so the bar goes to 380
    // and the point stays put.
    const QPointF content(horizontal->value() + anchor.x(), vertical->value() + anchor.y());
    // Switches to a custom zoom first, because a view that fits the width ignores the factor. The
    // scroll bars follow last, since their new values may lie beyond the range of the old zoom.
    _view->setZoomMode(QPdfView::ZoomMode::Custom);
    _view->setZoomFactor(after);
    horizontal->setValue(qRound(content.x() * ratio - anchor.x()));
    vertical->setValue(qRound(content.y() * ratio - anchor.y()));
}

bool PdfZoomController::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by address only: the view may be half gone when its viewport
    // reports its own end.
    if (watched != _viewport)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Without Ctrl the event goes on to the view and scrolls as usual. With it, a turn of 120
        // gives a factor of 1.2 and a turn of -120 gives 1 / 1.2, so one notch back undoes one
        // notch forward.
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // One notch (120) zooms by a fifth.
        zoomBy(std::pow(1.2, wheel->angleDelta().y() / 120.0), wheel->position());
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return false;
        // The gesture's value is the change since the last event: 0.05 enlarges by a factor of
        // 1.05.
        zoomBy(1.0 + gesture->value(), gesture->position());
        return true;
    }
    case QEvent::Gesture: {
        auto *gestures = static_cast<QGestureEvent *>(event);
        auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture));
        if (!pinch)
            return false;
        // scaleFactor() is the step since the previous event, not the total, so steps can be
        // multiplied one after another. The centre comes in screen coordinates and has to be
        // mapped to the viewport.
        if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
            zoomBy(pinch->scaleFactor(), _view->viewport()->mapFromGlobal(pinch->centerPoint()));
        gestures->accept(pinch);
        return true;
    }
    default:
        return false;
    }
}

ResearchReportViewer::ResearchReportViewer(QWidget *context, const QString &title, QPdfDocument *document)
    : Overlay(context), _document(document)
{
    setObjectName(QStringLiteral("report-viewer"));
    PageOptions options;
    options.keys = QStringLiteral("report-viewer");
    options.onBack = [this] { finish(); };
    auto *frame = new PageFrame(Text(title), std::move(options), this);
    _page = frame;
    _counter = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant));
    _counter->setObjectName(QStringLiteral("report-viewer-page"));
    _counter->setSingleLine(true);
    frame->topBar()->setSubtitle(_counter);

    auto *body = new QWidget(_page);
    _body = new QStackedLayout(body);
    _pages = new QWidget(body);
    auto *pagesLayout = new QStackedLayout(_pages);
    // StackAll keeps both layers visible and the current one on top, so the ring's holder can lie
    // over the pages.
    pagesLayout->setStackingMode(QStackedLayout::StackAll);
    _view = new ReportPdfView(_pages);
    _view->setObjectName(QStringLiteral("report-viewer-pdf"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    _view->setPageSpacing(12);
    _view->setDocumentMargins(QMargins(16, 16, 16, 16));
    bindText(_view, Text([title] { return title; }), TextSlot::accessibleName);
    // The ring turns over the pages while one is still being drawn.
    auto *ringHolder = new QWidget(_pages);
    // Lets mouse and wheel input through to the pages below the holder.
    ringHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *ringCentre = new QVBoxLayout(ringHolder);
    _rendering = new ProgressRing(28, ColorRole::primary, ringHolder);
    _rendering->setObjectName(QStringLiteral("report-viewer-rendering"));
    ringCentre->addWidget(_rendering, 0, Qt::AlignCenter);
    pagesLayout->addWidget(ringHolder);
    pagesLayout->addWidget(_view);
    pagesLayout->setCurrentWidget(ringHolder);
    _body->addWidget(_pages);
    _failure = new EmptyState(Text("PDF could not be displayed", "PDF konnte nicht angezeigt werden"),
                              Text("Go back and open the report again.", "Gehe zurück und öffne den Bericht erneut."),
                              AvatarKind::nova, nullptr, body);
    _failure->setObjectName(QStringLiteral("report-viewer-failure"));
    _body->addWidget(_failure);
    frame->setBody(body);

    _zoom = new PdfZoomController(_view);
    // The ring is hidden by the renderer's signal; if no renderer is found it is hidden at once,
    // as nothing else would do it.
    if (auto *renderer = _view->findChild<QPdfPageRenderer *>())
        connect(renderer, &QPdfPageRenderer::pageRendered, _rendering, &QWidget::hide);
    else
        _rendering->hide();
    connect(_view, &QPdfView::zoomFactorChanged, _rendering, &QWidget::show);
    connect(_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &ResearchReportViewer::_showCounter);
    connect(_document, &QPdfDocument::statusChanged, this, &ResearchReportViewer::_showState);
    connect(_document, &QPdfDocument::pageCountChanged, this, &ResearchReportViewer::_showState);
    _view->setDocument(_document);
    onLanguageChange(_counter, [this] { _showCounter(); });
    // A document that was loaded earlier may send no further signals, so the first state is set by
    // hand.
    _showState();
}

ResearchReportViewer::~ResearchReportViewer()
{
    // The document outlives the viewer; the view must not follow it further.
    _view->setDocument(nullptr);
}

void ResearchReportViewer::open()
{
    present();
    _view->setFocus();
}

int ResearchReportViewer::currentPage() const
{
    // The navigator counts pages from 0, the counter from 1.
    return _view->pageNavigator()->currentPage() + 1;
}

void ResearchReportViewer::layoutPanel()
{
    _page->setGeometry(rect());
}

void ResearchReportViewer::_showCounter()
{
    const int pages = _document->pageCount();
    if (pages < 1) {
        _counter->setText({});
        return;
    }
    const QString n = QString::number(currentPage());
    const QString m = QString::number(pages);
    _counter->setText(tx(QStringLiteral("Page ") + n + QStringLiteral(" of ") + m,
                         QStringLiteral("Seite ") + n + QStringLiteral(" von ") + m));
}

void ResearchReportViewer::_showState()
{
    // Any status but Ready, loading included, and a document with no pages show the empty state.
    // Both signals lead here, so it does not matter which arrives first.
    const bool shown = _document->status() == QPdfDocument::Status::Ready && _document->pageCount() > 0;
    _body->setCurrentWidget(shown ? _pages : _failure);
    _showCounter();
}

} // namespace halvo
