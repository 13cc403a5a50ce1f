// What the demo's accounts hold when the service starts, in one place:
//
// - demo@halvo.test: a small team with a state of every page (a chat agent, a
//   researcher without knowledge, a paused agent, one whose mail needs a key
//   and whose calendar fails), decided approvals of every outcome, tasks and
//   recurring tasks of every kind, and a workspace with the odd cases;
// - one account per usage state (the same team, a fixed usage report);
// - busy@halvo.test: a year of use, generated the same on every start.
//
// The areas' routes (Demo*.cpp) only serve and change what is made here. An
// agent's workspace and knowledge are made on their first use (so an agent
// made later has them too), from the functions at the end of this file.
#include "DemoService.h"
#include "DemoSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QMap>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

// The pictures are resources of a static library: nothing else would pull them in.
static void loadDemoWorkspaceResources()
{
    // The macro declares a function of the resource file in the scope where it stands, so this
    // wrapper has to stay outside the namespaces below or the name would not be found.
    Q_INIT_RESOURCE(DemoWorkspace);
}

namespace halvo::demo {

namespace {

// A message for a conversation's history. The id is a fresh UUID, so it differs from start to
// start even where text and order stay the same. fromUser is what seedWorkspace later reads to
// tell a question from an answer.
QJsonObject seededMessage(const QString &text, bool fromUser, const QDateTime &at)
{
    return {{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("text"), text},
            {QStringLiteral("fromUser"), fromUser},
            {QStringLiteral("createdAt"), at.toUTC().toString(Qt::ISODateWithMs)}};
}

// An approval carries two states side by side: status is the decision, executionStatus is what
// became of the action afterwards. An approval that is still open or was rejected is seeded here
// with not_started, while an approved one can have any of the outcomes.
QJsonObject seededApproval(const QString &id, const QString &agentId, const QString &tool, const QString &recipient,
                           const QString &subject, const QString &body, const QString &status,
                           const QString &execution, const QJsonObject &payload = {})
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("agentId"), agentId},
            {QStringLiteral("recipient"), recipient},
            {QStringLiteral("subject"), subject},
            {QStringLiteral("body"), body},
            {QStringLiteral("tool"), tool},
            {QStringLiteral("payload"), payload},
            {QStringLiteral("executionStatus"), execution},
            {QStringLiteral("status"), status}};
}

QString isoDay(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

// Gives empty bytes when the picture cannot be opened. The resources have to be registered first,
// and demoFiles() is run once and kept, so a picture read too early would stay empty for as long
// as the service runs.
QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/demo-workspace/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-page PDF with a few lines of text, its cross-reference table counted out.
QByteArray demoPdf()
{
    // The page is 792 points high, so the title at 720 sits 72 points below the top edge; the
    // second line moves down by 36 and lands at 684. The stream's length is taken from this text
    // further down, so the wording can change freely.
    const QByteArray text = "BT /F1 24 Tf 72 720 Td (Weekly report) Tj /F1 12 Tf 0 -36 Td "
                            "(Three notes summarised, two tasks done, one waiting for approval.) Tj ET";
    // An object's number is its place in this list plus 1, and the references inside are written
    // by hand: 2 0 R is the page tree, 4 0 R the text, 5 0 R the font. Putting an object in
    // between means changing those references and /Root in the trailer.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object's own header is added, since the table has to
        // point at the "1 0 obj" line. The file header is 9 bytes long, so the first offset is 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because number 0 is the head of the
    // free list: five objects give "0 6". Each entry must be exactly 20 bytes, which is why there
    // is a space before the line feed.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // A reader starts from the end of the file: startxref leads to the table, the table to the
    // objects, and /Root to the catalogue. xref was measured before the table was written, so it
    // points at the word "xref" itself.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The files of every demo workspace, by path.
QMap<QString, QByteArray> demoFiles()
{
    // The keys are paths inside a workspace, without an agent; seedWorkspace puts the agent's id
    // in front. Folders have no entries of their own and follow from the slashes in the paths.
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("README.md"),
                 "# Workspace\n\nWhat I keep for you: **notes**, *reports* and pictures.\n\n"
                 "- `notes/` — the week's notes\n- `reports/` — summaries and the PDF\n- `pictures/` — a robot and "
                 "a study\n\n> Open a file to preview it, or download a folder as ZIP.\n");
    // Holds an ordered list and a table, so a preview has more to show than headings and text.
    files.insert(QStringLiteral("notes/week.md"),
                 "## This week\n\n1. Lunch with Sam on Friday\n2. Finish the parser fix\n3. Water the plants\n\n"
                 "| day | plan |\n|---|---|\n| Mon | notes |\n| Fri | lunch |\n");
    // A plain text with a tab at the start of a line and no line feed at its end.
    files.insert(QStringLiteral("notes/todo.txt"), "buy coffee\ncall the bank\n\tindent kept\nlast line");
    files.insert(QStringLiteral("reports/report.pdf"), demoPdf());
    files.insert(QStringLiteral("reports/2024/summary.md"),
                 "# Summary 2024\n\nTwelve reports, one per month. See `report.pdf` for the latest.\n");
    files.insert(QStringLiteral("reports/2024/numbers.csv"), "month,notes\n1,12\n2,9\n3,15\n");
    files.insert(QStringLiteral("pictures/robot.png"), resource(QStringLiteral("robot.png")));
    files.insert(QStringLiteral("pictures/study.webp"), resource(QStringLiteral("study.webp")));
    // One line of 15,000 characters between two short ones, for a preview that has to cope with
    // long lines.
    files.insert(QStringLiteral("data/long-line.txt"),
                 "The next line is long.\n" + QByteArray(15000, 'x') + "\nAnd this one is short again.\n");
    // The length is given because the first byte is a zero, where a C string would end and leave
    // the file empty. It counts 5 raw bytes, 7 characters of text and the literal's closing zero.
    // The bytes ff and fe cannot occur in UTF-8, so the file does not pass as text.
    files.insert(QStringLiteral("data/archive.bin"), QByteArray("\x00\x01\x02\xff\xfe binary", 13));
    return files;
}

// The tool calls of every demo workspace: one of each outcome, newest last.
QJsonArray demoToolCalls(const QDateTime &now)
{
    // Builds one entry of the log. Times are counted back from the one moment passed in, so the
    // entries keep their distance from each other: 95 means 5,700 seconds before it.
    const auto call = [&now](const char *name, QJsonObject input, QJsonObject result, int minutesAgo,
                             const char *runId) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("input"), input},
                           {QStringLiteral("result"), result},
                           {QStringLiteral("runId"), QLatin1String(runId)},
                           {QStringLiteral("createdAt"), now.addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)}};
    };
    const auto bash = [](const char *command) { return QJsonObject{{QStringLiteral("command"), QLatin1String(command)}}; };
    // The minutes fall from 95 to 5 and the runs rise from 1 to 4, two calls each. seedWorkspace
    // relies on this order to find the newest run, so a new call belongs where its time puts it,
    // next to the others of its run.
    return {
        call("workspace.bash", bash("ls -la notes"),
             {{QStringLiteral("exitCode"), 0}, {QStringLiteral("stdout"), QStringLiteral("todo.txt\nweek.md\n")}}, 95,
             "run-demo-1"),
        call("workspace.bash", bash("grep -r TODO ."),
             {{QStringLiteral("exitCode"), 2}, {QStringLiteral("truncated"), true},
              {QStringLiteral("stdout"), QStringLiteral("./notes/todo.txt: TODO\n…")}},
             80, "run-demo-1"),
        call("workspace.bash", bash("python3 report.py"),
             {{QStringLiteral("error"), QStringLiteral("python3: command not found")}, {QStringLiteral("exitCode"), 127}},
             60, "run-demo-2"),
        call("workspace.bash", bash("sleep 600"), {{QStringLiteral("timedOut"), true}}, 45, "run-demo-2"),
        call("workspace.bash", bash("make -j64"), {{QStringLiteral("resourceLimit"), true}}, 30, "run-demo-3"),
        call("workspace.bash", bash("git clone https://example.com/big.git"), {{QStringLiteral("cancelled"), true}},
             20, "run-demo-3"),
        call("workspace.bash", bash("tar czf backup.tgz notes"), {{QStringLiteral("status"), QStringLiteral("pending")}},
             10, "run-demo-4"),
        call("web.search", {{QStringLiteral("query"), QStringLiteral("olive trees in pots")}},
             {{QStringLiteral("results"), 3}}, 5, "run-demo-4"),
    };
}

