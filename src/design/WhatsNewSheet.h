#pragma once
#include <QWidget>

namespace halvo {

// The content of the "What's new" sheet: the release, the news and "Continue".
class WhatsNewSheet : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewSheet(QWidget *parent = nullptr);

signals:
    void closeRequested();
};

} // namespace halvo
