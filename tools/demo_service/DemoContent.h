#pragma once
#include <QString>
#include <QStringList>

namespace halvo::demo {

// The reply that an agent of the demo service writes to a message: a few
// paragraphs of Markdown with a heading, a list, a code block, a table and a link.
QString demoReply(const QString &agentName, const QString &userText);

// The reply to a guest: the same shape, but about what a guest meets; the
// guest interface answers in one piece, not word by word.
QString guestReply(const QString &userText);

// The text cut into the pieces that the reply stream sends one by one: each
// word with the white space after it, so that the pieces joined give the text.
QStringList wordPieces(const QString &text);

} // namespace halvo::demo