// A wall clock time such as 2026-12-18T12:00, with neither seconds nor a zone. Callers that need a
// moment in UTC add ":00Z" to it themselves.
QString plannerTime(QDate day, QTime time)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm"));
}

// The next day on which Berlin's clocks change (summer time begins or ends).
QDate nextClockChange(const QDateTime &after)
{
    // The transition is a moment in UTC and is turned into Berlin's calendar day. Without a known
    // transition the day of `after` is used, so the caller gets a valid date in either case.
    const QTimeZone::OffsetData change = berlin().nextTransition(after);
    return change.atUtc.isValid() ? change.atUtc.toTimeZone(berlin()).date() : after.date();
}

// A log too large for a whole preview; every demo account shares the one copy.
QByteArray bigLog()
{
    static const QByteArray log = [] {
        QByteArray text;
        text.reserve(620 * 1024);
        for (int line = 1; text.size() < 600 * 1024; ++line)
            text += "2026-12-01 08:00:" + QByteArray::number(line % 60).rightJustified(2, '0') + " line "
                + QByteArray::number(line) + ": the nightly sync copied the notes folder\n";
        return text;
    }();
    // Returning the array copies no text: QByteArray shares its bytes until somebody changes one
    // of the copies.
    return log;
}

// One usage state per account: used, limit (-1: none), percentage and
// expected share (negative: not sent).
struct UsageState {
    // The percentage is given beside used and limit rather than worked out from them, so a row can
    // leave it out. Whoever changes a row has to keep the three in step.
    const char *email;
    const char *shows;
    qint64 used;
    qint64 limit;
    double percentage;
    double expected;
    // When this is set, the numbers of the row are not looked at and no report is made. The
    // default lets the other rows leave it out.
    bool fails = false;
};

