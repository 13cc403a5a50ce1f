/*
 * Builds the canned Markdown replies and cuts text into the pieces that are streamed. Both replies
 * put the opening words of the user's message into a fixed template, so the same input gives the
 * same text. The functions keep no state between calls, apart from a compiled pattern, and can be
 * called in any order.
 */
#include "DemoContent.h"

#include <QRegularExpression>

namespace halvo::demo {

namespace {

// The first words of the message, as the reply's topic.
QString topicOf(const QString &userText)
{
    const QStringList words = userText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString topic = words.mid(0, 6).join(QLatin1Char(' '));
    if (words.size() > 6)
        topic += QStringLiteral(" …");
    return topic.isEmpty() ? QStringLiteral("your message") : topic;
}

} // namespace

QString demoReply(const QString &agentName, const QString &userText)
{
    // Both markers are filled by one arg call. With two calls in a row, a "%2" inside the agent's
    // name would be taken for the marker and replaced by the topic.
    return QStringLiteral(
               "## %1 on “%2”\n"
               "\n"
               "Thanks for your message. This is the demo service answering: every reply has the same shape, "
               "so you can watch how Halvo shows a streamed answer.\n"
               "\n"
               "- **Streaming:** the text arrives word by word over the reply stream.\n"
               "- **Stopping:** press Stop while it streams, and the service cancels the run.\n"
               "- **Recovery:** quit Halvo in the middle of an answer and start it again; "
               "the reply is replayed or fetched.\n"
               "\n"
               "```cpp\n"
               "// One event of the reply stream\n"
               "id: 7\n"
               "event: token\n"
               "data: word\n"
               "```\n"
               "\n"
               "| Part | What it shows |\n"
               "|---|---|\n"
               "| Heading | the title above |\n"
               "| List | three short points |\n"
               "| Code | one block with a language |\n"
               "\n"
               "More about the format: [CommonMark](https://commonmark.org).")
        .arg(agentName, topicOf(userText));
}

QString guestReply(const QString &userText)
{
    return QStringLiteral(
               "## Halvo on “%1”\n"
               "\n"
               "Thanks for your message. This is the demo service answering a guest: a guest's reply comes in one "
               "piece, so Halvo shows it once it is complete.\n"
               "\n"
               "- **No account:** your guest chats stay on this device.\n"
               "- **Allowance:** a guest has a token allowance with a daily limit.\n"
               "- **Signing in:** sign in or create an account, and your guest chats come along.\n"
               "\n"
               "| Part | What it shows |\n"
               "|---|---|\n"
               "| Heading | the title above |\n"
               "| List | three short points |\n"
               "\n"
               "More about the format: [CommonMark](https://commonmark.org).")
        .arg(topicOf(userText));
}

QStringList wordPieces(const QString &text)
{
    // White space goes to the word before it, since the match is greedy; only space at the very
    // start of the text joins the word after it. "a  b" gives "a  " and "b". Text without any word
    // gives no pieces, so its white space is lost.
    static const QRegularExpression piece(QStringLiteral("\\s*\\S+\\s*"));
    QStringList pieces;
    auto it = piece.globalMatch(text);
    while (it.hasNext())
        pieces << it.next().captured();
    return pieces;
}

} // namespace halvo::demo
