/*
 * Shows the tools offered to an agent as rows of switches and sends each flip to the service. New
 * permissions arrive through setPermissions, which either refreshes the switches in place or
 * rebuilds all rows when the set of offered tools changed. A flip is written into the shared
 * permission map first, shown and announced, and then kept or taken back once the request ends.
 * The tool to highlight is tinted and scrolled to, and a timed coroutine later clears it and
 * rebuilds the rows without it.
 */
#include "features/agents/AbilityList.h"

#include "application/Detached.h"
#include "application/ServiceReader.h"
#include "application/clients/PermissionClient.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/Perform.h"
#include "design/SurfaceGroup.h"
#include "design/Switch.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace halvo {

namespace {

struct BadgeColors {
    QColor background;
    QColor text;
};

// The settings panel keeps its own badge colours; the page takes the scheme's.
BadgeColors badgeColors(AbilityBadge badge, AbilityList::Look look)
{
    // Both looks group the badges alike: free with read, approve with network, and sandbox alone.
    // Sandbox leaves the switch and takes the return after it, which also gives the function a
    // result for a value outside the enum.
    if (look == AbilityList::Look::card) {
        const StatusColors &marks = statusColors();
        switch (badge) {
        case AbilityBadge::free:
        case AbilityBadge::read:
            return {marks.abilityFree, marks.onAbilityFree};
        case AbilityBadge::approve:
        case AbilityBadge::network:
            return {marks.abilityAsks, marks.onAbilityAsks};
        case AbilityBadge::sandbox:
            break;
        }
        return {marks.abilitySandbox, marks.onAbilitySandbox};
    }
    const ColorScheme &colors = currentTheme().colors;
    switch (badge) {
    case AbilityBadge::free:
    case AbilityBadge::read:
        return {colors.secondaryContainer, colors.onSecondaryContainer};
    case AbilityBadge::approve:
    case AbilityBadge::network:
        return {colors.tertiaryContainer, colors.onTertiaryContainer};
    case AbilityBadge::sandbox:
        break;
    }
    return {colors.primaryContainer, colors.onPrimaryContainer};
}

// A small pill with the badge's label.
class BadgePill : public QWidget {
public:
    BadgePill(AbilityBadge badge, AbilityList::Look look, QWidget *parent) : QWidget(parent), _badge(badge), _look(look)
    {
        setObjectName(QStringLiteral("ability-badge"));
        // The label is stored only as the accessible name. Measuring and painting read it from
        // there, so the pill and a screen reader use the same wording.
        bindText(this, badgeLabel(badge), TextSlot::accessibleName);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Adds 10 at each side and 4 above and below: a label 40 wide and 14 high makes a pill of
        // 60 by 22.
        return {metrics.horizontalAdvance(accessibleName()) + 20, metrics.height() + 8};
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // The size depends on the font, and _row sets the font only after construction, so the
        // layout has to be told to ask for the size again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }
    void paintEvent(QPaintEvent *) override
    {
        const BadgeColors colors = badgeColors(_badge, _look);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.background);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(colors.text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, accessibleName());
    }

private:
    AbilityBadge _badge;
    AbilityList::Look _look;
};

// How long a row takes to change its look, and the scroll to a highlighted row.
constexpr int abilityGlideMs = 300;

// One tool's row; the highlighted one sits on a tinted, rounded ground.
class AbilityRow : public QWidget {
public:
    // A tint of 0 means a plain row and 1 the full highlight; values between occur while fading.
    // The same value is mirrored in a dynamic property, where it can be read without knowing this
    // class.
    AbilityRow(AbilityList::Look look, bool highlighted, bool lineAbove, QWidget *parent)
        : QWidget(parent), _look(look), _tint(highlighted ? 1 : 0), _lineAbove(lineAbove)
    {
        setProperty("tint", _tint);
    }