// seedUsageAccounts makes an account from each row and usageAccounts lists the same rows, so a new
// state needs a row here and nothing else. In the first row, 450,000 of 1,000,000 is 45 percent
// where 30 was to be expected, which puts it ahead of the pace.
const UsageState usageStates[] = {
    {"pace-warning@halvo.test", "ahead of the even pace (amber)", 450'000, 1'000'000, 45, 30},
    {"nearly-used@halvo.test", "92 % used (red)", 920'000, 1'000'000, 92, 80},
    {"used-up@halvo.test", "the volume used up", 1'000'000, 1'000'000, 100, 55},
    {"no-limit@halvo.test", "no fixed volume", 123'456, -1, -1, -1},
    {"no-pace@halvo.test", "75 % used without an expected share", 750'000, 1'000'000, 75, -1},
    {"usage-fails@halvo.test", "a usage report that fails", 0, 0, -1, -1, true},
};

// A Markdown reply of about `size` characters: sections that take turns with
// tables, code, lists and quotes, each with its own numbers.
QString longMarkdown(qsizetype size)
{
    // The size is a lower bound: whole sections are added until the text has reached it, so it
    // ends at most one section beyond. The extra 4,096 characters reserved are for that last
    // section.
    QString text;
    text.reserve(size + 4096);
    text += QStringLiteral("# The year in numbers\n\nEverything I kept track of this year, month by month.\n\n");
    for (int part = 1; text.size() < size; ++part) {
        text += QStringLiteral("## Part %1\n\n").arg(part);
        // Parts count from 1, so the order is code, list, quote, table, and then code again. The
        // section's number goes into its contents, which keeps two sections of the same kind from
        // being alike.
        switch (part % 4) {
        case 0:
            text += QStringLiteral("| week | mails | tasks | hours |\n|---|---:|---:|---:|\n");
            // For part 4 the first two rows read "1 | 28 | 4 | 0.0" and "2 | 31 | 5 | 4.1". The
            // remainders keep the columns narrow however high the part's number climbs.
            for (int row = 0; row < 12; ++row)
                text += QStringLiteral("| %1 | %2 | %3 | %4.%5 |\n")
                            .arg(row + 1)
                            .arg((part * 7 + row * 3) % 40)
                            .arg((part + row) % 9)
                            .arg((part * row) % 12)
                            .arg(row % 10);
            break;
        case 1:
            text += QStringLiteral("```python\ndef summary_%1(notes):\n    total = 0\n").arg(part);
            for (int line = 0; line < 10; ++line)
                text += QStringLiteral("    total += len(notes[%1])  # part %2\n").arg(line).arg(part);
            text += QStringLiteral("    return total\n```\n");
            break;
        case 2:
            // Part 2 lists the items 20 to 29, the first of them done on day 3, since (2 + 0) % 28
            // + 1 is 3. The remainder keeps the day between 1 and 28. %2 stands twice in the
            // pattern and one arg() fills both places.
            for (int item = 0; item < 10; ++item)
                text += QStringLiteral("%1. **Item %2** of part %3: *done* on day %4, see `notes/%2.md`\n")
                            .arg(item + 1)
                            .arg(part * 10 + item)
                            .arg(part)
                            .arg((part + item) % 28 + 1);
            text += QStringLiteral("   - a nested point with a [link](https://example.com/%1)\n").arg(part);
            break;
        default:
            // Part 3 comes out as 9 notes sorted and 3 mails answered. The long sentence is there
            // for wrapping, so it holds no line breaks of its own.
            text += QStringLiteral("> A quiet stretch: %1 notes sorted, %2 mails answered, nothing left open.\n\n"
                                   "Plain text follows, long enough to wrap across the width of a window: the "
                                   "agent read, sorted and summarised what came in, and wrote it down here so "
                                   "that it can be found again in part %3.\n")
                        .arg(part * 3 % 50)
                        .arg(part % 17)
                        .arg(part);
        }
        // The blank line closes the table, list or quote before the next heading.
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString DemoService::demoEmail()
{
    return QStringLiteral("demo@halvo.test");
}

// One password opens all the seeded accounts: seedDemoAccount and seedBusyAccount both hand it to
// createAccount.
QString DemoService::demoPassword()
{
    return QStringLiteral("halvo-demo-password");
}

QString DemoService::busyEmail()
{
    return QStringLiteral("busy@halvo.test");
}

// Pairs of an account's address and what it shows, in the order of the table. Nothing is read from
// the state, so the list is the same whether or not these accounts were made.
QList<QPair<QString, QString>> DemoService::usageAccounts()
{
    QList<QPair<QString, QString>> accounts;
    for (const UsageState &state : usageStates)
        accounts.append({QLatin1String(state.email), QLatin1String(state.shows)});
    return accounts;
}

// The demo account is made in any case and comes first; the option adds the usage accounts and the
// busy one. Those cost more time and memory, as each usage account gets the whole team and the
// busy one thousands of entries.
void DemoService::seed()
{
    seedDemoAccount(demoEmail(), QStringLiteral("Demo"));
    if (!_options.moreAccounts)
        return;
    seedUsageAccounts();
    seedBusyAccount();
}

// Makes the team for the demo account and, under other addresses, for each usage account, and
// returns the account so that the caller can add its report. The order matters: agents come first
// because the rest refers to their ids, and the chats come before the workspaces, because
// seedWorkspace writes into replies that are already there.
DemoService::Account &DemoService::seedDemoAccount(const QString &email, const QString &name)
{
    Account &account = createAccount(email, name, demoPassword());
    account.confirmed = true;
    account.onboardingCompleted = true;
    account.address.confirmed = true;

    // addAgent returns the whole agent, of which just the id is kept. The later steps look the
    // agent up by that id, so they do not depend on references into a list that is still growing.
    const auto agent = [&](const char *agentName, const char *role, const char *avatar, const char *type) {
        return addAgent(account, {{QStringLiteral("name"), QLatin1String(agentName)},
                                  {QStringLiteral("role"), QLatin1String(role)},
                                  {QStringLiteral("avatar"), QLatin1String(avatar)},
                                  {QStringLiteral("agentType"), QLatin1String(type)}})
            .value(u"id")
            .toString();
    };
    // Mia and Theo first: the areas' own first data (below) belongs to them.
    const QString mia = agent("Mia", "Personal assistant", "emma", "assistant");
    // seedCalendar and seedKnowledge find Mia and Theo by their place in account.agents, not by
    // name: an agent made before them would take over their events and their memory.
    const QString theo = agent("Theo", "Coding helper", "atlas", "coding");
    const QString lina = agent("Lina", "Chat companion", "nova", "chat");
    const QString rosa = agent("Rosa", "Researcher", "sage", "research");
    const QString paul = agent("Paul", "Travel planner", "atlas", "assistant");
    const QString kai = agent("Kai", "Mail and calendar", "emma", "assistant");
    // The lookups here are not checked for a missing agent, as the ids were handed out a few lines
    // above.
    account.agents[indexById(account.agents, rosa)].insert(QStringLiteral("memoryEnabled"), false);
    account.agents[indexById(account.agents, paul)].insert(QStringLiteral("status"), QStringLiteral("paused"));
    // Kai's mail needs a mailbox's password first, and its calendar cannot be read.
    account.toolsToConnect[kai] = {QStringLiteral("mail.send")};
    account.failingCalendars.insert(kai);

    // Fills an agent's chat from a plain list of lines. The conversation is found through the
    // agent's own conversationId, so the agent has to exist already.
    const auto history = [&](const QString &agentId, const QStringList &lines) {
        Conversation &chat = _state.conversations[account.agents[indexById(account.agents, agentId)]
                                                .value(u"conversationId")
                                                .toString()];
        const QDateTime start = now().addDays(-1);
        // Lines at even places are the user's and those at odd places the agent's, so a list has
        // to begin with the user. They are 90 seconds apart and start a day ago: the fourth line
        // comes 270 seconds after the first.
        for (qsizetype i = 0; i < lines.size(); ++i)
            chat.messages << seededMessage(lines[i], i % 2 == 0, start.addSecs(i * 90));
    };
    // The chat speaks of things that are seeded further down, the mail to Sam that waits for
    // approval and the task for Friday. Change them together, or the answers refer to something
    // the pages do not show.
    history(mia, {QStringLiteral("Can you remind Sam about lunch on Friday?"),
                  QStringLiteral("Sure. I drafted a short mail to Sam; it waits for your approval."),
                  QStringLiteral("Thanks! And keep an eye on my notes this week."),
                  QStringLiteral("I added a task to summarise them on Friday.")});
    history(theo, {QStringLiteral("The parser fails on a carriage return at the end of a chunk."),
                   QStringLiteral("The line feed arrives with the next chunk, so the pair is split. Join the buffer "
                                  "before looking for blank lines; I started a review of the fix.")});
    history(lina, {QStringLiteral("Tell me something nice."),
                   QStringLiteral("Olive trees can live for more than a thousand years.")});
    // Fits the mail tool marked above as still to be connected, so the chat explains what the
    // tool's state shows.
    history(kai, {QStringLiteral("Send the minutes to the team."),
                  QStringLiteral("I can, once my mailbox is connected: open the mail tool in the composer and "
                                 "connect it.")});

    // Runs before seedTasksPage, which appends to the same list: the daily summary is therefore
    // the first of Mia's recurring tasks.
    seedAgentSettings(account, mia);
    // The mail Mia speaks of in her chat. It is open, so nothing has been sent, and the execution
    // is at not_started.
    account.approvals << seededApproval(nextId(QStringLiteral("approval")), mia, QStringLiteral("mail.send"),
                                        QStringLiteral("sam@example.com"), QStringLiteral("Lunch on Friday"),
                                        QStringLiteral("Hi Sam,\n\nare we still on for lunch on Friday at noon?\n\nBest"),
                                        QStringLiteral("pending"), QStringLiteral("not_started"));
    // The tasks take in the three states planned, inProgress and done. due is free text for
    // people, such as "Friday" or "Next week", and no date that could be sorted by.
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), mia},
                                 {QStringLiteral("title"), QStringLiteral("Summarise this week's notes")},
                                 {QStringLiteral("due"), QStringLiteral("Friday")},
                                 {QStringLiteral("status"), QStringLiteral("planned")}};
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), theo},
                                 {QStringLiteral("title"), QStringLiteral("Review the fix of the stream parser")},
                                 {QStringLiteral("due"), QStringLiteral("Today")},
                                 {QStringLiteral("status"), QStringLiteral("inProgress")}};
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), rosa},
                                 {QStringLiteral("title"), QStringLiteral("Collect sources on olive trees")},
                                 {QStringLiteral("due"), QStringLiteral("Yesterday")},
                                 {QStringLiteral("status"), QStringLiteral("done")}};
    // The service sent it without an agent.
    account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                 {QStringLiteral("agentId"), QString()},
                                 {QStringLiteral("title"), QStringLiteral("Sort the shared photos")},
                                 {QStringLiteral("due"), QStringLiteral("Next week")},
                                 {QStringLiteral("status"), QStringLiteral("planned")}};
    // Announces the open mail to Sam from above; the notice holds no link to the approval apart
    // from the agent's id.
    account.notices << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("notice"))},
                                   {QStringLiteral("agentId"), mia},
                                   {QStringLiteral("title"), QStringLiteral("Mia drafted a mail to Sam")},
                                   {QStringLiteral("body"), QStringLiteral("It waits for your approval in her chat.")}};
    seedTasksPage(account, mia, theo);

    // Rosa's recurring tasks beside Mia's and Theo's daily, weekly, ended and
    // single ones: one every six hours that does not say whether it is
    // enabled, and one whose next run the service could not tell.
    account.agentSettings.schedules[rosa]
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                       {QStringLiteral("prompt"), QStringLiteral("Look for new papers on olive trees.")},
                       {QStringLiteral("everyMinutes"), 360},
                       {QStringLiteral("nextRunAt"), now().addSecs(2 * 3600).toString(Qt::ISODate)}};
    // everyMinutes counts minutes: 360 are six hours, and 10,080 are 7 times 1,440, a week. The
    // text in nextRunAt cannot be read as a time, so whoever shows it has to manage without one.
    account.agentSettings.schedules[rosa]
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                       {QStringLiteral("prompt"), QStringLiteral("Check the train prices to Hamburg.")},
                       {QStringLiteral("everyMinutes"), 10080},
                       {QStringLiteral("nextRunAt"), QStringLiteral("after the holidays")},
                       {QStringLiteral("enabled"), true}};

    // Decided approvals of every outcome, one that stays unconfirmed when it
    // is approved, and one of an agent that is gone.
    const auto decided = [&](const QString &agentId, const char *tool, const char *subject, const char *execution,
                             const QJsonObject &payload = {}) {
        // Recipient, body and the decision are the same for each call; what varies is the agent,
        // the tool, the subject and the outcome of the execution.
        account.approvals << seededApproval(nextId(QStringLiteral("approval")), agentId, QLatin1String(tool),
                                            QStringLiteral("team@example.com"), QLatin1String(subject),
                                            QStringLiteral("As discussed."), QStringLiteral("approved"),
                                            QLatin1String(execution), payload);
    };
    // The day is taken in Berlin, as events are written in that local time. Late in the evening
    // the two differ: 23:30 in UTC is already the next day there.
    const QDate today = now().toTimeZone(berlin()).date();
    // These four calls take the outcomes failed, pending, not_started and succeeded in turn, while
    // the decision is approved each time.
    decided(mia, "mail.send", "Invoice for November", "failed");
    decided(theo, "mail.send", "Release notes", "pending");
    decided(mia, "mail.send", "Holiday plans", "not_started");
    // The payload of a calendar approval is in UTC, unlike the planner's own times, hence the
    // added seconds and Z. 08:00 in UTC is 09:00 in Berlin in winter and 10:00 in summer.
    decided(mia, "google.calendar.create", "Team breakfast", "succeeded",
            {{QStringLiteral("start"), plannerTime(today.addDays(-2), QTime(8, 0)) + QStringLiteral(":00Z")},
             {QStringLiteral("end"), plannerTime(today.addDays(-2), QTime(9, 0)) + QStringLiteral(":00Z")}});
    // The id is kept in a variable because it is needed twice: for the approval and for the
    // outcome noted under it below.
    const QString unconfirmed = nextId(QStringLiteral("approval"));
    account.approvals << seededApproval(unconfirmed, kai, QStringLiteral("mail.send"), QStringLiteral("board@example.com"),
                                        QStringLiteral("Minutes of the board meeting"),
                                        QStringLiteral("The minutes are attached."), QStringLiteral("pending"),
                                        QStringLiteral("not_started"));
    // The outcomes are looked up by the approval's id. This one is still open, and the entry names
    // the execution state it is to end with once it has been decided.
    account.approvalOutcomes.insert(unconfirmed, QStringLiteral("not_started"));
    // This id was not given out by addAgent, so looking it up among the account's agents finds
    // nothing.
    account.approvals << seededApproval(nextId(QStringLiteral("approval")), QStringLiteral("agent-retired"),
                                        QStringLiteral("mail.send"), QStringLiteral("old@example.com"),
                                        QStringLiteral("A mail of an agent that was deleted"),
                                        QStringLiteral("Its agent is gone."), QStringLiteral("approved"),
                                        QStringLiteral("succeeded"));

    // Has to follow the chats above: seedWorkspace gives their replies a run and files, and it
    // works once per agent, so replies added later would go without. std::as_const keeps the loop
    // from detaching the list of agents.
    for (const QJsonObject &each : std::as_const(account.agents))
        seedWorkspace(account, each.value(u"id").toString());
    // Theo's workspace: a folder with more entries than a listing carries,
    // and one that is empty.
    const QByteArray done("ok\n");
    // The number is padded to four digits, run-0001 to run-1200, so that sorting by name is
    // sorting by number. The files share the same few bytes, which keeps the folder cheap in spite
    // of its length.
    for (int i = 1; i <= 1200; ++i)
        account.files.insert(QStringLiteral("%1/logs/run-%2.log").arg(theo).arg(i, 4, 10, QLatin1Char('0')), done);
    // Files are kept by their paths, and a folder shows up there as part of one. A folder without
    // files has no such path and is therefore noted by itself.
    account.emptyFolders.insert(theo + QStringLiteral("/drafts"));
    // A log too large for a whole preview, and a picture that does not decode.
    account.files.insert(theo + QStringLiteral("/data/big.log"), bigLog());
    // The first 8 bytes are a true PNG signature, so the file passes for a picture by its name and
    // by its beginning. What follows is plain text instead of the header chunk, so decoding fails.
    account.files.insert(theo + QStringLiteral("/pictures/broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot a picture"));

    // Adds this week's events for Mia and Theo. The ones below are added to the same list.
    seedCalendar(account);
    // Five agents on one day, a past alarm, and a night across the change of the clocks.
    const auto event = [&](const QString &agentId, const QString &summary, QDate day, QTime start, QDate endDay,
                           QTime end) {
        // The end has a day of its own, since an event may run past midnight.
        account.calendar.events << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("event"))},
                                               {QStringLiteral("agentId"), agentId},
                                               {QStringLiteral("summary"), summary},
                                               {QStringLiteral("start"), plannerTime(day, start)},
                                               {QStringLiteral("end"), plannerTime(endDay, end)},
                                               {QStringLiteral("notes"), QString()}};
    };
    // Mia's dentist from seedCalendar falls on today too, so with these five the six agents of the
    // team each have something on the same day. The times overlap in part: the library runs until
    // 16:00 and the board meeting begins at 15:00.
    event(theo, QStringLiteral("Pair on the parser"), today, QTime(10, 0), today, QTime(11, 0));
    event(lina, QStringLiteral("Call with Grandma"), today, QTime(18, 0), today, QTime(18, 30));
    event(rosa, QStringLiteral("Library"), today, QTime(14, 0), today, QTime(16, 0));
    event(paul, QStringLiteral("Book the train"), today, QTime(9, 0), today, QTime(9, 15));
    // Kai's calendar is marked as failing above, yet the event is stored like the others: the mark
    // and the data are kept apart.
    event(kai, QStringLiteral("Board meeting"), today, QTime(15, 0), today, QTime(16, 0));
    const QDate change = nextClockChange(now());
    // The train leaves on the evening before the change and arrives on the day itself. By the
    // clock that is 9 hours; in truth it is 8 when summer time begins and 10 when it ends, so a
    // length worked out from the wall clock alone comes out wrong.
    event(paul, QStringLiteral("Night train to Vienna"), change.addDays(-1), QTime(22, 0), change, QTime(7, 0));
    // Three days back and without a repeat, so it does not come round again.
    account.calendar.alarms << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("alarm"))},
                                           {QStringLiteral("agentId"), mia},
                                           {QStringLiteral("kind"), QStringLiteral("reminder")},
                                           {QStringLiteral("title"), QStringLiteral("Return the library books")},
                                           {QStringLiteral("at"), plannerTime(today.addDays(-3), QTime(17, 0))}};

    // Gives the first agent what it was told and what it learned. Memories, journal and nights are
    // separate from this and are made by seedAgentKnowledge.
    seedKnowledge(account);
    // Theo's last night found nothing new.
    QList<QJsonObject> &nights = knowledgeOf(account, theo).nights[theo];
    // Nights are listed newest first. seedAgentKnowledge dates its newest one today, so this one
    // is dated a day later and put in front, which keeps the order. The empty counts say that
    // nothing was changed, and so there is nothing to undo.
    nights.prepend(QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("night"))},
                               {QStringLiteral("date"), today.addDays(1).toString(Qt::ISODate)},
                               {QStringLiteral("status"), QStringLiteral("ok")},
                               {QStringLiteral("counts"), QJsonObject{}},
                               {QStringLiteral("canUndo"), false}});
    return account;
}

