// The demo's prompt refinement: no model behind it, but a tidy-up that always
// gives the same suggestion for the same draft, shaped by what the text is
// for and kept within the field's limit.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QRegularExpression>
#include <QStringList>

namespace halvo::demo {

namespace {

// What the app refines: a chat message, a task's title, an agent's
// instructions and a memory entry.
const QStringList purposes{QStringLiteral("message"), QStringLiteral("context"), QStringLiteral("instructions"),
                           QStringLiteral("memory")};

QString capitalised(QString line)
{
    if (!line.isEmpty())
        line[0] = line[0].toUpper();
    return line;
}

// A line that stops on a letter or digit gets its full stop.
QString sentence(const QString &line)
{
    return !line.isEmpty() && line.back().isLetterOrNumber() ? line + QLatin1Char('.') : line;
}

// The draft's lines with their white space made single and trimmed, without
// blank lines at either end, and at most one blank line between paragraphs.
QStringList tidyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString tidy = line.simplified();
        if (!tidy.isEmpty() || (!lines.isEmpty() && !lines.back().isEmpty()))
            lines << tidy;
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString refined(const QString &text, const QString &purpose)
{
    QStringList lines = tidyLines(text);
    // A task's title and a memory entry are one line; a title has no full stop.
    if (purpose == QLatin1String("context") || purpose == QLatin1String("memory")) {
        lines.removeAll(QString());
        const QString line = capitalised(lines.join(QLatin1Char(' ')));
        if (purpose == QLatin1String("memory"))
            return sentence(line);
        QString title = line;
        while (title.endsWith(QLatin1Char('.')))
            title.chop(1);
        return title;
    }
    // A message and instructions keep their lines; each starts in capitals and
    // ends as a sentence (a list item after its marker).
    for (QString &line : lines) {
        static const QRegularExpression marker(QStringLiteral("^([-*•] |\\d+[.)] )"));
        const qsizetype start = marker.match(line).capturedLength();
        line = line.left(start) + sentence(capitalised(line.mid(start)));
    }
    return lines.join(QLatin1Char('\n'));
}

// The text within `maxLength`, cut after a whole word with an ellipsis.
QString withinLimit(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    QString cut = text.left(maxLength - 1);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (!text[cut.size()].isSpace() && space > 0)
        cut.truncate(space);
    while (!cut.isEmpty() && !cut.back().isLetterOrNumber())
        cut.chop(1);
    return cut + QChar(0x2026);
}

} // namespace

void DemoService::addPromptRoutes()
{
    routeSigned(QStringLiteral("POST"), QStringLiteral("/v1/prompts/prepare"), &DemoService::preparePrompt);
}

Reply DemoService::preparePrompt(const Request &request, Account &account)
{
    const QJsonObject body = bodyOf(request);
    const QString text = stringOf(body, "text");
    const QString purpose = stringOf(body, "purpose");
    const int maxLength = body.value(u"maxLength").toInt();
    if (!purposes.contains(purpose) || maxLength < 2)
        return checkDetails(request);
    if (text.trimmed().isEmpty())
        return refusal(request, 400, QStringLiteral("Bitte einen Text angeben."),
                       QStringLiteral("Please give a text."));
    if (body.contains(u"agentId") && indexById(account.agents, stringOf(body, "agentId")) < 0)
        return notFound(request);
    const QString suggestion = withinLimit(refined(text, purpose), maxLength);
    Reply answer = Reply::json(200, QJsonObject{{QStringLiteral("text"), suggestion}});
    // A moment of thought, so that the button's spinner shows.
    answer.headDelayMs = 8 * _options.wordDelayMs;
    return answer;
}

} // namespace halvo::demo
