/*
 * Builds and paints the card that asks the user to approve or decline one action. An approval's
 * data goes through setApproval into the title, a one-line detail and a scrollable body box, and
 * empty parts disappear together with their spacing. A click does not change the card: it emits
 * decided with the approval's id, and whoever owns the card calls setDeciding to lock both buttons
 * while the answer is under way. Texts come together in one helper that is run again after a new
 * approval, a change of the deciding state or a change of language. The buttons move between the
 * title row and a row of their own as the desktop flag changes.
 */
#include "features/chat/ChatApprovalCard.h"

#include "design/CardPainter.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace halvo {

namespace {

// The card's own muted colour for its icon and its recipient line.
QColor cardInk() { return cardColors().approvalCardInk; }

// The verified-user glyph in the card's ink.
class CardIcon : public QWidget {
public:
    explicit CardIcon(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(18, 18);
        // Lets mouse events pass to the card beneath instead of ending at this decoration.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Fetched on each paint with the current ink and pixel ratio, so nothing stored here can
        // go stale.
        painter.drawPixmap(0, 0, iconPixmap(QStringLiteral("verified_user"), 18, cardInk(), devicePixelRatioF()));
    }
};

// One line of plain text in the card's ink, cut with an ellipsis.
class CardLine : public QWidget {
public:
    explicit CardLine(QWidget *parent) : QWidget(parent)
    {
        setFont(currentTheme().text.bodySmall.font());
        // sizeHint reports the full text width, but Ignored lets the layout make the line
        // narrower, so a long subject cannot force the card wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        _text = text;
        // The painted text may be cut, so the tooltip and the accessible name carry it whole.
        setToolTip(text);
        setAccessibleName(text);
        // A repaint is enough: the height depends on the font alone and the layout ignores the
        // width hint.
        update();
    }
    QString text() const { return _text; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(cardInk());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
};

// Wraps a part of the card with the space above it, so a hidden part takes
// its space with it.
QWidget *spacedAbove(QWidget *part, int space, QWidget *parent)
{
    // The space is the box's top margin, so callers must hide the returned box; hiding just the
    // part would leave the margin standing. addWidget also makes the box the parent of the part.
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, space, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(part);
    return box;
}

void makeCompact(QPushButton *button)
{
    // The card's buttons are lower than the page's; colours stay the app's.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; border-radius: 18px; padding: 0 16px; }"));
}

// Used both to compute the box's height and to place the scroll area inside it; the two must agree
// or the text is cut or leaves a gap.
constexpr int bodyPadding = 12;

} // namespace

QString approvalKindLabel(const QString &tool)
{
    if (tool == QLatin1String("mail.send"))
        return tx("Send e-mail", "E-Mail senden");
    if (tool == QLatin1String("google.calendar.create"))
        return tx("Add event", "Termin eintragen");
    if (tool == QLatin1String("agent.setup"))
        return tx("Setup", "Einrichtung");
    // A tool without a label of its own still gets a usable title.
    return tx("Action", "Aktion");
}

// Recipient "Team" and subject "Plan" give "Team · Plan"; a subject alone gives "Plan" without a
// separator. With both empty the result is empty, which setApproval takes as the sign to hide the
// line.
QString approvalDetailLine(const Approval &approval)
{
    QStringList parts;
    if (!approval.recipient.isEmpty())
        parts << approval.recipient;
    if (!approval.subject.isEmpty())
        parts << approval.subject;
    return parts.join(QStringLiteral(" · "));
}

// --- The body box -----------------------------------------------------------------

ApprovalBody::ApprovalBody(const QString &text, int maxHeight, QWidget *parent)
    : QWidget(parent), _maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("approval-body"));
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("approval-body-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is there for short text too. Since its width is always taken off, the text does not
    // wrap differently once it grows past the height limit.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The text's height follows its width (see resizeEvent), which a
    // resizable scroll widget would not honour.
    _scroll->setWidgetResizable(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _label = new ThemedLabel(text, currentTheme().text.bodyMedium);
    _label->setObjectName(QStringLiteral("approval-body-text"));
    _label->setAutoFillBackground(false);
    // The label was made without a parent; from here the scroll area owns it.
    _scroll->setWidget(_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ApprovalBody::setText(const QString &text)
{
    if (text == _label->text())
        return;
    // The label must be sized by hand, as the scroll area does not do it. Waiting for resizeEvent
    // is not enough: if old and new text both reach the height limit, the box keeps its size and
    // no such event comes.
    _label->setText(text);
    const int textWidth = _textWidth(width());
    _label->resize(textWidth, _label->heightForWidth(textWidth));
    updateGeometry();
}

void ApprovalBody::setMaxHeight(int maxHeight)
{
    if (maxHeight == _maxHeight)
        return;
    _maxHeight = maxHeight;
    // Only the box's outer height depends on the limit; the label keeps its full height and
    // scrolls.
    updateGeometry();
}

int ApprovalBody::_textWidth(int width) const
{
    // With a box 320 wide and a bar of 10, the text gets 320 - 24 - 10 = 286. The floor of 20
    // keeps the width positive while the box is still tiny.
    return qMax(20, width - 2 * bodyPadding - _scroll->verticalScrollBar()->sizeHint().width());
}

int ApprovalBody::heightForWidth(int width) const
{
    // The limit includes the padding. At a limit of 120, text 40 high gives a box of 64, while
    // text 200 high would need 224 and is held to 120, with 96 left for the visible part.
    return qMin(_maxHeight, _label->heightForWidth(_textWidth(width)) + 2 * bodyPadding);
}

QSize ApprovalBody::sizeHint() const
{
    // The height follows from the width, so a box without any width yet assumes 320.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void ApprovalBody::resizeEvent(QResizeEvent *)
{
    _scroll->setGeometry(rect().adjusted(bodyPadding, bodyPadding, -bodyPadding, -bodyPadding));
    // The same width that heightForWidth measured with, so the height given to the layout fits the
    // wrapped text.
    const int textWidth = _textWidth(width());
    _label->resize(textWidth, _label->heightForWidth(textWidth));
}

void ApprovalBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.fill = cardColors().approvalBody;
    look.radius = 12;
    paintCard(painter, QRectF(rect()), look);
}

// --- The card --------------------------------------------------------------------

ChatApprovalCard::ChatApprovalCard(const Approval &approval, QWidget *parent)
    : QWidget(parent), _approval(approval)
{
    // Set here and not in setApproval, so a card should stay with the approval id it was made for.
    setObjectName(QStringLiteral("approval-card-") + approval.id);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(0);

    _titleRow = new QHBoxLayout;
    _titleRow->setContentsMargins(0, 0, 0, 0);
    _titleRow->setSpacing(0);
    _titleRow->addWidget(new CardIcon(this), 0, Qt::AlignVCenter);
    _titleRow->addSpacing(8);
    _title = new ThemedLabel({}, currentTheme().text.bodyMedium.withWeight(700), this);
    _title->setObjectName(QStringLiteral("approval-title"));
    _title->setSingleLine(true);
    _titleRow->addWidget(_title, 1, Qt::AlignVCenter);
    column->addLayout(_titleRow);

    auto *detail = new CardLine(this);
    detail->setObjectName(QStringLiteral("approval-detail"));
    // The member is a plain QWidget because CardLine is known in this source file alone;
    // setApproval casts it back.
    _detail = detail;
    _detailBox = spacedAbove(_detail, 6, this);
    column->addWidget(_detailBox);

    // 120 is the starting limit, until setBodyMaxHeight gives another.
    _body = new ApprovalBody(approval.body, 120, this);
    _bodyBox = spacedAbove(_body, 10, this);
    column->addWidget(_bodyBox);

    _approve = new QPushButton(this);
    _approve->setObjectName(QStringLiteral("approval-approve"));
    setButtonVariant(_approve, ButtonVariant::filled);
    makeCompact(_approve);
    _decline = new QPushButton(this);
    _decline->setObjectName(QStringLiteral("approval-decline"));
    setButtonVariant(_decline, ButtonVariant::outlined);
    makeCompact(_decline);
    connect(_approve, &QPushButton::clicked, this, [this] {
        // The id is read at the time of the click, so it is that of the latest setApproval.
        if (!_deciding)
            emit decided(_approval.id, true);
    });
    connect(_decline, &QPushButton::clicked, this, [this] {
        if (!_deciding)
            emit decided(_approval.id, false);
    });

    _buttonRow = new QWidget(this);
    auto *buttons = new QHBoxLayout(_buttonRow);
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(8);
    // The stretch comes first, so buttons added later by setDesktop stand at the right.
    buttons->addStretch(1);
    column->addWidget(_buttonRow);

    // setDesktop returns early when nothing changes, so the flag is first set to the opposite;
    // otherwise the buttons would never be put into the title row.
    _desktop = false;
    setDesktop(true);
    setApproval(approval);
    onLanguageChange(this, [this] { _applyTexts(); });
}

void ChatApprovalCard::setApproval(const Approval &approval)
{
    _approval = approval;
    static_cast<CardLine *>(_detail)->setText(approvalDetailLine(approval));
    // Hides the wrapping box rather than the line, so its top margin goes too.
    _detailBox->setVisible(!approvalDetailLine(approval).isEmpty());
    _body->setText(approval.body);
    _bodyBox->setVisible(!approval.body.isEmpty());
    _applyTexts();
}

void ChatApprovalCard::setDeciding(bool deciding)
{
    _deciding = deciding;
    _approve->setEnabled(!deciding);
    _decline->setEnabled(!deciding);
    _applyTexts();
}

void ChatApprovalCard::setDesktop(bool desktop)
{
    if (desktop == _desktop)
        return;
    _desktop = desktop;
    auto *buttons = static_cast<QHBoxLayout *>(_buttonRow->layout());
    // Adding a button to one row takes it out of the other and gives it that row's parent, so this
    // branch needs no removal.
    if (desktop) {
        _titleRow->addSpacing(12);
        _titleRow->addWidget(_approve, 0, Qt::AlignVCenter);
        _titleRow->addSpacing(8);
        _titleRow->addWidget(_decline, 0, Qt::AlignVCenter);
    } else {
        // Take the buttons and the spaces before them out of the title row.
        while (_titleRow->count() > 3)
            delete _titleRow->takeAt(3);
        buttons->addWidget(_approve);
        buttons->addWidget(_decline);
    }
    // On the desktop this row holds no buttons, and hiding it saves its top margin of 10.
    _buttonRow->setVisible(!desktop);
    updateGeometry();
}

void ChatApprovalCard::setBodyMaxHeight(int maxHeight) { _body->setMaxHeight(maxHeight); }

void ChatApprovalCard::_applyTexts()
{
    _title->setText(tx("Approval: ", "Freigabe: ") + approvalKindLabel(_approval.tool));
    // This button shows the progress for either answer, a decline included.
    _approve->setText(_deciding ? tx("Saving …", "Speichert …") : tx("Approve", "Freigeben"));
    _approve->setAccessibleName(_approve->text());
    _decline->setText(tx("Decline", "Ablehnen"));
    _decline->setAccessibleName(_decline->text());
}

void ChatApprovalCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardLook look;
    look.fill = cardColors().approvalCard;
    look.outline = cardColors().approvalCardOutline;
    look.radius = 20;
    paintCard(painter, QRectF(rect()), look);
}

} // namespace halvo
