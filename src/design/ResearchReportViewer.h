#pragma once
#include "design/Overlay.h"

#include <QPdfView>

class QPdfDocument;
class QStackedLayout;

namespace halvo {

class ProgressRing;
class ThemedLabel;

// Zooms a PDF view by pinching (touch screens and touch pads) and by the wheel
// with Ctrl held, keeping the point under the fingers or the pointer in place.
// Lives as long as its view.
class PdfZoomController : public QObject {
    Q_OBJECT
public:
    static constexpr qreal minZoom = 0.25;
    static constexpr qreal maxZoom = 5.0;
    explicit PdfZoomController(QPdfView *view);
    // The zoom the view shows now (also while it fits the width).
    qreal zoom() const;
    // Zooms by `factor` around `anchor` (viewport coordinates), within the limits.
    void zoomBy(qreal factor, QPointF anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPdfView *_view;
    QObject *_viewport;
};

// The full-window page that shows a PDF: an app bar with the way back, the
// title and "Page n of m" for the page in view, and the pages below on the
// surface's low container colour, scrolling vertically. A document that
// cannot be shown gives an empty state that sends the user back.
class ResearchReportViewer : public Overlay {
    Q_OBJECT
public:
    // The viewer does not own `document`; it must outlive the viewer.
    ResearchReportViewer(QWidget *context, const QString &title, QPdfDocument *document);
    ~ResearchReportViewer() override;

    void open();
    // The page in view, counted from 1.
    int currentPage() const;
    QPdfView *pdfView() const { return _view; }
    PdfZoomController *zoomController() const { return _zoom; }

protected:
    QWidget *panel() const override { return _page; }
    void layoutPanel() override;

private:
    void _showCounter();
    void _showState();

    QPdfDocument *_document;
    QWidget *_page;
    ThemedLabel *_counter;
    QStackedLayout *_body;
    QWidget *_pages;
    QPdfView *_view;
    QWidget *_failure;
    ProgressRing *_rendering;
    PdfZoomController *_zoom = nullptr;
};

} // namespace halvo
