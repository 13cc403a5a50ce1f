#pragma once
#include "navigation/AppContext.h"
#include "navigation/PanelViews.h"

#include <QWidget>

#include <optional>

namespace halvo {

class ThemedLabel;

// The desktop column beside the chat that shows one of the agent's views
// (workspace, knowledge, settings) under a header with a close button. The
// views themselves come from the agents and work-view areas; the panel gives
// each a fresh place whenever its key changes.
class ChatSidePanel : public QWidget {
    Q_OBJECT
public:
    // The views come from the context's panel views.
    explicit ChatSidePanel(const AppContext &app, QWidget *parent = nullptr);

    // "workspace", "memory" or "settings" (see panels::); `serial` renews the
    // settings view, which opens on the arguments' tab with their tool highlighted.
    void open(const QString &panel, const PanelArguments &arguments, const QString &agentName, int serial);
    QString panel() const { return _panel; }
    // The key of the view shown ("panel-memory-" + agent id, ...).
    QString viewKey() const;

    // The panel's width beside a chat row `rowWidth` pixels wide: 42 % of the
    // row within 380 to 620 pixels.
    static int widthFor(double rowWidth);
    // Below this row width an open panel takes the row alone.
    static constexpr int aloneBelow = 860;

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext _app;
    QString _panel;
    QString _agentId;
    int _serial = 0;
    ThemedLabel *_title;
    QWidget *_header;
    QWidget *_view = nullptr;
};

} // namespace halvo