    // Lets the tinted ground come or go gradually instead of at once.
    void fadeTint(qreal from, qreal to)
    {
        // The animation belongs to the row, so deleting the row in a rebuild ends the fade too.
        // Otherwise it deletes itself when it stops.
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(abilityGlideMs);
        fade->setEasingCurve(QEasingCurve::InOutCubic);
        fade->setStartValue(from);
        fade->setEndValue(to);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _tint = value.toReal();
            setProperty("tint", _tint);
            update();
        });
        // Sets the starting look before the first animation step. A highlighted row is constructed
        // with tint 1, so without this it could be painted fully tinted before fading in from 0.
        _tint = from;
        setProperty("tint", _tint);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &colors = currentTheme().colors;
        if (_tint > 0) {
            QColor tint = _look == AbilityList::Look::card ? statusColors().abilityHighlight
                                                           : withAlpha(colors.primaryContainer, 0.6);
            // The ground's own alpha is scaled by the tint, so a tint of 0.5 gives half its usual
            // strength.
            tint.setAlphaF(tint.alphaF() * _tint);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        // The separator fades against the ground: at tint 0.25 it is drawn with opacity 0.75, and
        // at 1 it is left out. The opacity is changed last because it would affect the ground as
        // well.
        if (_lineAbove && _tint < 1) {
            painter.setOpacity(1 - _tint);
            painter.fillRect(QRect(0, 0, width(), 1), colors.outlineVariant);
        }
    }

private:
    AbilityList::Look _look;
    qreal _tint;
    bool _lineAbove;
};

} // namespace