void DemoService::seedUsageAccounts()
{
    // Each account is filled completely before the next one is made, so the reference is not held
    // across another createAccount.
    for (const UsageState &state : usageStates) {
        Account &account = seedDemoAccount(QLatin1String(state.email), QStringLiteral("Demo"));
        // No report is stored in this case, only the mark that asking for one fails.
        if (state.fails) {
            account.usageFails = true;
            continue;
        }
        // used is sent in any case. The tests below leave a key out altogether when its number is
        // negative, so the client meets a missing field and not a -1. Zero counts as a value: a
        // limit of 0 would be sent.
        QJsonObject report{{QStringLiteral("used"), state.used}};
        if (state.limit >= 0)
            report.insert(QStringLiteral("limit"), state.limit);
        if (state.percentage >= 0)
            report.insert(QStringLiteral("percentage"), state.percentage);
        if (state.expected >= 0)
            report.insert(QStringLiteral("expectedPercentage"), state.expected);
        account.usageReport = report;
    }
}

// A year of use. Every list is generated from its index, so each start makes
// the same account.
void DemoService::seedBusyAccount()
{
    // The busy account has the same password as the others but a team of its own. It does not go
    // through seedDemoAccount, so none of the demo team's tasks, approvals or events are in it.
    Account &account = createAccount(busyEmail(), QStringLiteral("Busy"), demoPassword());
    account.confirmed = true;
    account.onboardingCompleted = true;
    account.address.confirmed = true;

    struct Member {
        const char *name;
        const char *role;
        const char *avatar;
        const char *type;
    };
    // The order counts further down: the first agent gets the long chat, the archive and the
    // knowledge, the last one shares the first one's colour, and the first eight sign the shared
    // facts. New members are best added with those places in mind.
    const Member team[] = {
        {"Ada", "Chief of staff", "emma", "assistant"},    {"Ben", "Backend developer", "atlas", "coding"},
        {"Cleo", "Market research", "sage", "research"},   {"Dan", "Inbox keeper", "nova", "assistant"},
        {"Eve", "Evening chats", "emma", "chat"},           {"Finn", "Frontend developer", "atlas", "coding"},
        {"Gina", "Travel and events", "nova", "assistant"}, {"Hugo", "Reading list", "sage", "research"},
        // Jonas is the ninth agent of the calendar (Eve, a chat agent, has
        // none), so his colour is Ada's again.
        {"Iris", "Household accounts", "emma", "assistant"}, {"Jonas", "Photo archive", "atlas", "assistant"},
    };
    QStringList ids;
    QStringList workers; // the agents that are not chat agents
    // Two lists come out of this: ids with the ten agents, and workers with the nine that are not
    // chat agents. Approvals and recurring tasks are dealt out among the workers, while the plain
    // tasks go round all ten.
    for (const Member &member : team) {
        const QJsonObject agent = addAgent(account, {{QStringLiteral("name"), QLatin1String(member.name)},
                                                     {QStringLiteral("role"), QLatin1String(member.role)},
                                                     {QStringLiteral("avatar"), QLatin1String(member.avatar)},
                                                     {QStringLiteral("agentType"), QLatin1String(member.type)}});
        ids << agent.value(u"id").toString();
        if (QLatin1String(member.type) != QLatin1String("chat"))
            workers << ids.last();
    }
    const QString ada = ids.first();
    // Taken once, so that the chat, the tool calls and the schedules are counted from the same
    // moment and cannot drift apart while the lists are being built.
    const QDateTime moment = now();
    const QDate today = moment.toTimeZone(berlin()).date();

    // Ada's chat: a long history, an answer that ran a thousand commands, and
    // a newest reply of a megabyte.
    Conversation &chat = _state.conversations[account.agents.first().value(u"conversationId").toString()];
    // The 200 messages are 100 pairs of question and answer. Halving the index gives both halves
    // of a pair the same number: 0 and 1 make Question 1 and Answer 1, which names item 2. They
    // are ten minutes apart and start 30 days ago, so the whole exchange is over after about 33
    // hours.
    for (int i = 0; i < 200; ++i)
        chat.messages << seededMessage(i % 2 == 0 ? QStringLiteral("Question %1: what is next on the list?").arg(i / 2 + 1)
                                                  : QStringLiteral("Answer %1: the next item is **item %2**.")
                                                        .arg(i / 2 + 1)
                                                        .arg(i / 2 + 2),
                                       i % 2 == 0, moment.addDays(-30).addSecs(i * 600));
    // The run's name ties the answer below to its tool calls: both carry it, and that is how the
    // calls are found for the message.
    const QString busyRun = QStringLiteral("run-busy-1");
    chat.messages << seededMessage(QStringLiteral("Tidy up the whole archive, please."), true, moment.addSecs(-7200));
    QJsonObject tidied = seededMessage(QStringLiteral("Done: the archive is tidied up, in a thousand steps."), false,
                                       moment.addSecs(-7000));
    // The usage is set here by hand, and seedWorkspace passes over a message that already has one,
    // so the answer keeps its own run. toolCalls has to agree with the number of calls made in the
    // loop further down, which is 1,000.
    tidied.insert(QStringLiteral("usage"), QJsonObject{{QStringLiteral("runId"), busyRun},
                                                       {QStringLiteral("agentId"), ada},
                                                       {QStringLiteral("toolCalls"), 1000},
                                                       {QStringLiteral("settled"), true},
                                                       {QStringLiteral("model"), QStringLiteral("demo")},
                                                       {QStringLiteral("inputTokens"), 52'000},
                                                       {QStringLiteral("outputTokens"), 9'000},
                                                       {QStringLiteral("inferenceMicros"), 95'000'000},
                                                       {QStringLiteral("toolCents"), 40},
                                                       {QStringLiteral("chargedCents"), 61}});
    chat.messages << tidied;
    chat.messages << seededMessage(QStringLiteral("Write down the whole year for me."), true, moment.addSecs(-3600));
    // A million characters and a little more. The reply has no usage yet, so for seedWorkspace it
    // is the newest open reply and gets the newest demo run and the two files.
    chat.messages << seededMessage(longMarkdown(1024 * 1024), false, moment.addSecs(-3500));

    // Comes after the messages above for the same reason as in seedDemoAccount: the replies have
    // to be there when the runs are handed out.
    for (const QString &id : std::as_const(ids))
        seedWorkspace(account, id);
    QList<QJsonObject> &calls = account.toolCalls[ada];
    // One call a second, all of the same run. Where the index leaves 49 after division by 50 the
    // call failed, which makes 20 failures, the first at index 49 and the last at 999.
    for (int i = 0; i < 1000; ++i)
        calls << QJsonObject{{QStringLiteral("name"), QStringLiteral("workspace.bash")},
                             {QStringLiteral("input"), QJsonObject{{QStringLiteral("command"),
                                                                    QStringLiteral("mv inbox/%1.md archive/").arg(i)}}},
                             {QStringLiteral("result"), i % 50 == 49 ? QJsonObject{{QStringLiteral("exitCode"), 1},
                                                                                   {QStringLiteral("error"),
                                                                                    QStringLiteral("file exists")}}
                                                                     : QJsonObject{{QStringLiteral("exitCode"), 0}}},
                             {QStringLiteral("runId"), busyRun},
                             {QStringLiteral("createdAt"), moment.addSecs(-7200 + i).toString(Qt::ISODateWithMs)}};
    // The names run from note-0000 to note-2999, padded so that they sort by number. The day in
    // the text starts over after 365, so note 365 was archived on day 1 again.
    for (int i = 0; i < 3000; ++i)
        account.files.insert(QStringLiteral("%1/archive/note-%2.md").arg(ada).arg(i, 4, 10, QLatin1Char('0')),
                             QStringLiteral("# Note %1\n\nArchived on day %2.\n").arg(i).arg(i % 365 + 1).toUtf8());

    // Approvals: a few open, the rest a year of decisions.
    const char *tools[] = {"mail.send", "mail.draft", "google.calendar.create", "workspace.execute"};
    // The list is walked round by index, so the three entries of "succeeded" make half of the
    // approved requests a success and each of the other outcomes a sixth, roughly. Dropping one of
    // them changes the shares.
    const char *executions[] = {"succeeded", "succeeded", "succeeded", "failed", "pending", "not_started"};
    // The indexes 0 to 1999 are decided and the last ten are open. One in seven is rejected, which
    // makes 286 of the decided ones.
    for (int i = 0; i < 2010; ++i) {
        // This is tested before rejected in the choices below. Index 2005 meets both conditions,
        // as 2005 % 7 is 3, and still comes out as pending.
        const bool open = i >= 2000;
        const bool rejected = i % 7 == 3;
        // An open or rejected request has not been carried out, so its execution is fixed at
        // not_started; the list of outcomes is used for approved ones alone. Tool and outcome
        // repeat together every 12 requests.
        account.approvals << seededApproval(
            nextId(QStringLiteral("approval")), workers[i % workers.size()], QLatin1String(tools[i % 4]),
            QStringLiteral("contact%1@example.com").arg(i % 90), QStringLiteral("Request %1 of the year").arg(i + 1),
            QStringLiteral("Details of request %1.").arg(i + 1),
            open ? QStringLiteral("pending") : rejected ? QStringLiteral("rejected") : QStringLiteral("approved"),
            open || rejected ? QStringLiteral("not_started") : QLatin1String(executions[i % 6]));
    }

    // Knowledge: Ada's memories and journal, and what the team shares.
    Account::Knowledge &knowledge = account.knowledge;
    // Notes that the shared knowledge has been made, so that the usual four facts are not added to
    // the 300 below.
    knowledge.sharedSeeded = true;
    // The same for Ada's own knowledge. The other agents of this account are not marked and are
    // left to their first use.
    knowledge.seededAgents.insert(ada);
    QList<QJsonObject> &memories = knowledge.memories[ada];
    QList<QJsonObject> &journal = knowledge.journal[ada];
    // One round makes a memory and a page of the journal, so both lists end up with 5,000 entries.
    for (int i = 0; i < 5000; ++i) {
        // Fact 1 prefers option A for topic 0; the options go from A to E and the topics from 0 to
        // 239. Each tenth memory expires, 500 in all, between 1 and 51 days from now. The others
        // carry an explicit null, so the key is there in either case.
        memories << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("memory"))},
                                {QStringLiteral("content"), QStringLiteral("Fact %1: prefers option %2 for topic %3.")
                                                                .arg(i + 1)
                                                                .arg(QChar(u'A' + i % 5))
                                                                .arg(i % 240)},
                                {QStringLiteral("expiresAt"), i % 10 == 0 ? QJsonValue(moment.addDays(i % 60 + 1)
                                                                                           .toString(Qt::ISODate))
                                                                          : QJsonValue::Null}};
        // Index 0 is yesterday and each step goes one day further back, so the journal is newest
        // first. 5,000 days reach back more than 13 years.
        const QDate day = today.addDays(-1 - i);
        // A page for a single day has the same date as its start and its end; longer tiers span a
        // range.
        journal << QJsonObject{{QStringLiteral("tier"), QStringLiteral("day")},
                               {QStringLiteral("start"), day.toString(Qt::ISODate)},
                               {QStringLiteral("end"), day.toString(Qt::ISODate)},
                               {QStringLiteral("content"), QStringLiteral("Day %1: %2 mails, %3 tasks, one note.")
                                                               .arg(i + 1)
                                                               .arg(i % 23)
                                                               .arg(i % 7)}};
    }
    // Replaces the list with a single night. It cannot be undone, so it carries neither addedIds
    // nor journalDays, the fields an undoable night is seeded with.
    knowledge.nights[ada] = {QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("night"))},
                                         {QStringLiteral("date"), today.toString(Qt::ISODate)},
                                         {QStringLiteral("status"), QStringLiteral("ok")},
                                         {QStringLiteral("counts"), QJsonObject{{QStringLiteral("days"), 1},
                                                                                {QStringLiteral("added"), 12}}},
                                         {QStringLiteral("canUndo"), false}}};
    // One fact in 25 is a proposal, 12 in all, and one in three names its author. The two rules
    // are independent, so there are proposals with an author, such as index 0, and without one,
    // such as index 25.
    for (int i = 0; i < 300; ++i) {
        QJsonObject shared{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                           {QStringLiteral("content"), QStringLiteral("Shared fact %1 about the household.").arg(i + 1)},
                           {QStringLiteral("status"), i % 25 == 0 ? QStringLiteral("proposed") : QStringLiteral("active")}};
        // The remainder of 8 stays within the ten members of the team, so the authors are the
        // first eight, Ada to Hugo. Without an author the key is left out, not sent empty.
        if (i % 3 == 0)
            shared.insert(QStringLiteral("authorName"), QLatin1String(team[i % 8].name));
        knowledge.shared << shared;
    }

    // Tasks, recurring tasks and what the service asks of the device.
    const char *statuses[] = {"planned", "inProgress", "done"};
    // The due days run from 30 days ago to 29 days ahead and then start over. The C locale gives
    // English month names whatever language the machine is set to, so the text is the same
    // everywhere.
    for (int i = 0; i < 1000; ++i)
        account.tasks << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("task"))},
                                     {QStringLiteral("agentId"), ids[i % ids.size()]},
                                     {QStringLiteral("title"), QStringLiteral("Task %1 of the year").arg(i + 1)},
                                     {QStringLiteral("due"), QLocale::c().toString(today.addDays(i % 60 - 30),
                                                                                   QStringLiteral("d MMM"))},
                                     {QStringLiteral("status"), QLatin1String(statuses[i % 3])}};
    // Daily, weekly, every six hours, and null for a task that runs a single time. The type is
    // QJsonValue because a plain number could not hold the null.
    const QJsonValue rhythms[] = {1440, 10080, 360, QJsonValue::Null};
    // The 50 tasks go round the nine workers, so the first five get six each and the other four
    // get five. Their next runs are an hour apart, from one hour to 50 hours ahead.
    for (int i = 0; i < 50; ++i)
        account.agentSettings.schedules[workers[i % workers.size()]]
            << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                           {QStringLiteral("prompt"), QStringLiteral("Recurring job %1: check and report.").arg(i + 1)},
                           {QStringLiteral("everyMinutes"), rhythms[i % 4]},
                           {QStringLiteral("nextRunAt"), moment.addSecs(3600 * (i + 1)).toString(Qt::ISODate)},
                           {QStringLiteral("enabled"), true}};
    // Even indexes ask for a reminder and odd ones for an event. The input follows from the name:
    // a reminder has just a title, an event a summary with its start and end.
    for (int i = 0; i < 200; ++i) {
        const bool reminder = i % 2 == 0;
        account.tasksPage.deviceRequests
            << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("device-request"))},
                           {QStringLiteral("name"), reminder ? QStringLiteral("device.reminders.create")
                                                             : QStringLiteral("device.calendar.create")},
                           {QStringLiteral("status"), QStringLiteral("pending")},
                           {QStringLiteral("input"),
                            reminder ? QJsonObject{{QStringLiteral("title"), QStringLiteral("Reminder %1").arg(i + 1)}}
                                     : QJsonObject{{QStringLiteral("summary"), QStringLiteral("Event %1").arg(i + 1)},
                                                   {QStringLiteral("start"), plannerTime(today.addDays(i % 30), QTime(9, 0))},
                                                   {QStringLiteral("end"), plannerTime(today.addDays(i % 30), QTime(10, 0))}}}};
    }

    // 1,500 events over last month, this month and next month; today begins
    // with Ada's and Jonas's, whose colour is the same.
    const auto early = [&](const QString &agentId, const QString &summary, QTime start) {
        // A short event of 20 minutes, today. The end is worked out on the time of day alone, so a
        // start within the last 20 minutes before midnight would give an end before the start.
        account.calendar.events << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("event"))},
                                               {QStringLiteral("agentId"), agentId},
                                               {QStringLiteral("summary"), summary},
                                               {QStringLiteral("start"), plannerTime(today, start)},
                                               {QStringLiteral("end"), plannerTime(today, start.addSecs(20 * 60))},
                                               {QStringLiteral("notes"), QString()}};
    };
    // The generated events begin at 08:00 at the earliest, so these two at 07:00 and 07:30 are the
    // first of the day for certain.
    early(ada, QStringLiteral("Morning briefing"), QTime(7, 0));
    early(ids.last(), QStringLiteral("Back up the new photos"), QTime(7, 30));
    // Goes to the first of this month before stepping back, so that the month before is met
    // exactly: from the 31st, a step of one month would have to be cut to a shorter month's last
    // day.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    // The number of days in three months in a row, between 89 and 92 according to the season.
    const qint64 days = first.daysTo(first.addMonths(3));
    // With the two early ones this makes 1,500. The index walks through the days again and again,
    // so each day gets 16 or 17 events rather than some days many and others none.
    for (int i = 0; i < 1498; ++i) {
        const QDate day = first.addDays(i % days);
        // The hours go from 8 to 18 and the minutes in quarters from 0 to 45. The latest start,
        // 18:45, ends at 19:30, so no event runs past midnight and one day serves for start and
        // end.
        const QTime start(8 + i % 11, (i % 4) * 15);
        account.calendar.events << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("event"))},
                                               {QStringLiteral("agentId"), ids[i % ids.size()]},
                                               {QStringLiteral("summary"), QStringLiteral("Appointment %1").arg(i + 1)},
                                               {QStringLiteral("start"), plannerTime(day, start)},
                                               {QStringLiteral("end"), plannerTime(day, start.addSecs(45 * 60))},
                                               {QStringLiteral("notes"), QString()}};
    }
}

