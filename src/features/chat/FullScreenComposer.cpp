#include "features/chat/FullScreenComposer.h"

#include "design/FullScreenPage.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "design/GlyphButton.h"
#include "features/chat/ComposerField.h"
#include "features/chat/ComposerRules.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvo {

FullScreenComposer::FullScreenComposer(QWidget *context, const QString &agentName, const QString &draft,
                                       double textScale, std::function<bool(const QString &)> canSend)
    : Overlay(context), _canSend(std::move(canSend))
{
    setObjectName(QStringLiteral("fullscreen-composer"));
    const FullScreenPage frame = makeFullScreenPage(this, 8);
    _page = frame.page;
    QVBoxLayout *column = frame.column;
    QWidget *bar = frame.bar;
    QHBoxLayout *row = frame.barRow;
    auto *collapse = GlyphButton::make(bar, QStringLiteral("close_fullscreen"), QStringLiteral("composer-collapse"),
                                          Text("Close full screen", "Vollbild schließen"), 22);
    connect(collapse, &QAbstractButton::clicked, this, [this] { finish(false); });
    row->addWidget(collapse);
    auto *title = new ThemedLabel({}, currentTheme().text.titleMedium, bar);
    title->setSingleLine(true);
    bindText(title, Text([agentName] {
                 return tx(QStringLiteral("Message to ") + agentName + QStringLiteral(" …"),
                           QStringLiteral("Nachricht an ") + agentName + QStringLiteral(" …"));
             }));
    row->addWidget(title, 1);
    _send = GlyphButton::make(bar, QStringLiteral("arrow_upward"), QStringLiteral("fullscreen-send"),
                                 Text("Send message", "Nachricht senden"), 20, 44);
    _send->setFilled(true);
    connect(_send, &QAbstractButton::clicked, this, [this] { finish(true); });
    row->addWidget(_send);
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(4);
    _field = new ComposerField(maxDraftLength, 0, _page);
    _field->setObjectName(QStringLiteral("fullscreen-input"));
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _field->setTextPixelSize(fullScreenComposerTextSize(textScale).pixels);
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
    column->addLayout(body, 1);

    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        emit draftEdited(_field->toPlainText());
        _refresh();
    });
    _refresh();
}

void FullScreenComposer::open()
{
    present();
    _field->setFocus();
    QTextCursor cursor = _field->textCursor();
    cursor.movePosition(QTextCursor::End);
    _field->setTextCursor(cursor);
}

void FullScreenComposer::setDraft(const QString &draft)
{
    if (draft == _field->toPlainText())
        return;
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
    _send->setEnabled(_canSend && _canSend(draft));
    _counter->setText(QStringLiteral("%1/%2").arg(draft.size()).arg(maxDraftLength));
}

} // namespace halvo
