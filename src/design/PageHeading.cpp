/*
 * Lays a title with an optional subtitle under it and an optional button at the right end of one
 * row. The constructor places its button through setTrailing(), so a button given later goes the
 * same way.
 */
#include "design/PageHeading.h"

#include "design/AddCircleButton.h"
#include "design/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

PageHeading::PageHeading(const QString &title, AddCircleButton *trailing, std::optional<QString> subtitle,
                         QWidget *parent)
    : QWidget(parent)
{
    const TypeScale &text = currentTheme().text;
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(24, 20, 20, 20);
    _row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = new ThemedLabel(title, text.headlineMedium, this);
    _title->setObjectName(QStringLiteral("page-heading-title"));
    column->addWidget(_title);
    if (subtitle) {
        column->addSpacing(6);
        _subtitle = new ThemedLabel(*subtitle, text.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
        _subtitle->setObjectName(QStringLiteral("page-heading-subtitle"));
        column->addWidget(_subtitle);
    }
    // The stretch of 1 gives the text all the spare width, which pushes the button to the end.
    _row->addLayout(column, 1);
    if (trailing)
        setTrailing(trailing);
}

void PageHeading::setTrailing(AddCircleButton *button)
{
    // Deleting the old button also takes its item out of the row. Null then leaves the heading
    // without a button.
    delete _trailing;
    _trailing = button;
    if (!button)
        return;
    button->setParent(this);
    _row->addWidget(button, 0, Qt::AlignVCenter);
}

} // namespace halvo
