/*
 * Checks how a workspace is read from JSON and written back: which odd values give way to
 * defaults, which stop the reading with a WorkspaceFormatException, and that the saved bytes are
 * exact. The tables of tolerated and refused values change one value of a small valid document
 * through withValue; readout then turns a loaded field into text. Other tests build long message
 * lists, to compare reading in slices with reading whole and saves that reuse kept bytes with
 * fresh encodings. Rows that run outside a LanguageScope expect German texts.
 */
#include "domain/Workspace.h"
#include "l10n/Language.h"
#include "support/LanguageScope.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace halvo;

namespace {

// One record of every kind, with only the required keys.
const char *const minimalDocument = R"({
  "version": 1,
  "agents": [{"id": "a1", "name": "Ada", "role": "", "instructions": "Be kind.", "avatar": "nova",
              "status": "active", "unread": 2, "memory": "", "routine": ""}],
  "messages": [{"id": "m1", "agentId": "a1", "text": "Hi", "createdAt": "2024-05-01T09:30:00.000Z",
                "fromUser": true, "pending": false, "weekPlan": false}],
  "tasks": [{"id": "t1", "agentId": "a1", "title": "Plan", "due": "Heute", "status": "planned"}],
  "approvals": [{"id": "p1", "agentId": "a1", "status": "pending"}],
  "avatarPresets": [{"id": "mine", "name": "Mine", "design": {"base": "sage", "eyes": "round", "mouth": "calm", "eyeTone": "mint", "cheeks": false}}],
  "appearance": "dark",
  "profileName": "Ada"
})";

// Asks withValue to remove the key. The text is not valid JSON, so it cannot be mistaken for a raw
// value such as null.
const QString missing = QStringLiteral("<missing>");

// Parses the text anew at each call, so a caller can change the result without touching another
// test's document.
QJsonObject baseDocument()
{
    return QJsonDocument::fromJson(minimalDocument).object();
}

// Changes the first record of a list in the document.
void editFirst(QJsonObject &document, const QString &list, const std::function<void(QJsonObject &)> &edit)
{
    // The array and the record are copies of what the document holds. The edited record therefore
    // goes back into the array and the array back into the document; without either step the edit
    // would be lost. The list must already have a record, since replace needs an existing index 0.
    QJsonArray items = document.value(list).toArray();
    QJsonObject first = items.at(0).toObject();
    edit(first);
    items.replace(0, first);
    document.insert(list, items);
}

// Sets (or removes) a key of the workspace or of the first record of a list.
QJsonObject withValue(const QString &record, const QString &key, const QString &rawValue)
{
    QJsonObject document = baseDocument();
    // QJsonDocument parses an array or an object at the top level, not a bare value. A value such
    // as 1.25 or null is therefore wrapped as [1.25] or [null] and its first element taken out
    // again.
    const auto apply = [&](QJsonObject &object) {
        if (rawValue == missing)
            object.remove(key);
        else
            object.insert(key, QJsonDocument::fromJson(("[" + rawValue + "]").toUtf8()).array().at(0));
    };
    if (record == QLatin1String("workspace")) {
        apply(document);
        return document;
    }
    // Presets need a branch of their own: their list is called avatarPresets, and a key other than
    // id and name belongs to the nested design. The key eyeTone, for example, is changed in
    // avatarPresets[0].design.
    if (record == QLatin1String("preset")) {
        editFirst(document, QStringLiteral("avatarPresets"), [&](QJsonObject &preset) {
            if (key == QLatin1String("id") || key == QLatin1String("name")) {
                apply(preset);
                return;
            }
            // A copy again, so the design has to be inserted back into the preset after the
            // change.
            QJsonObject design = preset.value(u"design").toObject();
            apply(design);
            preset.insert(u"design", design);
        });
        return document;
    }
    // The list's key is the record's name with an s: agent gives agents, and message, approval and
    // task work the same way.
    editFirst(document, record + QLatin1Char('s'), apply);
    return document;
}

// QJsonObject keeps its keys sorted, so expected texts list them alphabetically whatever order the
// input had.
QString encoded(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Keeps a value that is not there apart from an empty string, which would otherwise look the same
// in a row.
QString optional(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("<none>"));
}

