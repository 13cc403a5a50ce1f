#include "features/tasks/RoutinesView.h"

#include "design/EmptyState.h"
#include "design/GlyphButton.h"
#include "design/ScrollColumn.h"
#include "design/SurfaceGroup.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

namespace {

QWidget *routineRow(const Routine &routine, RoutinesView *view)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("routine-") + routine.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *prompt = new ThemedLabel(routine.promptText(), currentTheme().text.bodyLarge, row);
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
    QObject::connect(stop, &QAbstractButton::clicked, view, [view, routine] { emit view->stopRequested(routine); });
    return row;
}

} // namespace

RoutinesView::RoutinesView(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("routines-view"));
    _scroll = new ScrollColumn(QWIDGETSIZE_MAX, this, {0, 0, 0, 16});
    _scroll->column()->addStretch(1);
    addWidget(_scroll);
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
    delete _rows;
    _rows = nullptr;
    if (routines.isEmpty()) {
        setCurrentWidget(_empty);
        return;
    }
    QList<QWidget *> rows;
    for (const Routine &routine : routines)
        rows << routineRow(routine, this);
    _rows = new CompactGroup(rows);
    _rows->setObjectName(QStringLiteral("routines-list"));
    _scroll->column()->insertWidget(0, _rows);
    setCurrentWidget(_scroll);
}

} // namespace halvo