// ---- The areas' first data: also made for the accounts' later agents, on
// their first use.

void DemoService::seedAgentSettings(Account &account, const QString &agentId)
{
    // Appends to the agent's list instead of setting it, so calling this twice for one agent gives
    // two summaries. 1,440 minutes are a day, and the first run is the next 19:00 that nextAt
    // finds.
    account.agentSettings.schedules[agentId]
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                       {QStringLiteral("prompt"), QStringLiteral("Summarise my day and send it to me.")},
                       {QStringLiteral("everyMinutes"), 1440},
                       {QStringLiteral("nextRunAt"), nextAt(now(), QTime(19, 0)).toString(Qt::ISODateWithMs)},
                       {QStringLiteral("enabled"), true}};
}

void DemoService::seedTasksPage(Account &account, const QString &miaId, const QString &theoId)
{
    // Tomorrow at 18:00 in UTC. The schedules below are counted from it, so their next runs lie in
    // the future whenever the service is started.
    const QDateTime evening = QDateTime(now().date().addDays(1), QTime(18, 0), Qt::UTC);
    // The rhythm is passed as a JSON value, so that null can say that a task does not repeat.
    const auto schedule = [&](const QString &prompt, const QJsonValue &everyMinutes, const QDateTime &next,
                              bool enabled = true) {
        return QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("schedule"))},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("everyMinutes"), everyMinutes},
                           {QStringLiteral("nextRunAt"), next.toString(Qt::ISODate)},
                           {QStringLiteral("enabled"), enabled}};
    };
    // These are the same lists that seedAgentSettings fills; the tasks page has no schedules of
    // its own.
    QHash<QString, QList<QJsonObject>> &schedules = account.agentSettings.schedules;
    TasksPageData &data = account.tasksPage;
    // Mia's daily summary comes from the agent settings; the tasks page adds
    // a weekly one, one that no longer runs, and Theo's single run.
    schedules[miaId] << schedule(QStringLiteral("Plan the week with me on Monday morning."), 10080,
                                      evening.addDays(3))
                          << schedule(QStringLiteral("Remind me of the quarterly report."), 1440, evening, false);
    // The null makes it a single run. Six hours after 18:00 is midnight in UTC, at the start of
    // the day after tomorrow.
    schedules[theoId] << schedule(QStringLiteral("Check the nightly build once after the release."),
                                       QJsonValue::Null, evening.addSecs(6 * 3600));

    // A request to the device in its first state, pending. The input differs from tool to tool and
    // may be empty.
    const auto request = [&](const QString &name, const QJsonObject &input) {
        return QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("device-request"))},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("status"), QStringLiteral("pending")},
                           {QStringLiteral("input"), input}};
    };
    // One request of each of four tools, from one without any input to one with three fields. The
    // ampersand in the last title has to reach the screen as it is, not as markup or as a shortcut
    // key.
    data.deviceRequests << request(QStringLiteral("device.calendar.read"), {})
                        << request(QStringLiteral("device.contacts.search"), {{QStringLiteral("query"), "Sam"}})
                        << request(QStringLiteral("device.calendar.create"),
                                   {{QStringLiteral("summary"), QStringLiteral("Lunch with Sam")},
                                    {QStringLiteral("start"), QStringLiteral("2026-12-18T12:00")},
                                    {QStringLiteral("end"), QStringLiteral("2026-12-18T13:00")}})
                        << request(QStringLiteral("device.reminders.create"),
                                   {{QStringLiteral("title"), QStringLiteral("Bring the slides & the notes")}});

    // One of every kind of card: open ones of each tool, and decided ones in the history.
    // A chat shows its agent's open approvals above the composer, so they are
    // shared out: with Mia's mail to Sam, two each, and the conversation keeps
    // its room on a laptop's screen.
    const QString pending = QStringLiteral("pending");
    const QString notStarted = QStringLiteral("not_started");
    // The lunch is the same as in the device request above, in another notation: 11:00 in UTC is
    // 12:00 in Berlin in December. The tools that write to nobody have an empty recipient. The
    // tags in the draft's body are part of its text and have to be shown as written.
    account.approvals << seededApproval(nextId(QStringLiteral("approval")), miaId,
                                        QStringLiteral("google.calendar.create"), {}, QStringLiteral("Lunch with Sam"),
                                        QStringLiteral("Table for two at noon."), pending, notStarted,
                                        {{QStringLiteral("start"), QStringLiteral("2026-12-18T11:00:00Z")},
                                         {QStringLiteral("end"), QStringLiteral("2026-12-18T12:00:00Z")}})
                      << seededApproval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("mail.draft"),
                                        QStringLiteral("team@example.com"), QStringLiteral("Notes of the week"),
                                        QStringLiteral("Hello team,\n\nhere are this week's notes: <b>not bold</b>."),
                                        pending, notStarted)
                      << seededApproval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("workspace.execute"),
                                        {}, QStringLiteral("Run the parser's tests"), QStringLiteral("ctest -R parser"),
                                        pending, notStarted)
                      << seededApproval(nextId(QStringLiteral("approval")), miaId, QStringLiteral("mail.send"),
                                        QStringLiteral("anna@example.com"), QStringLiteral("Thanks for Tuesday"),
                                        QStringLiteral("Hi Anna, thanks again!"), QStringLiteral("approved"),
                                        QStringLiteral("succeeded"))
                      << seededApproval(nextId(QStringLiteral("approval")), theoId, QStringLiteral("mail.send"),
                                        QStringLiteral("ci@example.com"), QStringLiteral("Build report"),
                                        QStringLiteral("All green."), QStringLiteral("rejected"), notStarted);
}