// The loaded value of one field, as text.
QString readout(const Workspace &w, const QString &field)
{
    // The document must hold at least one agent, message and approval, as the minimal document
    // does. The functions below refer to these by reference and are called before readout returns.
    const Agent &agent = w.agents().at(0);
    const Message &message = w.messages().at(0);
    const Approval &approval = w.approvals().at(0);
    // Holds functions and not values, so just the field asked for is computed. Booleans go through
    // QString::number, which is why rows expect 1 and 0 for true and false.
    const QHash<QString, std::function<QString()>> fields{
        {"chatTextScale", [&] { return QString::number(w.chatTextScale()); }},
        {"avatarPresets", [&] { return QString::number(w.avatarPresets().size()); }},
        {"language", [&] { return w.language(); }},
        {"guest", [&] { return QString::number(w.guest()); }},
        {"guestUsage", [&] { return w.guestUsage() ? encoded(*w.guestUsage()) : QStringLiteral("<none>"); }},
        {"hasSeenWelcome", [&] { return QString::number(w.hasSeenWelcome()); }},
        {"agentServiceUrl", [&] { return optional(w.agentServiceUrl()); }},
        {"agent.modelTier", [&] { return agent.modelTier(); }},
        {"agent.agentType", [&] { return enumName(agent.agentType()); }},
        {"agent.runtimeOptions", [&] { return encoded(agent.runtimeOptions()); }},
        {"agent.modelName", [&] { return agent.modelName(); }},
        {"agent.dreamMemory", [&] { return agent.dreamMemory(); }},
        {"agent.timezone", [&] { return agent.timezone(); }},
        {"agent.memoryEnabled", [&] { return QString::number(agent.memoryEnabled()); }},
        {"agent.monthlyBudgetCents", [&] { return QString::number(agent.monthlyBudgetCents()); }},
        {"agent.promptVersion", [&] { return QString::number(agent.promptVersion()); }},
        {"agent.avatarDesign", [&] { return agent.avatarDesign() ? enumName(agent.avatarDesign()->eyes) : QStringLiteral("<none>"); }},
        {"message.notice", [&] { return optional(message.notice()); }},
        {"message.source", [&] { return optional(message.source()); }},
        {"message.sourceId", [&] { return optional(message.sourceId()); }},
        {"message.failed", [&] { return QString::number(message.failed()); }},
        {"message.usage", [&] { return message.usage() ? message.usage()->runId + "/" + QString::number(message.usage()->toolCalls) + "/" + QString::number(message.usage()->settled) : QStringLiteral("<none>"); }},
        {"message.researchReport", [&] {
             // Joins path, title and page count with bars: a report a.pdf titled Findings with no
             // page count reads a.pdf|Findings|-.
             const auto &r = message.researchReport();
             if (!r)
                 return QStringLiteral("<none>");
             return r->path + "|" + optional(r->title) + "|" + (r->pageCount ? QString::number(*r->pageCount) : QStringLiteral("-"));
         }},
        {"message.contextEvent", [&] { return message.contextEvent() ? encoded(*message.contextEvent()) : QStringLiteral("<none>"); }},
        {"message.tools", [&] { return message.tools().join(','); }},
        {"message.files", [&] { return message.files().join(','); }},
        {"approval.recipient", [&] { return approval.recipient; }},
        {"approval.executionStatus", [&] { return approval.executionStatus; }},
        {"approval.payload", [&] { return encoded(approval.payload); }},
        {"task.agentId", [&] { return w.tasks().at(0).agentId; }},
    };
    // A field name that is not in the table gives a text no row expects, so a misspelt row fails
    // its comparison instead of calling an empty function.
    return fields.value(field, [] { return QStringLiteral("<unknown field>"); })();
}


// A workspace large enough to be read on several threads, whose messages carry
// what could mislead a reader that looks for the messages array in the bytes:
// quotes, backslashes, brackets, commas, the array's own key, nested objects
// and characters outside the basic plane.
QByteArray largeDocument()
{
    // Starts from the minimal document, so there are agents before the messages and tasks after
    // them, and the array has to be found between other keys.
    Workspace::Data d = Workspace::fromJson(baseDocument()).data();
    // The second text ends in a backslash, which is saved as two backslashes before the closing
    // quote. A reader that took each backslash and quote pair as an escaped quote would run past
    // the end of the string. The third imitates the end of the array and the start of a new one.
    const QStringList texts{
        QStringLiteral("Plain words."),
        QStringLiteral("A \"quoted\" word, a back\\slash\\ and a trailing one\\"),
        QStringLiteral("],\"messages\":[{\"id\":\"fake\"}],\"tasks\":["),
        QStringLiteral("Brackets [ { ( and their ends ) } ] at odd depths ]]}}"),
        QStringLiteral("Zeilen\nmit Umbruch\tund Tab, Emoji \U0001F600 und \u00e4\u00f6\u00fc"),
    };
    QList<Message> messages;
    for (int i = 0; i < 3000; ++i) {
        Message::Data m;
        m.id = QStringLiteral("m%1").arg(i);
        m.agentId = QStringLiteral("a1");
        m.text = texts[i % texts.size()];
        // Messages lie one second apart, so a time in the bytes belongs to one message: m2900 is
        // 48 minutes 20 seconds after 09:30:00, at 10:18:20.
        m.createdAt = Timestamp::utcFromMicros(1'714'555'800'000'000 + qint64(i) * 1'000'000);
        m.fromUser = i % 2 == 0;
        // The steps 7 and 11 differ from the five texts in rotation, so the extra fields turn up
        // beside each of the texts.
        if (i % 7 == 0) {
            ResponseUsage usage;
            usage.runId = QStringLiteral("run-%1").arg(i);
            usage.agentId = m.agentId;
            usage.inputTokens = i;
            m.usage = usage;
            m.tools = QStringList{QStringLiteral("web_search"), QStringLiteral("pdf")};
            // Puts real nested brackets next to a string that holds a closing bracket and a comma,
            // so brackets can be counted rightly only outside strings.
            m.contextEvent = QJsonObject{{QStringLiteral("kind"), QStringLiteral("trim")},
                                         {QStringLiteral("items"), QJsonArray{1, QStringLiteral("],"), QJsonObject{}}}};
        }
        if (i % 11 == 0)
            m.notice = QStringLiteral("Abgebrochen.");
        messages << Message(m);
    }
    d.messages = messages;
    return Workspace(d).toJson();
}

// What reading gives: the saved bytes of the workspace, or the failure's message.
QString readOutcome(const std::function<Workspace()> &read)
{
    // Success and failure both become plain text, so two ways of reading can be compared with one
    // QCOMPARE. The reading is passed as a function because it has to throw inside this try.
    try {
        return QString::fromUtf8(read().toJson());
    } catch (const WorkspaceFormatException &e) {
        return e.message();
    }
}

} // namespace

