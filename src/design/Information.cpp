/*
 * Builds a title, a body text and one button in a column, hands them to a bottom sheet and lets
 * the button finish that sheet.
 */
#include "design/Information.h"

#include "design/TextBinding.h"
#include "design/BottomSheet.h"
#include "design/HalvoStyle.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

void showInformation(QWidget *context, const QString &title, const QString &body)
{
    // Tested before anything is allocated: content starts without a parent, so returning after its
    // creation would leak it.
    if (!context)
        return;
    const TypeScale &text = currentTheme().text;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 4, 24, 32);
    column->setSpacing(0);
    auto *titleLabel = new ThemedLabel(title, text.headlineSmall, content);
    titleLabel->setObjectName(QStringLiteral("information-title"));
    column->addWidget(titleLabel);
    column->addSpacing(16);
    auto *bodyLabel = new ThemedLabel(body, text.bodyLarge, content);
    bodyLabel->setObjectName(QStringLiteral("information-body"));
    column->addWidget(bodyLabel);
    column->addSpacing(24);
    auto *close = new QPushButton(content);
    bindText(close, {"Got it", "Verstanden"});
    close->setObjectName(QStringLiteral("information-close"));
    setButtonVariant(close, ButtonVariant::filled);
    column->addWidget(close);
    auto *sheet = BottomSheet::open(context, content, QStringLiteral("information-sheet"));
    // The sheet is also the connection's context object, so Qt drops the connection when the sheet
    // is destroyed and the captured pointer is not used after that.
    QObject::connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->finish(); });
}

} // namespace halvo