// This week in Berlin: a meeting, a lunch, an evening that ends after
// midnight, a weekly review, a wake-up alarm and a reminder.
void DemoService::seedCalendar(Account &account)
{
    // The events belong to the first two agents by place, so an account with fewer gets no
    // calendar at all, not half of one.
    if (account.agents.size() < 2)
        return;
    const QString mia = account.agents[0].value(u"id").toString();
    const QString theo = account.agents[1].value(u"id").toString();
    const QDate today = now().toTimeZone(berlin()).date();
    // dayOfWeek counts from 1 for Monday to 7 for Sunday, so on a Wednesday this goes back 2 days
    // and on a Sunday 6. On a Monday it stays where it is.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Joins a day and a time written as HH:mm into the planner's local form. The time is taken as
    // it stands, without a check.
    const auto at = [](QDate day, const char *time) { return isoDay(day) + QLatin1Char('T') + QLatin1String(time); };
    const auto event = [&](const QString &agent, const QString &summary, QDate day, const char *start, QDate endDay,
                           const char *end, const QString &repeat) {
        QJsonObject item{{QStringLiteral("id"), nextId(QStringLiteral("event"))},
                         {QStringLiteral("agentId"), agent},
                         {QStringLiteral("summary"), summary},
                         {QStringLiteral("start"), at(day, start)},
                         {QStringLiteral("end"), at(endDay, end)},
                         {QStringLiteral("notes"), QString()}};
        // A single event carries no repeat key at all, so its absence is what marks it as single.
        if (!repeat.isEmpty())
            item.insert(QStringLiteral("repeat"), repeat);
        account.calendar.events << item;
    };
    // Monday plus 4 is Friday, the day named in Mia's chat and in her mail to Sam. Late in the
    // week this event lies in the past.
    event(mia, QStringLiteral("Lunch with Sam"), monday.addDays(4), "12:00", monday.addDays(4), "13:00", {});
    event(mia, QStringLiteral("Dentist"), today, "16:30", today, "17:15", {});
    // The series begins two weeks before this Monday, so this week shows its third occurrence and
    // the weeks before have one too. Events that repeat are stored once, with their first date.
    event(theo, QStringLiteral("Weekly review"), monday.addDays(-14), "09:30", monday.addDays(-14), "10:00",
          QStringLiteral("weekly"));
    // Begins on Wednesday evening and ends on Thursday at 01:00, hence the two different days.
    event(theo, QStringLiteral("Release night"), monday.addDays(2), "22:00", monday.addDays(3), "01:00", {});
    // The date is that of the first ring; the repeat carries it on from there. The kind tells an
    // alarm from a reminder, as both are kept in the same list.
    account.calendar.alarms << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("alarm"))},
                                           {QStringLiteral("agentId"), mia},
                                           {QStringLiteral("kind"), QStringLiteral("alarm")},
                                           {QStringLiteral("title"), QStringLiteral("Wake up")},
                                           {QStringLiteral("at"), at(today.addDays(1), "07:00")},
                                           {QStringLiteral("repeat"), QStringLiteral("weekdays")}};
    // Without a repeat key this reminder comes once, the day after tomorrow.
    account.calendar.alarms << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("alarm"))},
                                           {QStringLiteral("agentId"), theo},
                                           {QStringLiteral("kind"), QStringLiteral("reminder")},
                                           {QStringLiteral("title"), QStringLiteral("Water the plants")},
                                           {QStringLiteral("at"), at(today.addDays(2), "18:00")}};
}

