// The wire formats of the service client: addresses, the error body, the
// turn request and the turn JSON, and event-stream text.
#include "domain/JsonWriter.h"
#include "data/runtime/AgentRuntime.h"
#include "data/runtime/AgentTurn.h"
#include "data/runtime/JsonInteger.h"
#include "data/runtime/ServerTexts.h"
#include "data/runtime/SseStreamParser.h"
#include "domain/Message.h"
#include "l10n/Language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <stdexcept>

namespace halvo {

namespace {

// Accepts a time as text or as a whole number. The number is turned into its decimal digits first,
// so both forms go through the same Timestamp::parse; any other type gives none.
std::optional<Timestamp> timestampValue(const QJsonValue &value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (const auto whole = jsonInteger(value))
        text = QString::number(*whole);
    else
        return std::nullopt;
    return Timestamp::parse(text);
}

// Non-empty entries, first occurrence only, at most `limit`.
QStringList filtered(const QStringList &items, qsizetype limit, const QStringList &excluded = {})
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &item : items) {
        // The limit counts kept entries, not entries looked at: with limit 3, "a", "", "a", "b",
        // "c", "d" gives "a", "b", "c".
        if (result.size() >= limit)
            break;
        if (item.isEmpty() || excluded.contains(item) || seen.contains(item))
            continue;
        seen.insert(item);
        result.append(item);
    }
    return result;
}

} // namespace

// The length is counted in UTF-16 units, so a character outside the basic plane takes two of the
// 80.
bool AgentRuntime::safeId(const QString &id)
{
    if (id.isEmpty() || id.size() > 80)
        return false;
    // As a path segment these would name this folder or the one above.
    if (id == u"." || id == u"..")
        return false;
    // Other special characters, such as "#" or "%", pass this rule; serviceUrl percent-encodes
    // them when it builds the path.
    for (const QChar c : id) {
        if (c == u'/' || c == u'?' || c == u'&' || c == u' ' || c == u'\n')
            return false;
    }
    return true;
}

std::optional<QUrl> AgentRuntime::parseAgentServiceUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A scheme has to be typed: in "localhost:8080" the part before the colon is read as the
    // scheme, so that text is refused below.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
        QUrl origin;
        origin.setScheme(scheme);
        origin.setHost(url.host());
        // Without a typed port this passes on -1, which QUrl takes as no port.
        origin.setPort(url.port());
        if (origin.isValid())
            return origin;
    }
    throw std::invalid_argument(tx("Check the address. For example http://192.168.1.20:8080",
                                   "Adresse prüfen. Zum Beispiel http://192.168.1.20:8080")
                                    .toStdString());
}

