/*
 * Lays a large editor for one draft over the window and keeps it in step with its owner. Edits in
 * the field go out through draftEdited and then refresh the send button and the counter; changes
 * from outside come in through setDraft. The constructor builds the whole page, open() then
 * presents it and places the cursor. Send and the back control both end in finish(), with true and
 * false.
 */
#include "features/chat/FullScreenComposer.h"

#include "application/rules/ComposerRules.h"
#include "design/GlyphButton.h"
#include "design/PageFrame.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/ComposerField.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

FullScreenComposer::FullScreenComposer(QWidget *context, const QString &agentName, const QString &draft,
                                       double textScale, std::function<bool(const QString &)> canSend)
    : Overlay(context), _canSend(std::move(canSend))
{
    setObjectName(QStringLiteral("fullscreen-composer"));
    PageOptions options;
    options.onBack = [this] { finish(false); };
    auto *frame = new PageFrame(Text([agentName] {
                                    return tx(QStringLiteral("Message to ") + agentName + QStringLiteral(" …"),
                                              QStringLiteral("Nachricht an ") + agentName + QStringLiteral(" …"));
                                }),
                                std::move(options), this);
    // Has to be set before the field and the counter are made, which take it as their parent.
    _page = frame;
    ScreenTopBar *bar = frame->topBar();
    bar->titleLabel()->setTextStyle(currentTheme().text.titleMedium);
    // Leaving the full screen keeps the draft: the bar's back control collapses the field.
    GlyphButton *collapse = bar->backButton();
    collapse->setObjectName(QStringLiteral("composer-collapse"));
    collapse->setGlyph(QStringLiteral("close_fullscreen"));
    collapse->setGlyphColor(ColorRole::onSurfaceVariant);
    bindText(collapse, Text("Close full screen", "Vollbild schließen"), TextSlot::accessibleName);
    bindText(collapse, Text("Close full screen", "Vollbild schließen"), TextSlot::toolTip);
    _send = GlyphButton::make(nullptr, QStringLiteral("arrow_upward"), QStringLiteral("fullscreen-send"),
                              Text("Send message", "Nachricht senden"), 20, 44);
    _send->setFilled(true);
    connect(_send, &QAbstractButton::clicked, this, [this] { finish(true); });
    bar->addAction(_send);

    auto *editor = new QWidget;
    auto *body = new QVBoxLayout(editor);
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(4);
    // A line limit of 0 lets the field fill its place; the expanding policy and the stretch of 1
    // below then give it all the height the counter leaves.
    _field = new ComposerField(maxDraftLength, 0, _page);
    _field->setObjectName(QStringLiteral("fullscreen-input"));
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const ComposerTextSize size = fullScreenComposerTextSize(textScale);
    _field->setTextPixelSize(size.pixels, size.lineHeight);
    _field->setPlainText(draft);
    bindText(_field, Text([agentName] {
                 return tx(QStringLiteral("Message to ") + agentName, QStringLiteral("Nachricht an ") + agentName);
             }),
             TextSlot::accessibleName);
    body->addWidget(_field, 1);
    _counter = new ThemedLabel({}, currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant), _page);
    _counter->setObjectName(QStringLiteral("fullscreen-counter"));
    _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _counter->setSingleLine(true);
    body->addWidget(_counter);
    frame->setBody(editor);

    // Connected after the starting draft was set, so that draft is not reported back as an edit.
    // The button and counter have heard nothing of it either, hence the direct _refresh() below.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        emit draftEdited(_field->toPlainText());
        _refresh();
    });
    _refresh();
}

void FullScreenComposer::open()
{
    present();
    // Focus is asked for once the page is presented. textCursor() returns a copy, so moving it has
    // no effect until it is set again.
    _field->setFocus();
    QTextCursor cursor = _field->textCursor();
    cursor.movePosition(QTextCursor::End);
    _field->setTextCursor(cursor);
}

void FullScreenComposer::setDraft(const QString &draft)
{
    // Ends the echo: an edit sent out by draftEdited may come straight back here. Setting the same
    // text again would reset the cursor and emit another edit.
    if (draft == _field->toPlainText())
        return;
    // Read before setPlainText, which moves the cursor to the start. With the cursor at 12 and a
    // new draft of 5 characters it lands at 5.
    const int position = _field->textCursor().position();
    _field->setPlainText(draft);
    QTextCursor cursor = _field->textCursor();
    cursor.setPosition(qMin(position, int(draft.size())));
    _field->setTextCursor(cursor);
}

void FullScreenComposer::layoutPanel()
{
    _page->setGeometry(rect());
}

void FullScreenComposer::_refresh()
{
    const QString draft = _field->toPlainText();
    // An empty `canSend` leaves Send disabled. The count below is in UTF-16 units, so an emoji can
    // count as two.
    _send->setEnabled(_canSend && _canSend(draft));
    _counter->setText(QStringLiteral("%1/%2").arg(draft.size()).arg(maxDraftLength));
}

} // namespace halvo