void DemoService::seedKnowledge(Account &account)
{
    // What the first agent was told and learned, so that its knowledge is not empty.
    if (account.agents.isEmpty())
        return;
    // A reference, so the texts below go into the stored agent and not into a copy.
    QJsonObject &first = account.agents.first();
    // What the user told the agent goes into memory, what the agent worked out by itself into
    // dreamMemory. Both are single texts on the agent and separate from the list of memories in
    // the knowledge.
    first.insert(QStringLiteral("memory"), QStringLiteral("Call me Demo. I prefer short answers in the morning."));
    first.insert(QStringLiteral("dreamMemory"),
                 QStringLiteral("Demo plans the week on Monday mornings and likes to have lunch with Sam on Fridays."));
}

// What all agents of an account know together, made on first use.
void DemoService::seedSharedKnowledge(Account::Knowledge &knowledge)
{
    // The four facts go through the combinations of active or proposed, with and without an
    // author. This appends, so it must run once per account; sharedSeeded is the mark for that.
    knowledge.shared
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                       {QStringLiteral("content"), QStringLiteral("Lives in Berlin and works from home on Fridays.")},
                       {QStringLiteral("status"), QStringLiteral("active")}}
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                       {QStringLiteral("content"), QStringLiteral("Prefers meetings after 10 am.")},
                       {QStringLiteral("status"), QStringLiteral("active")},
                       {QStringLiteral("authorName"), QStringLiteral("Mia")}}
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                       {QStringLiteral("content"), QStringLiteral("Drinks tea, not coffee.")},
                       {QStringLiteral("status"), QStringLiteral("proposed")},
                       {QStringLiteral("authorName"), QStringLiteral("Theo")}}
        // A proposal whose author the service no longer knows.
        << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("shared"))},
                       {QStringLiteral("content"), QStringLiteral("Has a cat called Pixel.")},
                       {QStringLiteral("status"), QStringLiteral("proposed")}};
}

