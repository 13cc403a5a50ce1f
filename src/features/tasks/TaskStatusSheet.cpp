/*
 * Builds the contents of a bottom sheet for one task: its title, a delete row and a row for each
 * status, the current one marked. A row paints itself; a click on it comes out as statusChosen or
 * deleteChosen, and the sheet neither changes the task nor closes itself.
 */
#include "features/tasks/TaskStatusSheet.h"

#include "design/CompactRow.h"
#include "design/Icons.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "domain/EnumNames.h"
#include "features/tasks/TaskList.h"
#include "l10n/Language.h"

#include <QPainter>
#include <QVBoxLayout>

namespace halvo {

SheetChoice::SheetChoice(const QString &key, const QString &glyph, QColor glyphColor, Text label, bool marked,
                         QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _glyphColor(glyphColor), _marked(marked)
{
    setObjectName(key);
    bindText(this, label);
    bindText(this, label, TextSlot::accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFont(currentTheme().text.bodyLarge.font());
}

void SheetChoice::paintEvent(QPaintEvent *)
{
    paintRowHighlight(this, 0.05);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int glyph = 22;
    const int glyphTop = (height() - glyph) / 2;
    painter.drawPixmap(24, glyphTop, iconPixmap(_glyph, glyph, _glyphColor, devicePixelRatioF()));
    // The text gets what the icons leave. At width 320 right starts at 296; with the mark it drops
    // by 22 + 12 to 262, and as the text starts at 24 + 22 + 16 = 62, it has 200 pixels instead of
    // 234.
    int right = width() - 24;
    if (_marked) {
        painter.drawPixmap(right - glyph, glyphTop,
                           iconPixmap(QStringLiteral("check"), glyph, themeColor(ColorRole::primary),
                                      devicePixelRatioF()));
        right -= glyph + 12;
    }
    painter.setPen(themeColor(ColorRole::onSurface));
    const QRect textRect(24 + glyph + 16, 0, right - (24 + glyph + 16), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

TaskStatusSheet::TaskStatusSheet(const AgentTask &task, QWidget *parent) : QWidget(parent), _task(task)
{
    setObjectName(QStringLiteral("task-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 16);
    column->setSpacing(0);
    auto *title = new ThemedLabel(task.title, currentTheme().text.titleMedium, this);
    title->setObjectName(QStringLiteral("task-sheet-title"));
    title->setContentsMargins(24, 0, 24, 12);
    column->addWidget(title);

    auto *remove = new SheetChoice(QStringLiteral("task-sheet-delete"), QStringLiteral("delete"),
                                   themeColor(ColorRole::error), Text("Delete task", "Aufgabe löschen"), false, this);
    connect(remove, &QAbstractButton::clicked, this, &TaskStatusSheet::deleteChosen);
    column->addWidget(remove);
    for (const TaskStatus status : {TaskStatus::planned, TaskStatus::inProgress, TaskStatus::done}) {
        // The label is passed as a function and not as a finished text, so it can be asked again
        // in another language.
        auto *choice = new SheetChoice(QStringLiteral("task-sheet-") + enumName(status), taskStatusGlyph(status),
                                       taskStatusColor(status), Text([status] { return taskStatusLabel(status); }), status == task.status, this);
        // status is captured by value, as the loop variable is gone when the click comes. The
        // current status can be chosen too and is reported like the others.
        connect(choice, &QAbstractButton::clicked, this, [this, status] { emit statusChosen(status); });
        column->addWidget(choice);
    }
}

} // namespace halvo