std::optional<QUrl> AgentRuntime::readableOrigin(const std::optional<QString> &address)
{
    if (!address)
        return std::nullopt;
    try {
        return parseAgentServiceUrl(*address);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

// Copies the template piece by piece and puts an encoded id in each slot:
// "/v1/agents/{}/alarms/{}" with "a1" and "x#2" gives "/v1/agents/a1/alarms/x%232". A wrong number
// of ids is a mistake in the calling code and throws std::invalid_argument, unlike a refused id or
// a missing origin, which give the empty failure.
QUrl AgentRuntime::serviceUrl(const std::optional<QUrl> &origin, QStringView pathTemplate, const QStringList &ids,
                              const QList<std::pair<QString, QString>> &query, IdCheck check)
{
    // Encoded, any text stays inside its segment; only these would name another path.
    const auto oneSegment = [](const QString &id) { return !id.isEmpty() && id != u"." && id != u".."; };
    QString path;
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype slot = pathTemplate.indexOf(u"{}", from);
        if (slot < 0) {
            path += pathTemplate.mid(from);
            break;
        }
        path += pathTemplate.mid(from, slot - from);
        if (next >= ids.size())
            throw std::invalid_argument("serviceUrl: fewer ids than slots in the path");
        const QString &id = ids[next++];
        if (!(check == IdCheck::segment ? oneSegment(id) : safeId(id)))
            throw AgentRuntimeException();
        // Percent-encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
        path += QString::fromLatin1(QUrl::toPercentEncoding(id));
        // Steps over the two characters of "{}". The search runs on the template and not on the
        // path built so far, so braces inside an id are not taken for a slot.
        from = slot + 2;
    }
    if (next != ids.size())
        throw std::invalid_argument("serviceUrl: more ids than slots in the path");
    if (!origin)
        throw AgentRuntimeException();

    QUrl url = *origin;
    // TolerantMode keeps the escapes made above. The default mode would treat the path as decoded
    // text and escape each "%" again, turning "%23" into "%2523".
    url.setPath(path, QUrl::TolerantMode);
    url.setFragment(QString());
    if (query.isEmpty()) {
        // A null query removes the "?" as well, along with any query the origin brought.
        url.setQuery(QString());
    } else {
        QByteArray encoded;
        for (const auto &[key, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Keys and values are encoded before they are joined, so only the separators added
            // here act as "=" and "&": the value "a&b" goes out as "a%26b".
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::TolerantMode);
    }
    return url;
}

QByteArray AgentRuntime::conversationBody(const QStringList &attachments, const QString &clientKey,
                                          const QStringList &files, const QString &text, const QStringList &tools,
                                          bool voice)
{
    JsonWriter writer;
    writer.beginObject().field(u"text", text);
    if (!clientKey.isEmpty())
        writer.field(u"clientKey", clientKey);
    if (voice)
        writer.field(u"voice", true);
    // Tools and attachments are cut to three entries and files to ten, after empty and repeated
    // ones have been dropped.
    writer.listIfAny(u"tools", filtered(tools, 3));
    writer.listIfAny(u"attachments", filtered(attachments, 3));
    // A file that goes as an attachment is not sent twice, even when the
    // attachment itself is past the limit.
    writer.listIfAny(u"files", filtered(files, 10, attachments));
    writer.endObject();
    return writer.take();
}

// Reads what it can from an error body and never fails on a damaged one: a body that is no JSON
// object leaves just the status, and each field that does not fit is left out on its own.
AgentRuntimeException AgentRuntime::limitFailure(int status, const QString &bodyText)
{
    AgentRuntimeException::Fields fields;
    fields.status = status;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bodyText.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject body = document.object();
        const QJsonValue text = body.value(u"error");
        const QJsonValue source = body.value(u"errorSource");
        if (text.isString()) {
            // When the service also sends errorSource, that wording is checked against the known
            // texts while "error" is the one shown. So the shown text may differ from the known
            // one, for example in another language.
            const QString wording = source.isString() ? source.toString() : text.toString();
            if (isKnownServerText(wording))
                fields.message = text.toString();
        }
        const QJsonValue runId = body.value(u"runId");
        if (runId.isString() && safeId(runId.toString()))
            fields.runId = runId.toString();
        const auto retry = jsonInteger(body.value(u"retryAfterSeconds"));
        // Values outside 1 to 60 are dropped, not moved to the nearest bound: 0 and 61 both leave
        // the field unset.
        if (retry && *retry >= 1 && *retry <= 60)
            fields.retryAfterSeconds = *retry;
    }
    // A known service text wins over this sentence, so it appears only when a 401 brought none.
    // The retry seconds are not carried over here.
    if (!fields.message && status == 401) {
        return AgentRuntimeException({.message = tx("Please sign in again.", "Bitte erneut anmelden."),
                                      .status = 401,
                                      .runId = fields.runId});
    }
    return AgentRuntimeException(std::move(fields));
}

QList<RunStep> AgentRuntime::parseSse(const QString &text)
{
    QList<RunStep> steps;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normalized.isEmpty())
        return steps;
    // Closes the last block so that the loop finds its end: "data: a\n\ndata: b" gains a blank
    // line and gives two blocks. If a single line feed was there already, one is left over, and
    // the loop stops there without another block.
    if (!normalized.endsWith(u"\n\n"))
        normalized += u"\n\n";
    // The view points into `normalized`, which must not change from here on.
    const QStringView all(normalized);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf(u"\n\n", start);
        if (end < 0)
            break;
        // A block from which no step can be read is skipped, and the following ones are still
        // read.
        if (auto step = SseStreamParser::readBlock(all.mid(start, end - start)))
            steps.append(std::move(*step));
        start = end + 2;
    }
    return steps;
}

