/*
 * Builds the report dialog, waits for it and hands back what was chosen. The reason chips and the
 * note field write into one shared ReportChoice as the user acts, so nothing has to be read from
 * the widgets after the dialog has closed. The send button stays disabled until a chip is clicked.
 * The content sits in a scroll view that asks for its full height, and the two small widget
 * classes exist only for this layout.
 */
#include "features/chat/ChatReportDialog.h"

#include "application/rules/ChatReplay.h"
#include "design/DialogOverlay.h"
#include "design/FlowLayout.h"
#include "design/HalvoStyle.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"

#include <QButtonGroup>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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
        // The one pixel pen is centred on the path, so the path is moved in by half a pixel. On a
        // box 100 wide it runs from 0.5 to 99.5 and the stroke fills 0 to 100 without being cut
        // off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A scroll view as high as its content at its width, so that the dialog
// grows with the content and scrolls only when the window is too low.
class FittingScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Layouts ask for heightForWidth only when this is true.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A visible scroll bar takes its width from the content: at 420 with a bar of 10, the
        // content is measured at 410, where its text may wrap into more lines.
        const int inner = width - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
        return widget() ? widget()->heightForWidth(inner) : 0;
    }
    // Measured at 420, the same width that askReportReason sets as the maximum.
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }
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
    auto *intro = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), content);
    bindText(intro, {"What is wrong with this AI answer? The answer and your question before it are sent to the Halvo "
                     "team and reviewed.",
                     "Was stimmt mit dieser KI-Antwort nicht? Die Antwort und deine Frage davor werden an das "
                     "Halvo-Team geschickt und geprüft."});
    intro->setObjectName(QStringLiteral("report-intro"));
    column->addWidget(intro);
    column->addSpacing(12);

    auto *chips = new QWidget(content);
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *group = new QButtonGroup(chips);
    // In an exclusive group a click on the checked chip does not uncheck it. Once a reason is
    // chosen there is always one, so the send button never has to be disabled again.
    group->setExclusive(true);
    for (const ReportReason &reason : reportReasons()) {
        auto *chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("report-reason-") + reason.key);
        bindText(chip, reason.label);
        bindText(chip, reason.label, TextSlot::accessibleName);
        chip->setCheckable(true);
        setButtonVariant(chip, ButtonVariant::chip);
        group->addButton(chip);
        flow->addWidget(chip);
        // Copied for the handler, which runs long after the loop variable has gone.
        const QString key = reason.key;
        QObject::connect(chip, &QPushButton::clicked, chip, [choice, key] { choice->reason = key; });
    }
    column->addWidget(chips);
    column->addSpacing(12);

    auto *noteLabel = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), content);
    bindText(noteLabel, {"Note (optional)", "Anmerkung (optional)"});
    column->addWidget(noteLabel);
    column->addSpacing(4);
    auto *box = new NoteBox(content);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 6, 8, 6);
    auto *note = new ComposerField(maxReportNote, 3, box);
    note->setObjectName(QStringLiteral("report-note"));
    bindText(note, {"Note (optional)", "Anmerkung (optional)"}, TextSlot::accessibleName);
    note->setTextPixelSize(14);
    boxLayout->addWidget(note);
    column->addWidget(box);
    // Copies the whole text on every edit, line breaks included. The length limit is given to the
    // field above; nothing is cut here.
    QObject::connect(note, &QPlainTextEdit::textChanged, note, [choice, note] { choice->note = note->toPlainText(); });

    // Scrolls when the window is too low for the whole content.
    auto *scroll = new FittingScroll;
    scroll->setObjectName(QStringLiteral("report-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, so its text wraps and no horizontal bar is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is two levels below the scroll area, with the viewport between them. The child
    // selectors stop there, so the chips and the note field inside the content keep their own
    // backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of the content, which was created without a parent.
    scroll->setWidget(content);
    scroll->setMaximumWidth(420);
    scroll->setMinimumHeight(60);
    dialog->setContent(scroll);
    // The constructor got the title in one language only; here the label is bound to both
    // wordings, if the dialog has one under this name.
    if (auto *title = dialog->findChild<ThemedLabel *>(QStringLiteral("dialog-title")))
        bindText(title, {"Report answer", "Antwort melden"});

    bindText(dialog->addButton(QString(), false, QStringLiteral("report-cancel")), {"Cancel", "Abbrechen"});
    QPushButton *report = dialog->addButton(QString(), true, QStringLiteral("report-send"));
    setButtonVariant(report, ButtonVariant::filled);
    bindText(report, {"Report", "Melden"});
    bindText(report, {"Report", "Melden"}, TextSlot::accessibleName);
    report->setEnabled(false);
    QObject::connect(group, &QButtonGroup::buttonClicked, report, [report] { report->setEnabled(true); });

    dialog->open();
    const QVariant confirmed = co_await dialog->result();
    // An invalid QVariant converts to false, so a dialog that ends without a value counts as
    // cancelled. The check of the reason guarantees that a returned choice has one.
    if (!confirmed.toBool() || choice->reason.isEmpty())
        co_return std::nullopt;
    co_return *choice;
}

} // namespace halvo
