/*
 * Stacks a fixed header strip over one view that open() builds and replaces. open() stores the
 * panel, agent id and serial, binds the title and compares viewKey() from before and after: a
 * different key deletes the old view and makes another through makePanelView(), an equal one keeps
 * the view with its state. The close button only emits closeClicked(), so hiding the panel is left
 * to whoever listens. Backgrounds and dividers are painted by hand from chromeColors(), read at
 * each paint.
 */
#include "features/chat/ChatSidePanel.h"

#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/GlyphButton.h"
#include "features/chat/ChatPanelViews.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo {

namespace {
constexpr int headerHeight = 58;

// The panel's header strip, lighter than the panel on a light theme.
class PanelHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ChromeColors &colors = chromeColors();
        QPainter painter(this);
        if (colors.sidePanelHeader.alpha() > 0)
            painter.fillRect(rect(), colors.sidePanelHeader);
        painter.fillRect(QRect(0, height() - 1, width(), 1), colors.sidePanelDivider);
    }
};
} // namespace

ChatSidePanel::ChatSidePanel(const AppContext &app, QWidget *parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("chat-side-panel"));
    auto *column = new QVBoxLayout(this);
    // The one pixel on the left stays free of children for the divider that paintEvent draws
    // there.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    _header = new PanelHeader(this);
    _header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(16, 0, 8, 0);
    _title = new ThemedLabel({}, currentTheme().text.titleMedium.withSize(16).withWeight(700), _header);
    _title->setObjectName(QStringLiteral("chat-panel-title"));
    _title->setSingleLine(true);
    row->addWidget(_title, 1);
    auto *close = GlyphButton::make(_header, QStringLiteral("close"), QStringLiteral("chat-panel-close"),
                                       Text("Close", "Schließen"));
    connect(close, &QAbstractButton::clicked, this, &ChatSidePanel::closeClicked);
    row->addWidget(close);
    column->addWidget(_header);
}

// A row of 1000 gives 420; one of 860 would give 361 and is raised to 380, one of 1500 would give
// 630 and is cut to 620.
int ChatSidePanel::widthFor(double rowWidth)
{
    return int(std::clamp(0.42 * rowWidth, 380.0, 620.0));
}

// The serial counts only for settings, so a new serial alone does not rebuild the workspace or
// memory view. The key is empty until the first open().
QString ChatSidePanel::viewKey() const
{
    if (_panel.isEmpty())
        return {};
    if (_panel == QLatin1String("workspace") || _panel == QLatin1String("memory"))
        return QStringLiteral("panel-%1-%2").arg(_panel, _agentId);
    return QStringLiteral("panel-settings-%1-%2").arg(_agentId).arg(_serial);
}

void ChatSidePanel::open(const QString &panel, const PanelArguments &arguments, const QString &agentName, int serial)
{
    // Must be read before the fields below change, since viewKey() is computed from them.
    const QString before = viewKey();
    _panel = panel;
    _agentId = arguments.agentId;
    _serial = serial;
    bindText(_title, Text([panel, agentName] {
                 QString title;
                 if (panel == QLatin1String("workspace"))
                     title = tx("Workspace", "Arbeitsbereich");
                 else if (panel == QLatin1String("memory"))
                     title = tx("Knowledge", "Wissen");
                 else
                     title = tx("Settings", "Einstellungen");
                 return title + QStringLiteral(" · ") + agentName;
             }));
    // With an equal key the new arguments do not reach the existing view: another settings tab or
    // tool needs a new serial.
    if (viewKey() != before || !_view) {
        // A new key starts the view afresh.
        delete _view;
        _view = makePanelView(_app, panel, arguments, this);
        _view->setObjectName(viewKey());
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, _view, 1);
    }
    QWidget::show();
}

void ChatSidePanel::paintEvent(QPaintEvent *)
{
    const ChromeColors &colors = chromeColors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.sidePanel);
    painter.fillRect(QRect(0, 0, 1, height()), colors.sidePanelDivider);
}

} // namespace halvo
