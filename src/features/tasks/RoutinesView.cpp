/*
 * Shows the routines in a lazy list, or a note in its place while there are none, by switching
 * between the two pages of a stack. setRoutines() stores the list and gives LazyRows a count, a
 * height estimate and a row maker, which builds a row through routineRow() when asked. A click on
 * a row's button only emits stopRequested(); the row stays until setRoutines() brings a list
 * without it.
 */
#include "features/tasks/RoutinesView.h"

#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/IconView.h"
#include "design/LazyRows.h"
#include "design/RowHeights.h"
#include "design/SurfaceGroup.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The prompt shows at most three lines; the agent's name is one part of a line.
constexpr int promptShownLimit = 1000;
constexpr int nameShownLimit = 200;

// Takes the routine by value because the agent's name is cut for display. The bound line and the
// click both keep that cut copy, so stopRequested() carries the shortened name, while the id stays
// whole.
QWidget *routineRow(Routine routine, bool first, RoutinesView *view, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *stack = new QVBoxLayout(outer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The line sits above each row but the first, so nothing has to know which row is the last.
    if (!first)
        stack->addWidget(new Divider(CompactGroup::dividerIndent, outer));
    auto *row = new QWidget(outer);
    stack->addWidget(row);
    outer->setObjectName(QStringLiteral("routine-") + routine.id);
    routine.agentName = shownCut(routine.agentName, nameShownLimit);
    auto *layout = new QHBoxLayout(row);
    // These margins, the spacings and the button's 40 come back as plain numbers in the height
    // estimate of setRoutines(); change both together.
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *prompt = new ThemedLabel(shownCut(routine.promptText(), promptShownLimit), currentTheme().text.bodyLarge, row);
    prompt->setObjectName(QStringLiteral("routine-prompt"));
    prompt->setMaximumLines(3);
    texts->addWidget(prompt);
    auto *line = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), row);
    line->setObjectName(QStringLiteral("routine-line"));
    bindText(line, Text([routine] { return routineLine(routine); }));
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    auto *stop = GlyphButton::make(row, QStringLiteral("delete"), QStringLiteral("stop-routine-") + routine.id,
                                   Text("End", "Beenden"), 22, 40, GlyphButton::Feel::standard);
    layout->addWidget(stop, 0, Qt::AlignVCenter);
    // The view is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    QObject::connect(stop, &QAbstractButton::clicked, view, [view, routine] { emit view->stopRequested(routine); });
    return outer;
}

} // namespace

RoutinesView::RoutinesView(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("routines-view"));
    _list = new LazyRows(this);
    _list->setObjectName(QStringLiteral("routines-list"));
    bindText(_list, Text("Recurring tasks", "Wiederkehrende Aufgaben"), TextSlot::accessibleName);
    _list->setMargins({0, 0, 0, 16});
    addWidget(_list);
    _empty = new EmptyState({"No recurring tasks", "Keine wiederkehrenden Aufgaben"},
                            {"For example, tell your agent in the chat: “Send me a summary every evening at 7 pm.” "
                             "It sets it up, and you see it here.",
                             "Sag deinem Agenten im Chat zum Beispiel: „Schick mir jeden Abend um 19 Uhr eine "
                             "Zusammenfassung.“ Er legt es an, und du siehst es hier."},
                            AvatarKind::nova, nullptr, this);
    _empty->setObjectName(QStringLiteral("routines-empty"));
    addWidget(_empty);
    setCurrentWidget(_empty);
}

void RoutinesView::setRoutines(const QList<Routine> &routines)
{
    _routines = routines;
    if (routines.isEmpty()) {
        _list->setRows(0, 1, {});
        setCurrentWidget(_empty);
        return;
    }
    // A first guess from the prompt's length; a row made corrects it.
    QList<qsizetype> lengths;
    lengths.reserve(routines.size());
    // A prompt that is not text counts with the full 1000, which spares forming its text here. A
    // text of 40 characters counts 40, one of 5000 counts 1000, as the row cuts it there too.
    for (const Routine &routine : routines)
        lengths << qMin<qsizetype>(routine.promptIsText ? routine.prompt.size() : promptShownLimit, promptShownLimit);
    _list->setRows(
        int(routines.size()),
        [lengths](int row, int width) {
            const TypeScale &type = currentTheme().text;
            // Takes off the side margins 16 and 8, the gap of 8 and the button's 40: a width of
            // 360 leaves 288 for the prompt.
            const int textWidth = qMax(1, width - 16 - 8 - 8 - 40);
            // 24 is the margin of 12 above and below, 4 the gap between the prompt and the line,
            // and the last 1 the divider that the first row lacks.
            return 24 + 4 + estimatedTextHeight(type.bodySmall, {}, width)
                   + estimatedTextHeight(type.bodyLarge, {lengths.at(row), 0}, textWidth, 3) + (row > 0 ? 1 : 0);
        },
        [this](int row, QWidget *parent) -> QWidget * {
            if (row < 0 || row >= _routines.size())
                return nullptr;
            return routineRow(_routines.at(row), row == 0, this, parent);
        });
    setCurrentWidget(_list);
}

} // namespace halvo