// Creates only the empty column. The rows appear with the first call of setPermissions, since the
// map decides which tools are offered.
AbilityList::AbilityList(const AppContext &app, QString agentId, AgentType type, Look look, QString focusTool,
                         QWidget *parent)
    : QWidget(parent), _app(app), _agentId(std::move(agentId)), _type(type), _look(look),
      _focusTool(std::move(focusTool))
{
    setObjectName(QStringLiteral("ability-list"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

void AbilityList::setPermissions(const PermissionMap &permissions)
{
    // Lists the offered tools in catalogue order, so two maps compare equal here exactly when they
    // lead to the same rows in the same order, whatever the switches show.
    const auto offered = [this](const PermissionMap &map) {
        QStringList ids;
        for (const AbilitySection &section : abilityCatalogue())
            for (const Ability &ability : section.abilities)
                if (isOffered(map, ability.toolId, _type))
                    ids << ability.toolId;
        return ids;
    };
    // This must be worked out before the old map is replaced. With equal rows the widgets survive,
    // and with them a running fade or scroll; an empty list always goes through the rebuild.
    const bool sameRows = !_parts.isEmpty() && offered(permissions) == offered(_permissions);
    _permissions = permissions;
    if (sameRows)
        _showValues();
    else
        _rebuild();
}

// Deletes all rows and builds them anew from the current map, then sets the switches. A request in
// flight is not disturbed: _busy is kept, so the new switch of that tool comes up disabled as
// well.
void AbilityList::_rebuild()
{
    for (QWidget *part : std::as_const(_parts))
        delete part;
    _parts.clear();
    // The switches were deleted along with their rows, so these pointers must go before anything
    // looks one up.
    _switches.clear();
    for (const AbilitySection &section : abilityCatalogue()) {
        QList<Ability> offered;
        for (const Ability &ability : section.abilities)
            if (isOffered(_permissions, ability.toolId, _type))
                offered << ability;
        // A topic without an offered tool gets no heading either.
        if (offered.isEmpty())
            continue;
        auto *heading = new ThemedLabel({}, TextStyle{12.5, 700, 0.5, 0, ColorRole::onSurfaceVariant}, this);
        heading->setObjectName(QStringLiteral("ability-section"));
        // The title is bound as a function, so the upper-casing is applied to whatever title()
        // returns at the time it is called.
        bindText(heading, Text([title = section.title] { return title().toUpper(); }));
        heading->setContentsMargins(0, 18, 0, 8);
        _column->addWidget(heading);
        _parts << heading;
        QList<QWidget *> rows;
        for (qsizetype i = 0; i < offered.size(); ++i)
            rows << _row(offered[i], i == 0);
        // On the page the topic's rows go into one group, and only the group is recorded for
        // deletion. In the card look the rows sit directly in the column, so each gets this list
        // as parent and is recorded itself.
        if (_look == Look::page) {
            auto *group = new SurfaceGroup(rows, this);
            _column->addWidget(group);
            _parts << group;
        } else {
            for (QWidget *row : rows) {
                row->setParent(this);
                _column->addWidget(row);
                _parts << row;
            }
        }
    }
    _showValues();
    // Starts the countdown once, at the first build that contains the highlighted tool. Later
    // rebuilds find the flag set and do not prolong it. If the list is still hidden, showEvent
    // does the scrolling.
    if (_focusRow && !_highlightStarted) {
        _highlightStarted = true;
        startDetached(_endHighlight(), "ending the highlight of a tool");
        if (isVisible())
            QTimer::singleShot(0, this, [this] { _reveal(); });
    }
}

// Builds one row without a parent; _rebuild places it. The switch is registered under the
// catalogue id, and its state is left to _showValues.
QWidget *AbilityList::_row(const Ability &ability, bool first)
{
    const bool highlighted = !_focusTool.isEmpty() && _focusTool == ability.toolId;
    // Only the card look has separators, and neither the first row of a topic nor the highlighted
    // one gets a line.
    auto *row = new AbilityRow(_look, highlighted, !first && !highlighted && _look == Look::card, nullptr);
    // While highlighted, the row carries focusKey as its name; afterwards it is rebuilt as
    // "ability-" plus the tool id, and _endHighlight finds it by that name.
    row->setObjectName(highlighted ? focusKey : QStringLiteral("ability-") + ability.toolId);
    if (highlighted) {
        _focusRow = row;
        // Fades in only on the first build. A rebuild during the highlight shows the full tint at
        // once instead of fading in again.
        if (!_highlightStarted)
            row->fadeTint(0, 1);
    }
    auto *line = new QHBoxLayout(row);
    // The highlighted row needs the inset so that its content stays clear of the edge of the
    // tinted ground; plain card rows run the full width.
    const int inset = highlighted || _look == Look::page ? 14 : 0;
    line->setContentsMargins(inset, 12, inset, 12);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    const TypeScale &type = currentTheme().text;
    auto *label = new ThemedLabel({}, type.bodyLarge.withSize(15).withWeight(700), row);
    label->setObjectName(QStringLiteral("ability-label"));
    bindText(label, ability.label);
    texts->addWidget(label);
    auto *description = new ThemedLabel({}, type.bodyMedium.withSize(13).withLineHeight(1.45), row);
    bindText(description, ability.description);
    texts->addWidget(description);
    auto *badge = new BadgePill(ability.badge, _look, row);
    badge->setFont(type.bodySmall.withSize(11.5).withWeight(600).font());
    texts->addWidget(badge, 0, Qt::AlignLeft);
    line->addLayout(texts, 1);
    auto *control = new Switch(row);
    control->setObjectName(QStringLiteral("ability-switch-") + ability.toolId);
    bindText(control, ability.label, TextSlot::accessibleName);
    // clicked is emitted for a user's click but not for setChecked, so showing a value cannot
    // start a request. The id is copied into the handler, as the ability is only a reference here.
    connect(control, &QAbstractButton::clicked, this, [this, id = ability.toolId](bool on) {
        startDetached(toggle(id, on), "changing a tool permission");
    });
    line->addWidget(control, 0, Qt::AlignVCenter);
    _switches.insert(ability.toolId, control);
    return row;
}

// Brings the existing switches in line with the map and locks those whose request is running. Both
// toggle and setPermissions rely on it to show a changed map without a rebuild.
void AbilityList::_showValues()
{
    for (auto it = _switches.cbegin(); it != _switches.cend(); ++it) {
        const bool on = isAllowed(_permissions, it.key(), _type);
        if (it.value()->isChecked() != on) {
            // Keeps listeners from hearing about a change that only repeats what the map already
            // says.
            const QSignalBlocker quiet(it.value());
            it.value()->setChecked(on);
        }
        // _busy holds service ids while the switches are keyed by catalogue id, so the id has to
        // be translated before the lookup.
        it.value()->setEnabled(!_busy.contains(serviceToolId(it.key(), _type)));
    }
}

// Applies the change locally, then awaits the service. permissionsChanged is emitted twice for an
// accepted call: once with the requested value, and again with the final one, which may be the old
// value.
QCoro::Task<void> AbilityList::toggle(QString toolId, bool on)
{
    QPointer<AbilityList> self(this);
    const QString id = serviceToolId(toolId, _type);
    // A second flip waits for the answer to the first: until then the switch
    // shows what was asked, and the service decides what it ends up as.
    if (_busy.contains(id))
        co_return;
    // Missing and false are kept apart, because a missing entry does not tell what the switch
    // showed before.
    const std::optional<bool> previous =
        _permissions.contains(id) ? std::optional<bool>(_permissions.value(id)) : std::nullopt;
    // Map and busy mark are both set before the first await, so a second call for the same tool
    // that arrives meanwhile returns early.
    _permissions.insert(id, on);
    _busy.insert(id);
    _showValues();
    emit permissionsChanged(_permissions);

    const ServiceReader reader(_app.workspace, _app.service);
    // The action carries copies of all it needs and does not capture the list, so the request
    // itself uses no member of a list that may be gone.
    UserAction action = [reader, agentId = _agentId, id, on]() -> QCoro::Task<void> {
        const std::optional<QJsonObject> answer = co_await PermissionClient(reader).set(agentId, id, on);
        // Both throws end the action without success, which leads to the rollback below. The
        // comparison is strict about JSON types: a missing "allowed" or the string "true" does not
        // equal the boolean true.
        if (!answer)
            throw ActionCancelled();
        // Only an answer that confirms this very change counts.
        if (answer->value(u"toolId") != QJsonValue(id) || answer->value(u"allowed") != QJsonValue(on))
            throw AgentRuntimeException();
    };
    const bool done = co_await perform(actionContext(this), std::move(action));
    // The list may have been destroyed during the request; from here on members are used again.
    if (!self)
        co_return;
    // The mark must be removed before _showValues, or the switch would stay disabled.
    _busy.remove(id);
    // Restores the earlier value, or the opposite of the request if there was none: a refused
    // switch-on of a tool without an entry is stored as false.
    if (!done)
        _permissions.insert(id, previous.value_or(!on));
    _showValues();
    emit permissionsChanged(_permissions);
}

void AbilityList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits one turn of the event loop so that pending layout work can run before positions are
    // read. This happens on each show while the highlight lasts.
    if (_focusRow && !_focusTool.isEmpty())
        QTimer::singleShot(0, this, [this] { _reveal(); });
}

void AbilityList::_reveal()
{
    if (!_focusRow)
        return;
    // Looks for the nearest enclosing scroll area with content and scrolls only that one. Without
    // such an area nothing happens.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget())
            continue;
        // The row glides to 40 % of the visible height. Where that is is
        // read again on every step: the rows above may still be laid out.
        QScrollBar *bar = area->verticalScrollBar();
        const int start = bar->value();
        auto *glide = new QVariantAnimation(area);
        glide->setDuration(abilityGlideMs);
        glide->setEasingCurve(QEasingCurve::OutCubic);
        glide->setStartValue(0.0);
        glide->setEndValue(1.0);
        connect(glide, &QVariantAnimation::valueChanged, area,
                [area, bar, start, row = QPointer<QWidget>(_focusRow)](const QVariant &progress) {
                    if (!row || !area->widget())
                        return;
                    // Measured against the scrolled content, so the position does not depend on
                    // the current scroll value. With the row at 500 and a viewport of 400 the
                    // target is 340; starting from 100, half progress gives 220. The scroll bar
                    // limits targets outside its range, such as a negative one for a row near the
                    // top.
                    const int y = row->mapTo(area->widget(), QPoint(0, 0)).y();
                    const int target = y - int(area->viewport()->height() * 0.4);
                    bar->setValue(start + qRound((target - start) * progress.toReal()));
                });
        glide->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
}

// Waits out the highlight and then turns the row back into a normal one. It runs detached, so the
// list may be gone when the wait ends.
QCoro::Task<void> AbilityList::_endHighlight()
{
    QPointer<AbilityList> self(this);
    co_await _app.clock->sleep(std::chrono::milliseconds(highlightMs), this);
    if (!self)
        co_return;
    // The id is needed after the member is cleared, to find the rebuilt row.
    const QString ended = _focusTool;
    _focusTool.clear();
    _focusRow = nullptr;
    // Tool and row are cleared first, so this builds every row plain and starts no new highlight.
    // The new row has tint 0, and the fade sets it back to 1 before letting it go. If the tool is
    // no longer offered, the search yields null and nothing fades.
    _rebuild();
    // The tint fades out of the row that carried it.
    if (auto *row = dynamic_cast<AbilityRow *>(findChild<QWidget *>(QStringLiteral("ability-") + ended)))
        row->fadeTint(1, 0);
}

} // namespace halvo
