/*
 * Builds the card for one approval and supplies the wording used around it. The free functions
 * turn tool, status, execution state and payload times into text in the current language. The
 * constructor lays the card out once from a copy of the approval: a pending one ends in two
 * buttons that emit decided, a decided one in an outcome line. Afterwards setSaving is the one
 * thing that alters the card, so a changed approval needs a new card. Translated texts are bound
 * to functions over captured values, which lets them be rebuilt when the language changes.
 */
#include "features/approvals/ApprovalCard.h"

#include "design/CardPainter.h"
#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/TextBinding.h"
#include "design/TextLimit.h"
#include "design/Theme.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

// The names are compared exactly, so a tool not listed here still gets a usable card under the
// general title.
QString approvalCardTitle(const QString &tool)
{
    if (tool == u"google.calendar.create")
        return tx("Create event", "Termin anlegen");
    if (tool == u"mail.send")
        return tx("Send e-mail", "E-Mail senden");
    if (tool == u"mail.draft")
        return tx("E-mail draft", "E-Mail-Entwurf");
    return tx("Approve action", "Aktion freigeben");
}

QString approvalCardNote(const Approval &approval)
{
    // Checked first, so a decided approval gets the same note whatever its tool. The texts further
    // down speak of what approving would do and fit just a pending one.
    if (approval.status != ApprovalStatus::pending)
        return tx("Decision and execution are stored separately.",
                  "Entscheidung und Ausführung werden getrennt gespeichert.");
    if (approval.isCalendar())
        return tx("With your approval this event is created in the connected Google Calendar.",
                  "Mit deiner Freigabe wird dieser Termin im verbundenen Google-Kalender angelegt.");
    if (approval.tool == u"mail.send")
        return tx("With your approval this e-mail is sent.", "Mit deiner Freigabe wird diese E-Mail versendet.");
    return tx("You decide on this draft.", "Du entscheidest über diesen Entwurf.");
}

// Meant for decided approvals. The status is tested for rejection alone, so a pending one would be
// described as approved; the constructor calls this in its decided branch.
QString approvalStatusText(const Approval &approval)
{
    if (approval.status == ApprovalStatus::rejected)
        return tx("Declined", "Abgelehnt");
    // Looked at after a rejection is ruled out, since nothing is executed then. An empty or
    // unknown value falls through to "not confirmed", so no success is claimed that was not
    // reported.
    const QString &execution = approval.executionStatus;
    if (execution == u"succeeded")
        return approval.isCalendar() ? tx("Event created", "Termin angelegt")
                                     : tx("Action carried out", "Aktion ausgeführt");
    if (execution == u"failed")
        return tx("Approved · execution failed", "Freigegeben · Ausführung fehlgeschlagen");
    // This is the state of the execution, not of the decision: the user has approved, but the
    // action has not finished.
    if (execution == u"pending")
        return tx("Approved · execution pending", "Freigegeben · Ausführung ausstehend");
    return tx("Approved · execution not confirmed", "Freigegeben · Ausführung nicht bestätigt");
}

QString approvalCalendarTime(const QJsonValue &value)
{
    // A missing field or a JSON value of another type becomes an empty string and ends as "Time
    // missing".
    const QString text = value.isString() ? value.toString() : QString();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A time of 10:00 UTC reads as 12:00 on a device two hours ahead. Text that does not parse,
    // such as "tomorrow at noon", is shown as the agent wrote it, cut to the limit.
    if (time.isValid())
        return dateTimeLabel(time.toLocalTime());
    return text.isEmpty() ? tx("Time missing", "Zeitangabe fehlt") : shownCut(text, approvalShownLimit);
}

// A rejection ignores the other two arguments. For an approval carriedOut is tested before
// calendar, so an unconfirmed event is not announced as created.
QString approvalDecisionMessage(ApprovalStatus decision, bool calendar, bool carriedOut)
{
    if (decision == ApprovalStatus::rejected)
        return tx("Request declined.", "Anfrage abgelehnt.");
    if (!carriedOut)
        return tx("Approval saved. The execution is not confirmed.",
                  "Freigabe gespeichert. Die Ausführung ist nicht bestätigt.");
    return calendar ? tx("Event created.", "Termin angelegt.") : tx("Action carried out.", "Aktion ausgeführt.");
}

