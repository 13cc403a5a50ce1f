#include "domain/Workspace.h"

#include "domain/JsonWriter.h"
#include "domain/JsonRead.h"
#include "domain/SharedRecord.h"
#include "l10n/Language.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace halvo {

namespace {

Workspace::Data indexed(Workspace::Data data)
{
    data.messages.ensureIndexed();
    return data;
}

} // namespace

Workspace::Workspace(Data data)
    : _d(std::make_shared<const Data>(indexed(std::move(data))))
    , _tasksJson(std::make_shared<const EncodingOnce>())
    , _approvalsJson(std::make_shared<const EncodingOnce>())
{
}

Workspace seedWorkspace()
{
    return Workspace(Workspace::Data{});
}

bool Workspace::isAllowedChatTextScale(double scale)
{
    return scale == 0.875 || scale == 0.9375 || scale == 1.0 || scale == 1.125;
}

Workspace Workspace::copyWith(const Changes &c) const
{
    Data d = data();
    applyChange(d.accountEmail, c.accountEmail);
    applyChange(d.agents, c.agents);
    applyChange(d.aiConsent, c.aiConsent);
    applyChange(d.apiToken, c.apiToken);
    applyChange(d.apiUserId, c.apiUserId);
    applyChange(d.appearance, c.appearance);
    applyChange(d.approvals, c.approvals);
    applyChange(d.avatarPresets, c.avatarPresets);
    applyChange(d.chatTextScale, c.chatTextScale);
    applyChange(d.guestUsage, c.guestUsage);
    applyChange(d.hasSeenWelcome, c.hasSeenWelcome);
    applyChange(d.language, c.language);
    applyChange(d.messages, c.messages);
    applyChange(d.onboardingCompleted, c.onboardingCompleted);
    applyChange(d.profileName, c.profileName);
    applyChange(d.tasks, c.tasks);
    if (c.clearAccountEmail)
        d.accountEmail.reset();
    if (c.clearAccountKey)
        d.accountKey.reset();
    Workspace result(std::move(d));
    if (!c.tasks)
        result._tasksJson = _tasksJson;
    if (!c.approvals)
        result._approvalsJson = _approvalsJson;
    return result;
}

std::optional<Workspace> Workspace::withMessage(const QString &id, const Message &message) const
{
    Data d = data();
    if (!d.messages.replace(id, message))
        return std::nullopt;
    Workspace result(std::move(d));
    result._tasksJson = _tasksJson;
    result._approvalsJson = _approvalsJson;
    return result;
}

std::optional<Agent> Workspace::agent(const QString &id) const
{
    for (const Agent &a : agents())
        if (a.id() == id)
            return a;
    return std::nullopt;
}

QList<Message> Workspace::conversation(const QString &agentId) const
{
    QList<Message> result = messages().ofAgent(agentId);
    // begin() would give an agent without messages an allocation of its own.
    if (result.size() > 1)
        std::stable_sort(result.begin(), result.end(),
                         [](const Message &a, const Message &b) { return a.createdAt().isBefore(b.createdAt()); });
    return result;
}

bool Workspace::isAgentWorking(const QString &agentId) const
{
    const auto found = agent(agentId);
    if (!found || found->status() != AgentStatus::active)
        return false;
    if (messages().hasOpenReply(agentId))
        return true;
    for (const AgentTask &t : tasks())
        if (t.agentId == agentId && t.status == TaskStatus::inProgress)
            return true;
    return false;
}

QSet<QString> Workspace::workingAgentIds() const
{
    QSet<QString> busy;
    for (const AgentTask &task : tasks())
        if (task.status == TaskStatus::inProgress)
            busy.insert(task.agentId);
    QSet<QString> working;
    for (const Agent &agent : agents())
        if (agent.status() == AgentStatus::active
            && (busy.contains(agent.id()) || messages().hasOpenReply(agent.id())))
            working.insert(agent.id());
    return working;
}

QList<AvatarPreset> Workspace::allAvatarPresets() const
{
    return avatarPresets() + builtInAvatarPresets();
}