std::optional<QString> AgentRuntime::_string(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Tries the forms in a fixed order: queued, then cancelled, then a reply. The first that fits
// wins, so a turn marked both queued and cancelled counts as queued if its message has a text id.
std::optional<AgentTurn> AgentRuntime::turnFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject turn = json.toObject();
    const QJsonValue message = turn.value(u"message");
    // A message of another type gives an empty object here, so the lookups below find nothing
    // instead of failing.
    const QJsonObject messageObject = message.toObject();

    // Only a real JSON true counts, not 1 or "true". A queued turn without a text id is not
    // refused here but goes on to the other two forms.
    if (turn.value(u"queued") == QJsonValue(true) && message.isObject() && messageObject.value(u"id").isString()) {
        AgentTurn queued;
        queued.queued = true;
        queued.userMessageId = messageObject.value(u"id").toString();
        queued.userCreatedAt = timestampValue(messageObject.value(u"createdAt"));
        return queued;
    }
    if (turn.value(u"cancelled") == QJsonValue(true)) {
        AgentTurn cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    const QJsonValue replyValue = turn.value(u"reply");
    const QJsonObject reply = replyValue.toObject();
    // Only the type is checked, so an empty reply text still makes a valid turn.
    if (!replyValue.isObject() || !reply.value(u"text").isString())
        return std::nullopt;

    AgentTurn result;
    result.text = reply.value(u"text").toString().trimmed();
    result.weekPlan = turn.value(u"weekPlan") == QJsonValue(true);
    if (message.isObject()) {
        // Trimmed, and none when blank, whereas the id of a queued turn above is taken as it came.
        result.userMessageId = _string(messageObject.value(u"id"));
        result.userCreatedAt = timestampValue(messageObject.value(u"createdAt"));
    }
    result.replyId = _string(reply.value(u"id"));
    result.replyCreatedAt = timestampValue(reply.value(u"createdAt"));
    if (const QJsonValue usage = reply.value(u"usage"); usage.isObject())
        result.usage = ResponseUsage::fromJson(usage.toObject(), QStringLiteral("reply.usage"));
    result.researchReport = ResearchReport::fromJson(reply.value(u"researchReport"));
    result.files = messageFiles(reply.value(u"files"));
    if (const QJsonValue marker = turn.value(u"contextMarker"); marker.isObject())
        result.contextMarker = marker.toObject();
    // Absent and null both mean no dream memory. Any other type that is not a text breaks the
    // whole turn, while most odd fields here are just left unset.
    const QJsonValue dream = turn.value(u"dreamMemory");
    if (dream.isString())
        result.dreamMemory = dream.toString();
    else if (!dream.isUndefined() && !dream.isNull())
        throw std::runtime_error("the turn's dream memory is not a text");
    // Each part is read on its own, so a task with a title but no due date still sets the title.
    if (const QJsonValue task = turn.value(u"task"); task.isObject()) {
        const QJsonObject t = task.toObject();
        result.taskId = _string(t.value(u"id"));
        result.taskTitle = _string(t.value(u"title"));
        result.taskDue = _string(t.value(u"due"));
    }
    if (const QJsonValue approval = turn.value(u"approval"); approval.isObject()) {
        const QJsonObject a = approval.toObject();
        result.approvalId = _string(a.value(u"id"));
        result.approvalRecipient = _string(a.value(u"recipient"));
        result.approvalSubject = _string(a.value(u"subject"));
        result.approvalBody = _string(a.value(u"body"));
        result.approvalTool = _string(a.value(u"tool"));
        // Kept as the whole JSON object, without looking at its keys; any other type leaves it
        // unset.
        if (const QJsonValue payload = a.value(u"payload"); payload.isObject())
            result.approvalPayload = payload.toObject();
    }
    return result;
}

} // namespace halvo
