#pragma once
#include "domain/Approval.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QScrollArea;
class QHBoxLayout;

namespace halvo {

class ThemedLabel;

// The kind of an approval by its tool, in the current language ("Send e-mail",
// "Add event", "Setup", else "Action").
QString approvalKindLabel(const QString &tool);
// The recipient and the subject, leaving out empty ones, joined by " · ".
QString approvalDetailLine(const Approval &approval);

// A scrollable box of plain text: as high as its text, but never higher than
// the height it is given; taller text scrolls inside with its scrollbar shown.
class ApprovalBody : public QWidget {
    Q_OBJECT
public:
    ApprovalBody(const QString &text, int maxHeight, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setMaxHeight(int maxHeight);
    int maxHeight() const { return _maxHeight; }
    QScrollArea *scrollArea() const { return _scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _textWidth(int width) const;

    ThemedLabel *_label;
    QScrollArea *_scroll;
    int _maxHeight;
};

// One pending approval of the chat's agent above the composer: what the agent
// wants to do, to whom, the text it wants to send, and the buttons to approve
// or decline. While a decision runs the approve button reads "Saving …" and
// both buttons are disabled.
class ChatApprovalCard : public QWidget {
    Q_OBJECT
public:
    explicit ChatApprovalCard(const Approval &approval, QWidget *parent = nullptr);

    const Approval &approval() const { return _approval; }
    void setApproval(const Approval &approval);
    void setDeciding(bool deciding);
    bool isDeciding() const { return _deciding; }
    // Desktop: the buttons stand in the title row; else in their own row.
    void setDesktop(bool desktop);
    void setBodyMaxHeight(int maxHeight);

signals:
    void decided(const QString &approvalId, bool approved);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _applyTexts();

    Approval _approval;
    bool _deciding = false;
    bool _desktop = true;
    ThemedLabel *_title;
    QWidget *_detailBox;
    QWidget *_detail;
    QWidget *_bodyBox;
    ApprovalBody *_body;
    QHBoxLayout *_titleRow;
    QWidget *_buttonRow;
    QPushButton *_approve;
    QPushButton *_decline;
};

} // namespace halvo