std::optional<AvatarPreset> Workspace::avatarPreset(const QString &id) const
{
    for (const AvatarPreset &p : avatarPresets())
        if (p.id == id)
            return p;
    for (const AvatarPreset &p : builtInAvatarPresets())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// ---- writing -------------------------------------------------------------

qsizetype Workspace::Encoded::size() const
{
    qsizetype total = 0;
    for (const QByteArrayView piece : pieces)
        total += piece.size();
    return total;
}

Workspace::Encoded Workspace::encode() const
{
    Encoded out;
    // The messages come in runs of several dozen, one piece each.
    out.pieces.reserve(size_t(2 * agents().size() + messages().size() / 32 + 16));

    out.pieces.push_back("{\"version\":1,\"agents\":[");
    bool firstAgent = true;
    for (const Agent &agent : agents()) {
        if (!firstAgent)
            out.pieces.push_back(",");
        firstAgent = false;
        out.pieces.push_back(agent.encodedJson());
    }
    out.pieces.push_back("],\"messages\":[");
    messages().appendEncoded(out.pieces);
    out.pieces.push_back("],\"tasks\":");

    // Tasks and approvals are encoded once per list and kept while the list stays.
    const Data &d = data();
    const auto list = [](const auto &records) {
        JsonWriter w;
        w.beginArray();
        for (const auto &record : records)
            record.writeJson(w);
        w.endArray();
        return w.take();
    };
    out.pieces.push_back(_tasksJson->get([&] { return list(d.tasks); }));
    out.pieces.push_back(",\"approvals\":");
    out.pieces.push_back(_approvalsJson->get([&] { return list(d.approvals); }));

    // The rest is small; it is encoded afresh each time.
    {
        JsonWriter t;
        t.beginObject();
        t.key(u"avatarPresets").beginArray();
        for (const AvatarPreset &preset : d.avatarPresets)
            preset.writeJson(t);
        t.endArray();
        t.field(u"appearance", enumName(d.appearance)).field(u"language", d.language);
        t.key(u"chatTextScale").real(d.chatTextScale);
        t.field(u"profileName", d.profileName)
            .fieldIfSet(u"agentServiceUrl", d.agentServiceUrl)
            .fieldIfSet(u"accountEmail", d.accountEmail)
            .fieldIfSet(u"apiUserId", d.apiUserId)
            .field(u"hasSeenWelcome", d.hasSeenWelcome)
            .field(u"aiConsent", d.aiConsent)
            .field(u"onboardingCompleted", d.onboardingCompleted)
            .fieldIfSet(u"deviceId", d.deviceId);
        if (d.guest)
            t.field(u"guest", true);
        if (d.guestUsage)
            t.key(u"guestUsage").value(QJsonValue(*d.guestUsage));
        t.endObject();
        out._tail = t.take();
    }
    // The tail is a whole object "{...}"; its opening brace becomes the comma
    // that follows the messages array.
    out._tail[0] = ',';
    out.pieces.push_back(out._tail);
    return out;
}

QByteArray Workspace::toJson() const
{
    const Encoded encoded = encode();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (const QByteArrayView piece : encoded.pieces)
        bytes.append(piece);
    return bytes;
}

// ---- reading -------------------------------------------------------------

namespace {

[[noreturn]] void damaged()
{
    throw WorkspaceFormatException(tx("The workspace file is damaged and could not be read.",
                                      "Die Datei des Arbeitsbereichs ist beschädigt und konnte nicht gelesen werden."));
}

// Where the items of the document's "messages" array lie in the file: the
// array's brackets and the commas between its items.
struct MessagesArea {
    qsizetype open = -1;
    qsizetype close = -1;
    std::vector<qsizetype> commas;
};

// One pass over the bytes that follows strings and nesting only. It answers
// for a document whose top level is an object with exactly one "messages"
// key; it validates nothing, since every part is parsed afterwards.
std::optional<MessagesArea> findMessages(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\n' || p[i] == '\r' || p[i] == '\t'))
        ++i;
    if (i == n || p[i] != '{')
        return std::nullopt;
    MessagesArea area;
    int depth = 0;
    bool inMessages = false;
    int messagesKeys = 0;
    QByteArrayView lastString;
    bool lastEscaped = false;
    QByteArrayView key;
    for (; i < n; ++i) {
        switch (p[i]) {
        case '"': {
            // The string ends at the next quote that is not escaped, that is
            // not preceded by an odd run of backslashes.
            const qsizetype start = ++i;
            for (;;) {
                const void *quote = std::memchr(p + i, '"', size_t(n - i));
                if (!quote)
                    return std::nullopt;
                i = static_cast<const char *>(quote) - p;
                qsizetype backslashes = 0;
                while (i - backslashes > start && p[i - backslashes - 1] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0)
                    break;
                ++i;
            }
            if (depth == 1) {
                lastString = QByteArrayView(p + start, i - start);
                lastEscaped = std::memchr(p + start, '\\', size_t(i - start)) != nullptr;
            }
            break;
        }
        case ':':
            if (depth == 1) {
                // An escaped key might spell "messages" another way.
                if (lastEscaped)
                    return std::nullopt;
                key = lastString;
                if (key == "messages")
                    ++messagesKeys;
            }
            break;
        case '{':
        case '[':
            if (++depth == 2 && p[i] == '[' && key == "messages" && area.open < 0) {
                area.open = i;
                inMessages = true;
            }
            break;
        case '}':
        case ']':
            if (depth == 2 && inMessages) {
                area.close = i;
                inMessages = false;
            }
            if (--depth < 0)
                return std::nullopt;
            break;
        case ',':
            if (depth == 2 && inMessages)
                area.commas.push_back(i);
            break;
        default:
            break;
        }
    }
    if (messagesKeys != 1 || area.open < 0 || area.close < 0)
        return std::nullopt;
    return area;
}

// Below this many messages a file is read on one thread.
constexpr qsizetype messagesPerThread = 512;
constexpr int mostThreads = 4;
constexpr qsizetype runItems = 64;

// The messages of a large file, parsed and decoded in slices on several
// threads, and the rest of the document without them; none when the file is
// small or anything fails, and the caller then reads the file whole, which
// gives the failure its usual message.
//
// A slice is one or more whole items of the array. When the document with an
// empty messages array and every slice (as an array of its own, not empty)
// parse, the file is one valid document with exactly these values.
struct SplitDocument {
    QJsonObject rest;
    QList<Message> messages;
};

std::optional<SplitDocument> readInSlices(const QByteArray &bytes)
{
    const int threads = std::min(QThread::idealThreadCount(), mostThreads);
    if (threads < 2 || bytes.size() < 64 * 1024)
        return std::nullopt;
    const std::optional<MessagesArea> area = findMessages(bytes);
    if (!area)
        return std::nullopt;
    const qsizetype items = qsizetype(area->commas.size()) + 1;
    const int slices = int(std::min<qsizetype>(threads, items / messagesPerThread));
    if (slices < 2)
        return std::nullopt;

    // Slices of about equal bytes, each ending at a comma between items.
    std::vector<qsizetype> bounds{area->open};
    for (int s = 1; s < slices; ++s) {
        const qsizetype target = area->open + (area->close - area->open) * s / slices;
        const auto comma = std::lower_bound(area->commas.cbegin(), area->commas.cend(), target);
        if (comma != area->commas.cend() && *comma > bounds.back())
            bounds.push_back(*comma);
    }
    bounds.push_back(area->close);

    const size_t count = bounds.size() - 1;
    std::vector<QList<Message>> decoded(count);
    std::vector<char> failed(count, 0);
    // Each thread parses its slice in short runs of items, one after the
    // other in the same buffers: the parsed form of a whole slice would take
    // several times the file's size in fresh memory, and fresh memory costs
    // more than the parsing.
    const auto readRun = [&bytes](qsizetype from, qsizetype to, QByteArray &buffer, QList<Message> &messages) {
        buffer.resize(0);
        buffer.append('[').append(QByteArrayView(bytes.constData() + from + 1, to - from - 1)).append(']');
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(buffer, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return false;
        const QJsonArray array = document.array();
        if (array.isEmpty())
            return false;
        for (const QJsonValue &item : array) {
            if (!item.isObject())
                return false;
            messages << Message::fromJson(item.toObject(), QStringLiteral("messages"));
        }
        return true;
    };
    const auto readSlice = [&](size_t s) {
        try {
            const auto first = std::upper_bound(area->commas.cbegin(), area->commas.cend(), bounds[s]);
            const auto last = std::lower_bound(first, area->commas.cend(), bounds[s + 1]);
            QList<Message> &messages = decoded[s];
            messages.reserve(last - first + 1);
            QByteArray buffer;
            qsizetype from = bounds[s];
            for (auto comma = first; last - comma > runItems; comma += runItems) {
                if (!readRun(from, *(comma + runItems - 1), buffer, messages)) {
                    failed[s] = 1;
                    return;
                }
                from = *(comma + runItems - 1);
            }
            if (!readRun(from, bounds[s + 1], buffer, messages))
                failed[s] = 1;
        } catch (...) {
            failed[s] = 1;
        }
    };
    // The helpers are joined however this function is left.
    struct Helpers {
        std::vector<std::thread> threads;
        ~Helpers()
        {
            for (std::thread &thread : threads)
                thread.join();
        }
    } helpers;
    helpers.threads.reserve(count - 1);
    for (size_t s = 1; s < count; ++s) {
        try {
            helpers.threads.emplace_back(readSlice, s);
        } catch (const std::system_error &) {
            readSlice(s); // no thread to spare: this one reads it
        }
    }
    readSlice(0);

    // Meanwhile the rest of the document, with the messages array emptied.
    QByteArray rest;
    rest.reserve(area->open + 1 + bytes.size() - area->close);
    rest.append(QByteArrayView(bytes).first(area->open + 1)).append(QByteArrayView(bytes).sliced(area->close));
    QJsonParseError error;
    const QJsonDocument restDocument = QJsonDocument::fromJson(rest, &error);
    for (std::thread &thread : std::exchange(helpers.threads, {}))
        thread.join();

    if (error.error != QJsonParseError::NoError || !restDocument.isObject())
        return std::nullopt;
    const QJsonValue emptied = restDocument.object().value(u"messages");
    if (!emptied.isArray() || !emptied.toArray().isEmpty())
        return std::nullopt;
    SplitDocument split;
    qsizetype total = 0;
    for (size_t s = 0; s < count; ++s) {
        if (failed[s])
            return std::nullopt;
        total += decoded[s].size();
    }
    split.messages.reserve(total);
    for (QList<Message> &messages : decoded)
        split.messages.append(std::move(messages));
    split.rest = restDocument.object();
    return split;
}

} // namespace

Workspace Workspace::fromJson(const QByteArray &bytes)
{
    // The messages are most of a large file: they are read on several
    // threads at once.
    if (std::optional<SplitDocument> split = readInSlices(bytes)) {
        return fromDocument(split->rest, &split->messages); }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        damaged();
    return fromJson(document.object());
}

Workspace Workspace::fromJson(const QJsonObject &document)
{
    return fromDocument(document, nullptr);
}

Workspace Workspace::fromDocument(const QJsonObject &document, QList<Message> *messages)
{
    const QJsonValue version = document.value(u"version");
    if (!version.isDouble() || version.toDouble() != 1.0)
        throw WorkspaceFormatException(tx("Unknown workspace version.", "Unbekannte Version des Arbeitsbereichs."));

    const json::Fields f(document, QString());
    const auto list = [&f](QStringView key, auto read) {
        const QJsonArray array = f.array(key);
        using Record = decltype(read(QJsonObject(), QString()));
        QList<Record> records;
        records.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString path = QStringLiteral("%1[%2]").arg(key).arg(i);
            if (!array[i].isObject())
                json::failAt(path);
            records << read(array[i].toObject(), path);
        }
        return records;
    };

    Data d;
    d.agents = list(u"agents", [](const QJsonObject &o, const QString &p) { return Agent::fromJson(o, p); });
    if (messages)
        d.messages = std::move(*messages);
    else
        d.messages = list(u"messages", [](const QJsonObject &o, const QString &p) { return Message::fromJson(o, p); });
    d.tasks = list(u"tasks", [](const QJsonObject &o, const QString &p) { return AgentTask::fromJson(o, p); });
    d.approvals = list(u"approvals", [](const QJsonObject &o, const QString &p) { return Approval::fromJson(o, p); });
    if (!json::isAbsent(f.value(u"avatarPresets")))
        d.avatarPresets = list(u"avatarPresets", [](const QJsonObject &o, const QString &p) { return AvatarPreset::fromJson(o, p); });
    d.appearance = f.enumeration<Appearance>(u"appearance");
    d.language = f.string(u"language", QString());
    const QJsonValue scale = f.value(u"chatTextScale");
    d.chatTextScale = scale.isDouble() && isAllowedChatTextScale(scale.toDouble()) ? scale.toDouble() : 1.0;
    d.profileName = f.string(u"profileName");
    d.agentServiceUrl = f.optionalString(u"agentServiceUrl");
    d.apiToken = f.optionalString(u"apiToken");
    d.accountKey = f.optionalString(u"accountKey");
    d.accountEmail = f.optionalString(u"accountEmail");
    d.apiUserId = f.optionalString(u"apiUserId");
    d.hasSeenWelcome = f.boolean(u"hasSeenWelcome", false);
    d.aiConsent = f.boolean(u"aiConsent", false);
    d.onboardingCompleted = f.boolean(u"onboardingCompleted", false);
    d.deviceId = f.optionalString(u"deviceId");
    d.guest = f.value(u"guest") == QJsonValue(true);
    const QJsonValue guestUsage = f.value(u"guestUsage");
    if (guestUsage.isObject())
        d.guestUsage = guestUsage.toObject();
    return Workspace(std::move(d));
}

} // namespace halvo