class WorkspaceFormatTest : public QObject {
    Q_OBJECT
private slots:
    void toleratedValues_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The value is raw JSON text for withValue, and the field is a key of readout's table. The
        // value is a QString so that the missing marker can be passed as well.
        const auto row = [](const char *name, const char *record, const char *key, const QString &value, const char *field, const char *expected) {
            QTest::newRow(name) << record << key << value << field << expected;
        };
        // A number that is not among the accepted scales falls back to 1, just as a value of the
        // wrong type does two rows below.
        row("scale 1.25 is not offered", "workspace", "chatTextScale", "1.25", "chatTextScale", "1");
        row("scale 0.9375 is kept", "workspace", "chatTextScale", "0.9375", "chatTextScale", "0.9375");
        row("scale as a string", "workspace", "chatTextScale", "\"1.125\"", "chatTextScale", "1");
        row("integer scale 1", "workspace", "chatTextScale", "1", "chatTextScale", "1");
        // The minimal document has one preset, so a count of 0 shows that the removed or null list
        // was read as empty.
        row("no presets", "workspace", "avatarPresets", missing, "avatarPresets", "0");
        row("null presets", "workspace", "avatarPresets", "null", "avatarPresets", "0");
        row("null language", "workspace", "language", "null", "language", "");
        // The text "true" is no boolean and counts as false; it does not stop the reading.
        row("guest only when exactly true", "workspace", "guest", "\"true\"", "guest", "0");
        row("guest true", "workspace", "guest", "true", "guest", "1");
        row("guest usage not an object", "workspace", "guestUsage", "[1]", "guestUsage", "<none>");
        row("guest usage kept", "workspace", "guestUsage", R"({"used":5})", "guestUsage", R"({"used":5})");
        row("welcome null", "workspace", "hasSeenWelcome", "null", "hasSeenWelcome", "0");
        // Tiers are matched with their exact case: xl becomes the default M, while XL in the next
        // row is kept.
        row("model tier in lower case", "agent", "modelTier", "\"xl\"", "agent.modelTier", "M");
        row("model tier XL", "agent", "modelTier", "\"XL\"", "agent.modelTier", "XL");
        row("model tier a number", "agent", "modelTier", "3", "agent.modelTier", "M");
        // An unknown agent type turns into assistant, whereas an unknown avatar is refused in
        // failures_data.
        row("unknown agent type", "agent", "agentType", "\"planner\"", "agent.agentType", "assistant");
        row("agent type a number", "agent", "agentType", "2", "agent.agentType", "assistant");
        row("agent type coding", "agent", "agentType", "\"coding\"", "agent.agentType", "coding");
        // Just the two numbers survive; the text and the boolean are dropped. The steps key comes
        // first in the result because the keys are sorted.
        row("runtime option text dropped", "agent", "runtimeOptions", R"({"temp":0.5,"steps":3,"mode":"fast","on":true})", "agent.runtimeOptions", R"({"steps":3,"temp":0.5})");
        row("runtime options not an object", "agent", "runtimeOptions", "[1]", "agent.runtimeOptions", "{}");
        // The default name is a text in the app's language.
        // modelNameDefaultFollowsLanguageAtReading covers the English one.
        row("model name default in German", "agent", "modelName", missing, "agent.modelName", "Serverstandard");
        row("timezone default", "agent", "timezone", "null", "agent.timezone", "Europe/Berlin");
        row("memory switch default", "agent", "memoryEnabled", missing, "agent.memoryEnabled", "1");
        row("budget default", "agent", "monthlyBudgetCents", missing, "agent.monthlyBudgetCents", "500");
        row("prompt version default", "agent", "promptVersion", "null", "agent.promptVersion", "1");
        row("null design", "agent", "avatarDesign", "null", "agent.avatarDesign", "<none>");
        row("design", "agent", "avatarDesign", R"({"base":"emma","eyes":"focused","mouth":"smile","eyeTone":"gold","cheeks":true})", "agent.avatarDesign", "focused");
        row("research notice dropped", "message", "notice", "\"Research is running in the background …\"", "message.notice", "<none>");
        row("German budget notice kept", "message", "notice", "\"Budget reicht nicht.\"", "message.notice", "Budget reicht nicht.");
        // The same kind of notice is kept in German and dropped in English here. With the app in
        // English the English text is kept, as cancelledNoticeSurvivesEitherLanguage_data shows.
        row("English budget notice dropped in German", "message", "notice", "\"Budget is not sufficient.\"", "message.notice", "<none>");
        row("notice not a string", "message", "notice", "7", "message.notice", "<none>");
        row("research source dropped", "message", "source", "\"research\"", "message.source", "<none>");
        row("routine source kept", "message", "source", "\"routine\"", "message.source", "routine");
        row("source id not a string", "message", "sourceId", "12", "message.sourceId", "<none>");
        row("failed null", "message", "failed", "null", "message.failed", "0");
        row("usage not an object", "message", "usage", "\"lots\"", "message.usage", "<none>");
        // The readout is run id, tool calls and settled. Tool calls are absent and become 0, and
        // the text "yes" is not true, so the result is r/0/0.
        row("usage with defaults", "message", "usage", R"({"runId":"r","agentId":"a1","settled":"yes"})", "message.usage", "r/0/0");
        row("usage settled", "message", "usage", R"({"runId":"r","agentId":"a1","toolCalls":4,"settled":true,"model":null})", "message.usage", "r/4/1");
        // The path decides whether there is a report at all. A folder, an upper-case ending or a
        // leading dash drops the whole report, not just the path.
        row("report in a folder dropped", "message", "researchReport", R"({"path":"reports/a.pdf"})", "message.researchReport", "<none>");
        row("report with upper-case PDF dropped", "message", "researchReport", R"({"path":"a.PDF"})", "message.researchReport", "<none>");
        row("report path starting with dash dropped", "message", "researchReport", R"({"path":"-a.pdf"})", "message.researchReport", "<none>");
        // A bad page count or a blank title costs that one field and leaves the report in place.
        // The title is also trimmed, so "  Findings " becomes Findings.
        row("report page count 0 dropped", "message", "researchReport", R"({"path":"a.pdf","pageCount":0,"title":"  Findings "})", "message.researchReport", "a.pdf|Findings|-");
        row("report blank title dropped", "message", "researchReport", R"({"path":"a_b-1.pdf","title":"  ","pageCount":3})", "message.researchReport", "a_b-1.pdf|<none>|3");
        row("report not an object", "message", "researchReport", "\"a.pdf\"", "message.researchReport", "<none>");
        row("context event kept", "message", "contextEvent", R"({"kind":"reset"})", "message.contextEvent", R"({"kind":"reset"})");
        row("context event not an object", "message", "contextEvent", "[]", "message.contextEvent", "<none>");
        // Entries that are not strings are skipped one by one, so the 1 and the null go while web
        // and mail stay in order.
        row("tools keep strings", "message", "tools", R"(["web",1,null,"mail"])", "message.tools", "web,mail");
        row("tools not a list", "message", "tools", "\"web\"", "message.tools", "");
        // An entry may be a string or an object with a path. The empty string is skipped, which
        // leaves a.pdf and b.md.
        row("files from objects", "message", "files", R"(["a.pdf","",{"path":"b.md"}])", "message.files", "a.pdf,b.md");
        // toleratedValues adds a recipient to this approval before reading it, so the empty result
        // means that a given recipient was discarded.
        row("calendar approval has no recipient", "approval", "tool", "\"google.calendar.create\"", "approval.recipient", "");
        row("execution status default", "approval", "executionStatus", "null", "approval.executionStatus", "not_started");
        row("payload default", "approval", "payload", "null", "approval.payload", "{}");
        // A task's agent id of the wrong type becomes empty, while a missing due text or an
        // unknown status is refused.
        row("task agent id a number", "task", "agentId", "5", "task.agentId", "");
    }
    void toleratedValues()
    {
        QFETCH(QString, record);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QJsonObject document = withValue(record, key, value);
        // The minimal approval has no recipient, so an empty readout would prove nothing by
        // itself. The row can change one key only, and this adds the second.
        if (record == QLatin1String("approval") && key == QLatin1String("tool")) {
            editFirst(document, QStringLiteral("approvals"), [](QJsonObject &approval) {
                approval.insert(u"recipient", QStringLiteral("someone@example.com"));
            });
        }
        const Workspace workspace = Workspace::fromJson(document);
        QTEST(readout(workspace, field), "expected");
    }

    void failures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("messagePart");
        // The last argument is a piece of the exception's message, usually the path of the faulty
        // value, with the list index in brackets.
        const auto row = [](const char *name, const char *record, const char *key, const QString &value, const char *part) {
            QTest::newRow(name) << record << key << value << part;
        };
        // Just the number 1 is accepted. A different number, the text "1" and no version at all
        // lead to the same message.
        row("version 2", "workspace", "version", "2", "Unbekannte Version");
        row("version as text", "workspace", "version", "\"1\"", "Unbekannte Version");
        row("no version", "workspace", "version", missing, "Unbekannte Version");
        row("no profile name", "workspace", "profileName", missing, "profileName");
        row("no agents", "workspace", "agents", missing, "agents");
        row("messages not a list", "workspace", "messages", "{}", "messages");
        row("unknown appearance", "workspace", "appearance", "\"sepia\"", "appearance");
        // Null is accepted for the language and reads as empty, but a value of another type is
        // refused. The welcome flag follows the same rule in the next row.
        row("language a number", "workspace", "language", "4", "language");
        row("welcome as text", "workspace", "hasSeenWelcome", "\"yes\"", "hasSeenWelcome");
        row("service address a number", "workspace", "agentServiceUrl", "1", "agentServiceUrl");
        row("presets not a list", "workspace", "avatarPresets", "{}", "avatarPresets");
        row("agent without name", "agent", "name", missing, "agents[0].name");
        row("unknown avatar", "agent", "avatar", "\"robot\"", "agents[0].avatar");
        // A count with a fraction is refused, not cut to 2.
        row("unread with fraction", "agent", "unread", "2.5", "agents[0].unread");
        row("unread as text", "agent", "unread", "\"2\"", "agents[0].unread");
        row("status missing", "agent", "status", missing, "agents[0].status");
        // Once a design is given as an object it must be complete, and the message names the full
        // path down to the absent key. A null design is accepted as none.
        row("design missing cheeks", "agent", "avatarDesign", R"({"base":"emma","eyes":"round","mouth":"calm","eyeTone":"ice"})", "agents[0].avatarDesign.cheeks");
        row("design not an object", "agent", "avatarDesign", "\"emma\"", "agents[0].avatarDesign");
        // The default of 500 applies when the budget is absent. The text "500" is not converted.
        row("budget as text", "agent", "monthlyBudgetCents", "\"500\"", "agents[0].monthlyBudgetCents");
        row("dream memory a list", "agent", "dreamMemory", "[]", "agents[0].dreamMemory");
        row("unparsable time", "message", "createdAt", "\"yesterday\"", "messages[0].createdAt");
        row("time as number", "message", "createdAt", "1714555800000", "messages[0].createdAt");
        row("pending missing", "message", "pending", missing, "messages[0].pending");
        row("week plan missing", "message", "weekPlan", missing, "messages[0].weekPlan");
        row("streaming as text", "message", "streaming", "\"no\"", "messages[0].streaming");
        // A usage that is no object is ignored, but one that is an object needs its run id, and a
        // token count in it must be a number.
        row("usage without run id", "message", "usage", R"({"agentId":"a1"})", "messages[0].usage.runId");
        row("usage tokens as text", "message", "usage", R"({"runId":"r","agentId":"a1","inputTokens":"9"})", "messages[0].usage.inputTokens");
        row("task status unknown", "task", "status", "\"blocked\"", "tasks[0].status");
        row("task without due", "task", "due", missing, "tasks[0].due");
        row("approval status missing", "approval", "status", missing, "approvals[0].status");
        // A null payload becomes an empty object, whereas a list is refused.
        row("approval payload a list", "approval", "payload", "[]", "approvals[0].payload");
        row("approval subject a number", "approval", "subject", "3", "approvals[0].subject");
        row("preset with unknown tone", "preset", "eyeTone", "\"teal\"", "avatarPresets[0].design.eyeTone");
        // The token is still checked on reading, although saving never writes it.
        row("legacy token a number", "workspace", "apiToken", "42", "apiToken");
    }
    void failures()
    {
        QFETCH(QString, record);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, messagePart);
        // Reaching QFAIL means the reading did not throw. QFAIL also leaves the function, so the
        // row ends there.
        try {
            Workspace::fromJson(withValue(record, key, value));
            QFAIL("the document was accepted");
        } catch (const WorkspaceFormatException &e) {
            // The message is passed on so that a failing row shows what was actually said. The
            // check for the full stop holds each message to a whole sentence.
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
            QVERIFY(e.message().endsWith(QLatin1Char('.')));
        }
    }

    void listEntriesMustBeObjects()
    {
        QJsonObject document = baseDocument();
        QJsonArray messages = document.value(u"messages").toArray();
        // One wrong entry after a valid one must refuse the whole document. Skipping it would lose
        // a message without notice.
        messages.append(QStringLiteral("not a message"));
        document.insert(u"messages", messages);
        QVERIFY_THROWS_EXCEPTION(WorkspaceFormatException, Workspace::fromJson(document));
    }

    // A large file is read in slices on several threads. It must give exactly
    // what reading its parsed document whole gives, the same failure for a
    // fault anywhere in it, and save to the very bytes it was read from.
    void largeFileReadsAsOneDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray large = largeDocument();
        // Changes the first place where the piece occurs, in a copy, so the rows do not affect
        // each other.
        const auto edited = [&large](const QByteArray &from, const QByteArray &to) {
            QByteArray bytes = large;
            const qsizetype at = bytes.indexOf(from);
            // Without this stop a row whose piece is not found would test the unchanged document
            // and pass.
            if (at < 0)
                qFatal("The large document lacks a piece to edit.");
            return bytes.replace(at, from.size(), to);
        };
        // The id is the first key of a saved message, so this is the start of item 2900 of 3000,
        // and a fault here lies far behind the start of the array.
        const QByteArray late = R"({"id":"m2900",)";
        QTest::newRow("as saved") << large;
        // The time is that of m2900: 09:30:00 plus 2900 seconds is 10:18:20.
        QTest::newRow("unreadable time late in the list")
            << edited(R"("createdAt":"2024-05-01T10:18:20.000Z")", R"("createdAt":"yesterday")");
        QTest::newRow("broken syntax late in the list") << edited(late, R"({"id":"m2900",,)");
        // The JSON stays valid, with the number 42 as an extra item, so it is the workspace reader
        // and not the JSON parser that has to object.
        QTest::newRow("an item that is no object") << edited(late, R"(42,{"id":"m2900",)");
        // The previous item already ends with a comma, so the added one leaves nothing between the
        // two.
        QTest::newRow("an empty item") << edited(late, R"(,{"id":"m2900",)");
        // The lone byte E9 is followed by a quote and so forms no valid UTF-8 sequence. The
        // literal is not raw because the byte escape would stay plain text in a raw one.
        QTest::newRow("not UTF-8 late in the list") << edited(late, "{\"id\":\"m29\xe9\",");
        // Quotes inside message texts are saved with a backslash, so the searched piece matches
        // the real tasks key and not the imitation in the third text.
        QTest::newRow("messages a second time") << edited(R"(,"tasks":)", R"(,"messages":[],"tasks":)");
        // The raw literal leaves the escape in the bytes. A JSON parser reads it as the letter e
        // and so sees the key messages again, while a plain search for the key's bytes does not
        // find it.
        QTest::newRow("messages under an escaped key") << edited(R"(,"tasks":)", R"(,"m\u0065ssages":[],"tasks":)");
        // Cuts just before the bracket that closes the messages, so the items are intact but the
        // array and the document are left open.
        QTest::newRow("array never closed") << large.left(large.indexOf(R"(],"tasks":)"));
        // Besides adding white space, the trip through QJsonDocument sorts the keys, so neither
        // the spacing nor the key order of a saved file can be relied on.
        QTest::newRow("laid out with indents") << QJsonDocument::fromJson(large).toJson(QJsonDocument::Indented);
    }
    void largeFileReadsAsOneDocument()
    {
        QFETCH(QByteArray, bytes);
        // The reference result comes from parsing all the bytes at once and handing over the
        // finished object, which does not use the sliced reading of the bytes.
        const QString expected = readOutcome([&bytes] {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            // Damaged bytes give no object to hand over, so a lone brace is read in their place to
            // obtain the message for an unreadable file. Valid JSON that is not an object goes the
            // same way.
            if (error.error != QJsonParseError::NoError || !document.isObject())
                return Workspace::fromJson(QByteArray("{")); // the message of a damaged file
            return Workspace::fromJson(document.object());
        });
        QCOMPARE(readOutcome([&bytes] { return Workspace::fromJson(bytes); }), expected);
        // Two equal outcomes could also be two equal failures. This row therefore shows that the
        // reading succeeded, with 3000 messages, m2999 as the last and the same bytes when saved.
        if (QTest::currentDataTag() == QLatin1String("as saved")) {
            const Workspace read = Workspace::fromJson(bytes);
            QCOMPARE(read.messages().size(), 3000);
            QCOMPARE(read.messages().at(2999).id(), QStringLiteral("m2999"));
            QCOMPARE(read.toJson(), bytes);
        }
    }

    void unreadableBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = QJsonDocument(baseDocument()).toJson();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        QTest::newRow("not JSON") << QByteArray("version: 1");
        // This is valid JSON, but a workspace has to be an object at the top level.
        QTest::newRow("a list") << QByteArray("[1]");
        QByteArray latin1 = valid;
        // Byte E9 is é in Latin-1. Before a quote it is not valid UTF-8, and the file must be
        // refused, not read with a replaced character.
        latin1.replace("\"Hi\"", "\"H\xe9\"");
        QTest::newRow("not UTF-8") << latin1;
    }
    void unreadableBytes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(WorkspaceFormatException, Workspace::fromJson(bytes));
    }

    void cancelledNoticeSurvivesEitherLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");
        // The cancelled notice is kept in both languages whatever the app's language is, because a
        // stopped reply is recognised by it.
        QTest::newRow("English cancelled, app in German") << "de" << "Cancelled." << true;
        QTest::newRow("German cancelled, app in English") << "en" << "Abgebrochen." << true;
        QTest::newRow("English cancelled, app in English") << "en" << "Cancelled." << true;
        // Compare the next row: the same English notice is kept when the app runs in English. The
        // German one is kept there as well, so the two languages are not treated alike.
        QTest::newRow("English rate limit, app in German") << "de" << "Too many requests." << false;
        QTest::newRow("English rate limit, app in English") << "en" << "Too many requests." << true;
        QTest::newRow("English budget, app in English") << "en" << "Budget is not sufficient." << true;
        QTest::newRow("German rate limit, app in English") << "en" << "Zu viele Anfragen." << true;
        // A notice that is none of the known texts is dropped, even in the app's own language.
        QTest::newRow("failure text, app in English") << "en" << "Something broke." << false;
    }
    void cancelledNoticeSurvivesEitherLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        QFETCH(bool, kept);
        // Must live until the workspace has been read, since the notices kept depend on the
        // language in force at that time.
        const test::LanguageScope inLanguage(language);
        Message::Data d;
        d.id = QStringLiteral("m");
        d.agentId = QStringLiteral("a");
        d.pending = true;
        d.failed = true;
        d.notice = notice;
        Workspace::Changes changes;
        changes.messages = QList<Message>{Message(d)};
        // Dropping a notice is part of reading, so the message has to pass through saved bytes;
        // looking at the copied workspace would not show it.
        const Workspace workspace = Workspace::fromJson(seedWorkspace().copyWith(changes).toJson());
        const Message loaded = workspace.messages().at(0);
        QCOMPARE(loaded.notice().has_value(), kept);
        // The notice may be dereferenced only where the row expects it to be there.
        if (kept)
            QCOMPARE(*loaded.notice(), notice);
        // A stopped reply stays recognisable as stopped.
        QCOMPARE(loaded.isCancelled(), Message::isCancelledNotice(notice));
    }

    void modelNameDefaultFollowsLanguageAtReading()
    {
        // The document is prepared before the language changes and has no model name, so the
        // English default can come only from the reading below.
        QJsonObject document = withValue(QStringLiteral("agent"), QStringLiteral("modelName"), missing);
        const test::LanguageScope english("en");
        QCOMPARE(Workspace::fromJson(document).agents().at(0).modelName(), QStringLiteral("Server default"));
    }

    void writesKeysInOrder()
    {
        Agent::Data agent;
        agent.id = QStringLiteral("a1");
        agent.name = QStringLiteral("Ada \"the\" agent");
        agent.avatar = AvatarKind::nova;
        agent.avatarDesign = AvatarDesign::defaultFor(AvatarKind::nova);
        agent.conversationId = QStringLiteral("c1");
        agent.modelName = QStringLiteral("Fast");
        agent.runtimeOptions = QJsonObject{{"temp", 0.5}};
        Message::Data message;
        message.id = QStringLiteral("m1");
        message.agentId = QStringLiteral("a1");
        message.text = QStringLiteral("Grüße\n");
        // The 250 microseconds make the time come out with six fraction digits, .000250; a whole
        // millisecond would be written with three.
        message.createdAt = Timestamp::utcFromMicros(1714555800000250);
        message.fromUser = true;
        message.notice = QStringLiteral("Abgebrochen.");
        ResponseUsage usage;
        usage.runId = QStringLiteral("r");
        usage.agentId = QStringLiteral("a1");
        // The other usage figures stay unset and are written as null, so the usage object shows
        // all its keys.
        usage.inputTokens = 12;
        message.usage = usage;
        ResearchReport report;
        report.path = QStringLiteral("r.pdf");
        // The title stays unset and, unlike the usage figures, its key is left out of the saved
        // report.
        report.pageCount = 2;
        message.researchReport = report;
        message.files = QStringList{QStringLiteral("r.pdf")};
        Approval approval;
        approval.id = QStringLiteral("p1");
        approval.agentId = QStringLiteral("a1");
        approval.tool = QStringLiteral("mail.send");
        approval.payload = QJsonObject{{"to", "x@y"}};
        Workspace::Data d;
        d.agents = {Agent(agent)};
        d.messages = {Message(message)};
        d.tasks = {AgentTask{QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("Plan"), QStringLiteral("Heute"), TaskStatus::inProgress}};
        d.approvals = {approval};
        d.agentServiceUrl = QStringLiteral("https://svc.example");
        // The token and the account key are set so that the expected text, which has neither,
        // shows that they are not saved.
        d.apiToken = QStringLiteral("secret-token");
        d.accountKey = QStringLiteral("secret-key");
        d.apiUserId = QStringLiteral("u1");
        d.chatTextScale = 0.875;
        d.guestUsage = QJsonObject{{"used", 3}};

        // Compared byte for byte, so key order, spacing and number format all count. Empty tools
        // and an unset source leave no key behind, while an empty preset list is still written.
        const QByteArray expected =
            "{\"version\":1,\"agents\":[{\"id\":\"a1\",\"name\":\"Ada \\\"the\\\" agent\",\"role\":\"\",\"instructions\":\"\",\"avatar\":\"nova\",\"status\":\"active\",\"unread\":0,"
            "\"memory\":\"\",\"dreamMemory\":\"\",\"routine\":\"\",\"avatarDesign\":{\"base\":\"nova\",\"eyes\":\"smile\",\"mouth\":\"smile\",\"eyeTone\":\"ivory\",\"cheeks\":true},"
            "\"conversationId\":\"c1\",\"modelTier\":\"M\",\"modelId\":\"\",\"modelName\":\"Fast\",\"agentType\":\"assistant\",\"runtimeOptions\":{\"temp\":0.5},"
            "\"timezone\":\"Europe/Berlin\",\"memoryEnabled\":true,\"monthlyBudgetCents\":500,\"promptVersion\":1}],"
            "\"messages\":[{\"id\":\"m1\",\"agentId\":\"a1\",\"text\":\"Grüße\\n\",\"createdAt\":\"2024-05-01T09:30:00.000250Z\",\"fromUser\":true,\"pending\":false,"
            "\"weekPlan\":false,\"failed\":false,\"streaming\":false,\"notice\":\"Abgebrochen.\",\"usage\":{\"runId\":\"r\",\"agentId\":\"a1\",\"toolCalls\":0,\"settled\":false,"
            "\"model\":null,\"inputTokens\":12,\"outputTokens\":null,\"inferenceMicros\":null,\"toolCents\":null,\"chargedCents\":null,\"pricing\":null},"
            "\"researchReport\":{\"path\":\"r.pdf\",\"pageCount\":2},\"files\":[\"r.pdf\"]}],"
            "\"tasks\":[{\"id\":\"t1\",\"agentId\":\"a1\",\"title\":\"Plan\",\"due\":\"Heute\",\"status\":\"inProgress\"}],"
            "\"approvals\":[{\"id\":\"p1\",\"agentId\":\"a1\",\"recipient\":\"\",\"subject\":\"\",\"body\":\"\",\"tool\":\"mail.send\",\"payload\":{\"to\":\"x@y\"},\"executionStatus\":\"not_started\",\"status\":\"pending\"}],"
            "\"avatarPresets\":[],\"appearance\":\"system\",\"language\":\"\",\"chatTextScale\":0.875,\"profileName\":\"Dein Profil\","
            "\"agentServiceUrl\":\"https://svc.example\",\"apiUserId\":\"u1\",\"hasSeenWelcome\":false,\"aiConsent\":false,\"onboardingCompleted\":false,\"guestUsage\":{\"used\":3}}";
        const Workspace workspace(d);
        QCOMPARE(workspace.toJson(), expected);
        // Loading what was written gives the same document again.
        QCOMPARE(Workspace::fromJson(workspace.toJson()).toJson(), expected);
    }

    void savingDropsSecretsAndUnknownKeys()
    {
        QJsonObject document = baseDocument();
        document.insert(u"apiToken", QStringLiteral("legacy-token"));
        document.insert(u"accountKey", QStringLiteral("legacy-key"));
        document.insert(u"somethingNew", 1);
        // An unknown key inside a record must disappear just as one at the top level does.
        editFirst(document, QStringLiteral("agents"),
                  [](QJsonObject &agent) { agent.insert(u"colour", QStringLiteral("red")); });

        const Workspace workspace = Workspace::fromJson(document);
        // Secrets found in a file still reach the loaded workspace. It is the save that leaves
        // them out.
        QCOMPARE(workspace.apiToken(), std::optional<QString>(QStringLiteral("legacy-token")));
        QCOMPARE(workspace.accountKey(), std::optional<QString>(QStringLiteral("legacy-key")));
        const QByteArray saved = workspace.toJson();
        // The list holds keys and values, so a secret stored under another key would be noticed
        // too. The quotes around guest limit the match to that whole key, which is not written
        // while it is false.
        for (const char *absent : {"apiToken", "legacy-token", "accountKey", "legacy-key", "somethingNew", "colour", "\"guest\""})
            QVERIFY2(!saved.contains(absent), absent);
        // Null legacy values count as missing.
        document.insert(u"apiToken", QJsonValue::Null);
        QVERIFY(!Workspace::fromJson(document).apiToken());
    }

    void changedRecordsAreEncodedAfresh()
    {
        // Encodings are cached per record; a save after a change must still
        // write exactly what a fresh encoding of the new state writes.
        Workspace::Data d = Workspace::fromJson(baseDocument()).data();
        // Adds m2 to m6 after m1, which makes six messages, so the one changed later has unchanged
        // neighbours on both sides.
        for (int i = 0; i < 5; ++i) {
            Message::Data m = d.messages.at(0).data();
            m.id = QStringLiteral("m%1").arg(i + 2);
            d.messages << Message(m);
        }
        const Workspace before(d);
        // This save has to come before the edits: it fills the kept encodings that could then
        // wrongly be reused.
        const QByteArray first = before.toJson();

        QList<Message> messages = before.messages();
        // Index 3 is m4. stream returns a new message, which takes the old one's place in the
        // copied list.
        messages[3] = messages[3].stream(QStringLiteral("partial"));
        Agent::Changes rename;
        rename.name = QStringLiteral("Grace");
        Workspace::Changes changes;
        changes.agents = QList<Agent>{before.agents().at(0).copyWith(rename)};
        changes.messages = messages;
        const Workspace after = before.copyWith(changes);

        // Rebuilding the messages and agents from their plain data leaves the kept encodings
        // behind, so this workspace shows what the new state should give.
        Workspace::Data fresh = after.data();
        for (Message &m : fresh.messages)
            m = Message(m.data());
        for (Agent &a : fresh.agents)
            a = Agent(a.data());
        QCOMPARE(after.toJson(), Workspace(fresh).toJson());
        // The comparison above would also hold if both sides lacked the edits, so their texts are
        // looked for as well.
        QVERIFY(after.toJson().contains("\"partial\"") && after.toJson().contains("\"Grace\""));
        // The two workspaces share unchanged records, and saving the changed one must not alter
        // what the earlier one writes.
        QCOMPARE(before.toJson(), first);
        // The encoded form and the joined bytes must agree on the length.
        QCOMPARE(after.encode().size(), after.toJson().size());
    }

    // A save joins runs of messages whose bytes were kept from earlier saves.
    // After an edit anywhere in a long list (inside a run, at a run's or a
    // group's edge, at either end) the file must be exactly what encoding
    // every record afresh gives, and the state from before the edit must
    // still save as it did.
    void savedBytesFollowEditsAcrossRuns_data()
    {
        // The position is used by the two token edits alone; the other rows pass 0 and ignore it.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("at");
        QTest::newRow("token in the first message") << "token" << 0;
        // Runs hold 64 messages, so index 63 is the last of the first run and 64 the first of the
        // second.
        QTest::newRow("token at the end of a run") << "token" << 63;
        QTest::newRow("token at the start of the next run") << "token" << 64;
        // 64 runs of 64 make a group, so index 4096 is the first message beyond it. The list has
        // 4160 messages, and the next row takes the last, 4159.
        QTest::newRow("token past a group of runs") << "token" << 64 * 64;
        QTest::newRow("token in the last message") << "token" << 64 * 65 - 1;
        QTest::newRow("two tokens in one run") << "two tokens" << 10;
        // 4160 messages fill exactly 65 runs, so an added message finds no room in the last one.
        QTest::newRow("appended after a full run") << "append" << 0;
        QTest::newRow("prepended before a full run") << "prepend" << 0;
        QTest::newRow("messages of one agent removed") << "remove" << 0;
        QTest::newRow("every message rewritten in place") << "rewrite" << 0;
    }

    void savedBytesFollowEditsAcrossRuns()
    {
        QFETCH(QString, edit);
        QFETCH(int, at);
        // The quotes in the texts need escaping when saved. An index of -1 gives the id m-1, which
        // no other message has, for the added message.
        const auto message = [](int i, const QString &text) {
            Message::Data m;
            m.id = QStringLiteral("m%1").arg(i);
            // Every third message is a2's, so the remove row takes messages out of every run, 1387
            // of 4160 in all.
            m.agentId = i % 3 == 0 ? QStringLiteral("a2") : QStringLiteral("a1");
            m.text = text;
            m.createdAt = Timestamp::utcFromMicros(1'714'555'800'000'000);
            m.fromUser = i % 2 == 0;
            return Message(m);
        };
        Workspace::Data d = Workspace::fromJson(baseDocument()).data();
        QList<Message> messages;
        for (int i = 0; i < 64 * 65; ++i)
            messages << message(i, QStringLiteral("Message \"%1\"").arg(i));
        d.messages = messages;
        const Workspace before(d);
        const QByteArray saved = before.toJson(); // every run's bytes are kept from here on

        const auto withList = [&before](const MessageList &list) {
            Workspace::Changes changes;
            changes.messages = list;
            return before.copyWith(changes);
        };
        // Edits go to this copy; the list inside the earlier workspace must stay as it is.
        MessageList list = before.messages();
        const QString id = QStringLiteral("m%1").arg(at);
        if (edit == QLatin1String("token")) {
            // Checks that the id was found. Otherwise the list would be unchanged and the row
            // would test nothing.
            QVERIFY(list.replace(id, list.find(id)->stream(QStringLiteral("partial"))));
        } else if (edit == QLatin1String("two tokens")) {
            // A save is made between two edits of one message, so the run's bytes are kept again
            // after the first edit. The second edit must make those newer bytes invalid too.
            QVERIFY(list.replace(id, list.find(id)->stream(QStringLiteral("part"))));
            const Workspace between = withList(list);
            QVERIFY(between.toJson().contains("\"part\""));
            QVERIFY(list.replace(id, list.find(id)->stream(QStringLiteral("partial"))));
        } else if (edit == QLatin1String("append")) {
            list.append(message(-1, QStringLiteral("partial")));
        } else if (edit == QLatin1String("prepend")) {
            list.prepend(message(-1, QStringLiteral("partial")));
        } else if (edit == QLatin1String("remove")) {
            // The count must be above zero, so the row fails if no message matched.
            QVERIFY(list.removeIf([](const Message &m) { return m.agentId() == QLatin1String("a2"); }) > 0);
        } else {
            // Writes through the list's own iterator instead of replace, so this way of changing
            // messages must also discard the kept bytes.
            for (Message &m : list)
                m = m.stream(m.text() + QStringLiteral(" partial"));
        }
        const Workspace after = withList(list);

        // New messages in a plain list share neither records nor runs with the edited workspace,
        // so no earlier bytes can reach the expected text.
        QList<Message> fresh;
        for (const Message &m : after.messages())
            fresh << Message(m.data());
        Workspace::Data afresh = after.data();
        afresh.messages = fresh;
        const QByteArray expected = Workspace(afresh).toJson();
        // Guards the comparisons below: an edit that had no effect would make them pass for
        // nothing.
        QVERIFY(expected != saved);
        QCOMPARE(after.toJson(), expected);
        QCOMPARE(after.encode().size(), expected.size());
        // Saved again after the edited state was, to show that the shared runs still give the old
        // bytes.
        QCOMPARE(before.toJson(), saved);
        // Still one well-formed document.
        QJsonParseError error;
        // Both sides are joined by the same code, so a comma lost between runs could be lost in
        // both. Parsing the result would reveal it.
        QJsonDocument::fromJson(expected, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }
};

HALVO_TEST(WorkspaceFormatTest)
#include "WorkspaceFormatTest.moc"
