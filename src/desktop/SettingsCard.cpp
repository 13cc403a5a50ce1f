/*
 * Builds the titled cards of a settings panel and keeps texts that depend on an agent current. A
 * card lays out an icon and a title above an empty column, which callers fill through content().
 * AgentTexts remembers each bound widget with its pick function and slot, so apply() can bind them
 * again after the agent changed.
 */
#include "desktop/SettingsCard.h"

#include "design/CardPainter.h"
#include "design/IconView.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

SettingsCard::SettingsCard(const QString &key, const QString &icon, bool danger, QWidget *parent)
    : QWidget(parent), _danger(danger)
{
    setObjectName(key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *glyph = new IconView(icon, 20, danger ? ColorRole::error : ColorRole::onSurface, this);
    head->addWidget(glyph, 0, Qt::AlignVCenter);
    TextStyle style = currentTheme().text.titleMedium.withSize(17).withWeight(700);
    _title = new ThemedLabel({}, danger ? style.withColor(ColorRole::error) : style, this);
    _title->setObjectName(key + QStringLiteral("-title"));
    head->addWidget(_title, 1);
    column->addLayout(head);
    _content = new QVBoxLayout;
    _content->setSpacing(10);
    column->addLayout(_content);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The card colours are looked up on every paint, so a repaint after a theme change uses the
    // new ones.
    CardLook look;
    look.fill = _danger ? cardColors().dangerCard : themeColors().surface;
    look.outline = _danger ? cardColors().dangerCardOutline : themeColors().outlineVariant;
    look.radius = 22;
    paintCard(painter, QRectF(rect()), look);
}

ThemedLabel *mutedText(QWidget *parent)
{
    auto *label = new ThemedLabel(
        {}, currentTheme().text.bodyMedium.withSize(13).withLineHeight(1.45).withColor(ColorRole::onSurfaceVariant),
        parent);
    return label;
}

Text AgentTexts::_text(const Pick &pick) const
{
    // The lambda owns copies of the agent getter and of pick, so it doesn't depend on this
    // object's lifetime. It asks for the agent each time it runs and gives an empty string when
    // there is none.
    return Text([agent = _agent, pick] {
        const std::optional<Agent> now = agent();
        return now ? pick(*now) : QString();
    });
}

void AgentTexts::bind(QWidget *widget, Pick pick, TextSlot slot)
{
    // Must come before the append, which moves pick away and leaves nothing to copy.
    bindText(widget, _text(pick), slot);
    _bindings.append({widget, std::move(pick), slot});
}

void AgentTexts::apply()
{
    // A destroyed widget turns its QPointer null; its entry is skipped but stays in the list.
    for (const Binding &binding : std::as_const(_bindings))
        if (binding.widget)
            bindText(binding.widget, _text(binding.pick), binding.slot);
}

} // namespace halvo
