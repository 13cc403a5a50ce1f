#pragma once
#include "design/GlyphButton.h"
#include "design/Theme.h"
#include "domain/ResearchReport.h"

#include <QAbstractButton>

#include <functional>

namespace halvo {

// A pill with an icon and a short label, cut with an ellipsis when long: a
// tool a message used, or a file it carries (then pressable, with a spinner
// while the file opens).
class MessageChip : public QAbstractButton {
    Q_OBJECT
public:
    MessageChip(const QString &glyph, const QString &label, int glyphSize, bool outlined, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QString _glyph;
    QString _label;
    int _glyphSize;
    bool _outlined;
    bool _busy = false;
    int _spin = 0;
    int _timer = 0;
};

// The card of a research report under its reply: the title, a line of what
// it holds, and a download button when the report can be fetched.
class ResearchReportCard : public QWidget {
    Q_OBJECT
public:
    ResearchReportCard(const ResearchReport &report, bool busy, std::function<void()> onOpen,
                       std::function<void()> onDownload, QWidget *parent = nullptr);
    static QString detailLine(const ResearchReport &report, bool openable);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    class ThemedLabel *_title;
    class ThemedLabel *_detail;
    class IconView *_icon;
    GlyphButton *_download = nullptr;
    std::function<void()> _onOpen;
    bool _busy;
};

} // namespace halvo
