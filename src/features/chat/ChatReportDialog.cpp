#include "features/chat/ChatReportDialog.h"

#include "design/DialogOverlay.h"
#include "design/FlowLayout.h"
#include "design/HalvoStyle.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ChatReplay.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace halvo {

namespace {

// The outlined box around the note field.
class NoteBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeColor(hasFocus() || isAncestorOf(focusWidget()) ? ColorRole::primary
                                                                                  : ColorRole::outline),
                            1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

QCoro::Task<std::optional<ReportChoice>> askReportReason(QWidget *context)
{
    auto *dialog = new DialogOverlay(context, tx("Report answer", "Antwort melden"));
    dialog->setObjectName(QStringLiteral("report-dialog"));
    // Read while the dialog lives; the dialog and its fields go when it closes.
    auto choice = std::make_shared<ReportChoice>();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("report-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *intro = new ThemedLabel(
        tx("What is wrong with this AI answer? The answer and your question before it are sent to the Halvo team and "
           "reviewed.",
           "Was stimmt mit dieser KI-Antwort nicht? Die Antwort und deine Frage davor werden an das Halvo-Team "
           "geschickt und geprüft."),
        currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), content);
    intro->setObjectName(QStringLiteral("report-intro"));
    column->addWidget(intro);
    column->addSpacing(12);

    auto *chips = new QWidget(content);
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *group = new QButtonGroup(chips);
    group->setExclusive(true);
    for (const ReportReason &reason : reportReasons()) {
        auto *chip = new QPushButton(reason.label(), chips);
        chip->setObjectName(QStringLiteral("report-reason-") + reason.key);
        chip->setAccessibleName(reason.label());
        chip->setCheckable(true);
        setButtonVariant(chip, ButtonVariant::chip);
        group->addButton(chip);
        flow->addWidget(chip);
        const QString key = reason.key;
        QObject::connect(chip, &QPushButton::clicked, chip, [choice, key] { choice->reason = key; });
    }
    column->addWidget(chips);
    column->addSpacing(12);

    auto *noteLabel = new ThemedLabel(tx("Note (optional)", "Anmerkung (optional)"),
                                      currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), content);
    column->addWidget(noteLabel);
    column->addSpacing(4);
    auto *box = new NoteBox(content);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 6, 8, 6);
    auto *note = new ComposerField(maxReportNote, 3, box);
    note->setObjectName(QStringLiteral("report-note"));
    note->setAccessibleName(tx("Note (optional)", "Anmerkung (optional)"));
    note->setTextPixelSize(14);
    boxLayout->addWidget(note);
    column->addWidget(box);
    QObject::connect(note, &QPlainTextEdit::textChanged, note, [choice, note] { choice->note = note->toPlainText(); });

    // Scrolls when the window is too low for the whole content.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("report-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->setMaximumWidth(420);
    scroll->setMinimumHeight(qMin(content->sizeHint().height(), 160));
    dialog->setContent(scroll);

    bindText(dialog->addButton(QString(), false, QStringLiteral("report-cancel")), {"Cancel", "Abbrechen"});
    QPushButton *report = dialog->addButton(tx("Report", "Melden"), true, QStringLiteral("report-send"));
    setButtonVariant(report, ButtonVariant::filled);
    report->setAccessibleName(tx("Report", "Melden"));
    report->setEnabled(false);
    QObject::connect(group, &QButtonGroup::buttonClicked, report, [report] { report->setEnabled(true); });

    dialog->open();
    const QVariant confirmed = co_await dialog->result();
    if (!confirmed.toBool() || choice->reason.isEmpty())
        co_return std::nullopt;
    co_return *choice;
}

} // namespace halvo
