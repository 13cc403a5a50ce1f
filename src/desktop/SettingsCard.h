#pragma once
#include "design/TextBinding.h"
#include "domain/Agent.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace halvo {

class IconView;
class ThemedLabel;

// The parts of the agent settings panel's tabs.

// A card with a leading icon and a title over its content; the danger look
// has a red outline, a faint red ground and a dark red icon and title.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const QString &key, const QString &icon, bool danger = false, QWidget *parent = nullptr);

    ThemedLabel *title() const { return _title; }
    QVBoxLayout *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _danger;
    ThemedLabel *_title;
    QVBoxLayout *_content;
};

// A paragraph of secondary text.
ThemedLabel *mutedText(QWidget *parent = nullptr);

// Texts that carry the agent's name or state: bound to the language like every
// text, and applied again whenever the panel sees the agent change.
class AgentTexts {
public:
    using Pick = std::function<QString(const Agent &)>;

    explicit AgentTexts(std::function<std::optional<Agent>()> agent) : _agent(std::move(agent)) {}

    void bind(QWidget *widget, Pick pick, TextSlot slot = TextSlot::text);
    // The agent changed: every text again.
    void apply();

private:
    struct Binding {
        QPointer<QWidget> widget;
        Pick pick;
        TextSlot slot;
    };
    Text _text(const Pick &pick) const;

    std::function<std::optional<Agent>()> _agent;
    QList<Binding> _bindings;
};

} // namespace halvo