// An agent's memories, journal and nights, made on first use (also for an
// agent made later).
void DemoService::seedAgentKnowledge(Account::Knowledge &knowledge, const QString &agentId)
{
    // The journal's spans are counted from this day and do not overlap. On 10 March the day is the
    // 9th, the week the 2nd to the 8th, and the month 10 February to 1 March; the year is the
    // whole calendar year before.
    const QDate today = now().date();
    QList<QJsonObject> &memories = knowledge.memories[agentId];
    // The first memory has no end, said by a null. It is not named by any night, so undoing the
    // last night leaves it in place.
    memories << QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("memory"))},
                            {QStringLiteral("content"), QStringLiteral("Sam is a colleague from the design team.")},
                            {QStringLiteral("expiresAt"), QJsonValue::Null}};
    // What the last night remembered; undoing the night takes these back.
    const QJsonObject added{{QStringLiteral("id"), nextId(QStringLiteral("memory"))},
                            {QStringLiteral("content"), QStringLiteral("Has a dentist appointment next Tuesday.")},
                            {QStringLiteral("expiresAt"), now().addDays(9).toString(Qt::ISODate)}};
    // Built as an object of its own first, because the night below has to name its id.
    memories << added;
    // The last night wrote yesterday's page of the journal; undoing it takes the page back.
    knowledge.journal[agentId] = {
        QJsonObject{{QStringLiteral("tier"), QStringLiteral("day")},
                    {QStringLiteral("start"), isoDay(today.addDays(-1))},
                    {QStringLiteral("end"), isoDay(today.addDays(-1))},
                    {QStringLiteral("content"), QStringLiteral("Planned lunch with Sam and sorted this week's notes.")}},
        QJsonObject{{QStringLiteral("tier"), QStringLiteral("week")},
                    {QStringLiteral("start"), isoDay(today.addDays(-8))},
                    {QStringLiteral("end"), isoDay(today.addDays(-2))},
                    {QStringLiteral("content"), QStringLiteral("A quiet week: two tasks done, one mail sent.")}},
        QJsonObject{{QStringLiteral("tier"), QStringLiteral("month")},
                    {QStringLiteral("start"), isoDay(today.addMonths(-1))},
                    {QStringLiteral("end"), isoDay(today.addDays(-9))},
                    {QStringLiteral("content"), QStringLiteral("Got to know each other; first recurring tasks set up.")}},
        QJsonObject{{QStringLiteral("tier"), QStringLiteral("year")},
                    {QStringLiteral("start"), isoDay(QDate(today.year() - 1, 1, 1))},
                    {QStringLiteral("end"), isoDay(QDate(today.year() - 1, 12, 31))},
                    {QStringLiteral("content"), QStringLiteral("The year before Halvo: notes on paper, mails by hand.")}},
    };
    // Newest first. The first night can be undone, and for that it lists what it made: the id of
    // the added memory and the start date of the journal's day page. Both must match the entries
    // above, or an undo would not find them. The older night is closed and lists nothing.
    knowledge.nights[agentId] = {
        QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("night"))},
                    {QStringLiteral("date"), isoDay(today)},
                    {QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("counts"), QJsonObject{{QStringLiteral("days"), 1}, {QStringLiteral("added"), 1},
                                                           {QStringLiteral("revised"), 1}}},
                    {QStringLiteral("canUndo"), true},
                    {QStringLiteral("addedIds"), QJsonArray{added.value(u"id")}},
                    {QStringLiteral("journalDays"), QJsonArray{isoDay(today.addDays(-1))}}},
        QJsonObject{{QStringLiteral("id"), nextId(QStringLiteral("night"))},
                    {QStringLiteral("date"), isoDay(today.addDays(-1))},
                    {QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("counts"), QJsonObject{{QStringLiteral("days"), 1}, {QStringLiteral("merged"), 2},
                                                           {QStringLiteral("rolled"), 3}}},
                    {QStringLiteral("canUndo"), false}},
    };
}

// Gives an agent its files, its tool calls, and a run for each of its latest replies. It works on
// what the chats hold at that moment.
void DemoService::seedWorkspace(Account &account, const QString &agentId)
{
    // Without this a second call would bring back files that were changed or deleted since, and
    // put the tool calls into the log twice.
    if (account.workspaceSeeded.contains(agentId))
        return;
    account.workspaceSeeded.insert(agentId);
    // Must come before demoFiles() on the next lines, which reads the pictures from the resources.
    loadDemoWorkspaceResources();
    // Made once: every workspace shares the same bytes.
    static const QMap<QString, QByteArray> files = demoFiles();
    // The agent's id in front keeps the workspaces apart in the account's single map:
    // notes/week.md becomes the id, a slash and that path. The contents are shared, not copied.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        account.files.insert(agentId + QLatin1Char('/') + it.key(), it.value());
    QList<QJsonObject> &log = account.toolCalls[agentId];
    QList<QJsonObject> calls;
    // The calls are dated from now, so for an agent made later they lie in the last hour and a
    // half before its workspace is first opened.
    for (const QJsonValue &call : demoToolCalls(now()))
        calls << call.toObject();
    // Puts the demo's calls in front of what the agent has already logged, rather than writing
    // over it.
    log = calls + log;
    // The history's replies, newest first, are the answers of the log's runs
    // (newest run first), and the newest names two files, so that its chips
    // open them.
    QStringList runs;
    // The calls are oldest first and each new run goes to the front, so the list ends as
    // run-demo-4, 3, 2, 1. The test lets a run in once, though it has two calls.
    for (const QJsonObject &call : std::as_const(calls))
        if (!runs.contains(call.value(u"runId").toString()))
            runs.prepend(call.value(u"runId").toString());
    // Conversations of all accounts are kept together, so both the account and the agent are
    // compared. The address is compared without regard to case.
    for (Conversation &chat : _state.conversations) {
        if (chat.accountEmail.compare(account.email, Qt::CaseInsensitive) != 0 || chat.agentId != agentId)
            continue;
        // Starts over for each conversation, so the newest reply of each one gets the files. The
        // list of runs does not: a run given to one chat is not given again in the next.
        bool named = false;
        // Goes from the newest message back and stops when the runs are used up, so at most four
        // replies are changed. Mia's chat has two seeded replies: the newer gets run-demo-4, the
        // older run-demo-3.
        for (auto message = chat.messages.rbegin(); message != chat.messages.rend() && !runs.isEmpty(); ++message) {
            // A message can name its sender by role or by fromUser, so both are asked. A reply
            // that already has a usage keeps it and uses up no run.
            if (message->value(u"role").toString() == QLatin1String("user") || message->value(u"fromUser").toBool()
                || message->contains(u"usage"))
                continue;
            if (!named)
                message->insert(QStringLiteral("files"),
                                QJsonArray{QStringLiteral("notes/week.md"), QStringLiteral("reports/report.pdf")});
            // Set after the first reply that qualifies, so older ones get a run but no files.
            named = true;
            const QString runId = runs.takeFirst();
            // Counted from the calls instead of written down, so the number in the reply agrees
            // with the log when a call is added to the demo's list. At present it is 2 for each
            // run.
            const auto ofRun = std::count_if(calls.cbegin(), calls.cend(), [&runId](const QJsonObject &call) {
                return call.value(u"runId").toString() == runId;
            });
            // The run's id is what leads from the reply to its calls in the log. The other figures
            // are the same for each reply and stand for no real use.
            message->insert(QStringLiteral("usage"), QJsonObject{{QStringLiteral("runId"), runId},
                                                                 {QStringLiteral("agentId"), agentId},
                                                                 {QStringLiteral("toolCalls"), qint64(ofRun)},
                                                                 {QStringLiteral("settled"), true},
                                                                 {QStringLiteral("model"), QStringLiteral("demo")},
                                                                 {QStringLiteral("inputTokens"), 420},
                                                                 {QStringLiteral("outputTokens"), 96},
                                                                 {QStringLiteral("inferenceMicros"), 2'400'000},
                                                                 {QStringLiteral("toolCents"), 1},
                                                                 {QStringLiteral("chargedCents"), 2}});
        }
    }
}

} // namespace halvo::demo