namespace {

// Together with the 12 pixels of spacing in valueRow this makes the 84 that the height estimate in
// ApprovalsScreen subtracts. The two have to change together.
constexpr int labelWidth = 72;

QString toolGlyph(const Approval &approval)
{
    if (approval.isCalendar())
        return QStringLiteral("event");
    if (approval.isMail())
        return QStringLiteral("mail");
    return QStringLiteral("checklist");
}

// The glyph in a round tinted badge.
class Badge : public QWidget {
public:
    Badge(const QString &glyph, QWidget *parent) : QWidget(parent)
    {
        // The square size makes the ellipse in paintEvent a circle, and the 22 pixel glyph keeps 9
        // pixels free on each side.
        setFixedSize(40, 40);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new IconView(glyph, 22, ColorRole::onPrimaryContainer, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is read at each paint and not stored, so a repaint picks up the current
        // theme.
        painter.setBrush(themeColor(ColorRole::primaryContainer));
        painter.drawEllipse(rect());
    }
};

// A labelled value: the label in a column of fixed width, the value wrapping beside it.
QWidget *valueRow(const QString &key, Text label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    auto *name = new ThemedLabel({}, currentTheme().text.bodyMedium.withColor(ColorRole::onSurfaceVariant), row);
    // The same width in each row lines the values up in one column, whatever the length of the
    // label.
    name->setFixedWidth(labelWidth);
    bindText(name, std::move(label));
    layout->addWidget(name, 0, Qt::AlignTop);
    auto *shown = new ThemedLabel(shownCut(value, approvalShownLimit), currentTheme().text.bodyMedium, row);
    // The name goes on the value's label, not on the row. The constructor relies on this to find
    // that label again for the calendar times.
    shown->setObjectName(key);
    layout->addWidget(shown, 1);
    return row;
}

QWidget *divider(QWidget *parent)
{
    return new Divider(0, parent);
}

} // namespace

// Lays out from top to bottom: header, values, body, note, then buttons or outcome. Optional parts
// are left out and not hidden, so they take no space; ApprovalsScreen estimates heights from the
// same conditions.
ApprovalCard::ApprovalCard(const Approval &approval, std::optional<QString> agentName, bool saving, QWidget *parent)
    : QWidget(parent), _approval(approval), _agentName(agentName)
{
    setObjectName(QStringLiteral("approvals-card-") + approval.id);
    // Vertically the card keeps the height its layout asks for, so spare space does not stretch
    // it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const TypeScale &type = currentTheme().text;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new Badge(toolGlyph(approval), this), 0, Qt::AlignTop);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto *title = new ThemedLabel({}, type.titleMedium.withWeight(700), this);
    title->setObjectName(QStringLiteral("approval-card-title"));
    const QString tool = approval.tool;
    bindText(title, Text([tool] { return approvalCardTitle(tool); }));
    heading->addWidget(title);
    // No name means the agent is not known, and the card then has no line saying who asks.
    if (agentName) {
        auto *request = new ThemedLabel({}, type.bodyMedium.withColor(ColorRole::onSurfaceVariant), this);
        request->setObjectName(QStringLiteral("approval-request"));
        // The name is cut before it is joined to the phrase, so even a very long one leaves "asks
        // for your approval" readable at the end.
        const QString name = shownCut(*agentName, approvalShownLimit);
        bindText(request, Text([name] { return name + tx(" asks for your approval.", " bittet dich um Freigabe."); }));
        heading->addWidget(request);
    }
    header->addLayout(heading, 1);
    column->addLayout(header);
    column->addSpacing(10);

    // A mail without a recipient gets neither the row nor its divider, so no empty "To" line
    // appears.
    if (approval.isMail() && !approval.recipient.isEmpty()) {
        column->addWidget(valueRow(QStringLiteral("approval-to"), Text("To", "An"), approval.recipient, this));
        column->addWidget(divider(this));
    }
    column->addWidget(valueRow(QStringLiteral("approval-subject"),
                               approval.isCalendar() ? Text("Title", "Titel") : Text("Subject", "Betreff"),
                               approval.subject, this));
    if (approval.isCalendar()) {
        const QJsonValue start = approval.payload.value(u"start");
        const QJsonValue end = approval.payload.value(u"end");
        // Created with an empty value and bound afterwards, because the formatted time and "Time
        // missing" depend on the language while valueRow sets a fixed text. The name looked up
        // must equal the key passed here.
        auto *startRow = valueRow(QStringLiteral("approval-start"), Text("Start", "Beginn"), {}, this);
        bindText(startRow->findChild<ThemedLabel *>(QStringLiteral("approval-start")),
                 Text([start] { return approvalCalendarTime(start); }));
        auto *endRow = valueRow(QStringLiteral("approval-end"), Text("End", "Ende"), {}, this);
        bindText(endRow->findChild<ThemedLabel *>(QStringLiteral("approval-end")),
                 Text([end] { return approvalCalendarTime(end); }));
        column->addWidget(divider(this));
        column->addWidget(startRow);
        column->addWidget(divider(this));
        column->addWidget(endRow);
    }
    column->addWidget(divider(this));
    column->addSpacing(10);
    // A calendar approval's body is not shown. Other bodies are cut at their own, higher limit, as
    // they hold the text to be decided on.
    if (!approval.isCalendar() && !approval.body.isEmpty()) {
        auto *body = new ThemedLabel(shownCut(approval.body, approvalBodyShownLimit), type.bodyMedium, this);
        body->setObjectName(QStringLiteral("approval-body"));
        column->addWidget(body);
        column->addSpacing(10);
    }
    auto *note = new ThemedLabel({}, type.bodySmall.withColor(ColorRole::onSurfaceVariant), this);
    note->setObjectName(QStringLiteral("approval-note"));
    bindText(note, Text([approval] { return approvalCardNote(approval); }));
    column->addWidget(note);
    column->addSpacing(12);

    // The two button members are set in this branch alone. For a decided approval they stay null,
    // which setSaving takes as a sign that there is nothing to update.
    if (approval.status == ApprovalStatus::pending) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        _decline = new QPushButton(this);
        _decline->setObjectName(QStringLiteral("approval-decline-") + approval.id);
        setButtonVariant(_decline, ButtonVariant::outlined);
        bindText(_decline, Text("Decline", "Ablehnen"));
        _approve = new QPushButton(this);
        _approve->setObjectName(QStringLiteral("approval-approve-") + approval.id);
        setButtonVariant(_approve, ButtonVariant::filled);
        buttons->addWidget(_decline, 1);
        buttons->addWidget(_approve, 1);
        column->addLayout(buttons);
        // The card just reports the choice and does not mark itself as saving; whoever receives
        // the signal calls setSaving. The check keeps a second decision from going out while one
        // is being saved.
        connect(_approve, &QPushButton::clicked, this, [this] {
            if (!_saving)
                emit decided(_approval.id, ApprovalStatus::approved);
        });
        connect(_decline, &QPushButton::clicked, this, [this] {
            if (!_saving)
                emit decided(_approval.id, ApprovalStatus::rejected);
        });
        // setSaving returns early when nothing changes. With saving false, _saving is already
        // false, and the approve button would be left without its text. Setting it to true first
        // makes setSaving(false) run through, enable both buttons and write "Approve".
        _saving = !saving; // let setSaving apply the state below
        setSaving(saving);
    } else {
        auto *status = new QHBoxLayout;
        status->setSpacing(8);
        // The icon tells the decision and the text beside it the execution. An approved action
        // that failed therefore still has the check mark, next to "execution failed".
        const bool approved = approval.status == ApprovalStatus::approved;
        status->addWidget(new IconView(approved ? QStringLiteral("check_circle") : QStringLiteral("close"), 20,
                                       approved ? ColorRole::primary : ColorRole::error, this));
        auto *text = new ThemedLabel({}, type.bodyMedium.withWeight(600), this);
        text->setObjectName(QStringLiteral("approval-status"));
        bindText(text, Text([approval] { return approvalStatusText(approval); }));
        status->addWidget(text, 1);
        column->addLayout(status);
    }
}

// Does nothing on a decided card or when the state is already the wanted one, so it can be called
// for each card after any change.
void ApprovalCard::setSaving(bool saving)
{
    if (!_approve || saving == _saving)
        return;
    _saving = saving;
    _approve->setEnabled(!saving);
    // Both buttons are locked whichever was pressed, while the progress text appears on the
    // approve button, even when a rejection is being saved.
    _decline->setEnabled(!saving);
    // A plain space before the ellipsis, as in the chat's card.
    bindText(_approve, saving ? Text("Saving …", "Speichert …") : Text("Approve", "Freigeben"));
}

void ApprovalCard::paintEvent(QPaintEvent *)
{
    // Paints just the background and outline; the labels and buttons are child widgets and draw
    // themselves on top.
    QPainter painter(this);
    CardLook look;
    look.fill = themeColor(ColorRole::surface);
    look.outline = themeColor(ColorRole::outlineVariant);
    look.radius = 20;
    paintCard(painter, QRectF(rect()), look);
}

} // namespace halvo
