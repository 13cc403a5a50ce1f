#pragma once
#include "domain/ResearchReport.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace halvo {

class GlyphButton;
class ProgressRing;

// The card of a research report under its reply: a PDF icon, the title (or
// the file name) on at most two lines, a line of what the report holds, and a
// download button. Stateless: the message view builds it anew when `busy`
// changes. Without `onOpen` the card cannot be pressed; without `onDownload`
// it has no download button.
class ResearchReportCard : public QWidget {
    Q_OBJECT
public:
    ResearchReportCard(const ResearchReport &report, bool busy, std::function<void()> onOpen,
                       std::function<void()> onDownload, QWidget *parent = nullptr);

    // "View PDF" (or "PDF" when the card cannot open it), then the pages, the
    // original sources and the size in KB that the report knows, joined by " · ".
    static QString detailLine(const ResearchReport &report, bool openable);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class OpenArea;
    OpenArea *_area;
    GlyphButton *_download = nullptr;
    ProgressRing *_loading = nullptr;
};

} // namespace halvo
