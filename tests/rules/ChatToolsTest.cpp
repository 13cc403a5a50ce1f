// The pure parts of the chat's commands and tools: parsing, the command and
// tool suggestions, word starts, and the labels, icons and fixes of tools.
#include "application/rules/ChatTools.h"
#include "l10n/Language.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QLocale>
#include <QTest>

using namespace halvo;

namespace {

// Reduces the commands to their words in the given order, so the comparisons also fix the order in
// which they are offered.
QStringList words(const QList<ChatCommand> &commands)
{
    QStringList out;
    for (const ChatCommand &command : commands)
        out << command.command;
    return out;
}

// The label is the id in capitals, so a test can tell which of the two it got back. Only the id is
// required; the other defaults describe an available group that is not the user's own.
ToolGroup group(const QString &id, QStringList keywords = {}, const QString &status = QStringLiteral("AVAILABLE"),
                QStringList tools = {}, bool own = false)
{
    ToolGroup g;
    g.id = id;
    g.label = id.toUpper();
    g.keywords = std::move(keywords);
    g.status = status;
    g.tools = std::move(tools);
    g.own = own;
    return g;
}

} // namespace

class ChatToolsTest : public test::EnglishTest {
    Q_OBJECT
private slots:
    void commandListFollowsTheAgentType()
    {
        // The flags are paused and full. A full agent has ten commands; a chat agent lacks /tools,
        // /skills and /workspace, and the other seven keep their order.
        QCOMPARE(words(chatCommands(QStringLiteral("Ada"), false, true)),
                 (QStringList{"/tools", "/skills", "/memory", "/compact", "/clear", "/settings", "/workspace",
                              "/wissen", "/pause", "/help"}));
        QCOMPARE(words(chatCommands(QStringLiteral("Ada"), false, false)),
                 (QStringList{"/memory", "/compact", "/clear", "/settings", "/wissen", "/pause", "/help"}));
        // Uses the shorter list, where index 5 is /pause and index 0 is /memory. Pausing changes
        // only the description: the command word remains /pause, whose text now offers to resume.
        const QList<ChatCommand> paused = chatCommands(QStringLiteral("Ada"), true, false);
        QCOMPARE(paused.at(5).description, QStringLiteral("Resume agent"));
        QCOMPARE(paused.at(0).description,
                 QStringLiteral("What Ada has remembered · /memory text remembers something"));
        // Descriptions are made when the list is built, so the list has to be fetched again after
        // the change of language.
        applyAppLocale(QLocale(QStringLiteral("de")));
        QCOMPARE(chatCommands(QStringLiteral("Ada"), false, true).at(1).description,
                 QStringLiteral("Eigene Werkzeuge von Ada"));
    }

    void parseCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        // Command words match in any case and come back in the list's spelling. The argument loses
        // the blanks around it but keeps its own capitals.
        QTest::newRow("case and blanks") << "/Memory  buy milk " << true << "/memory" << "buy milk";
        QTest::newRow("upper case") << "/HELP" << true << "/help" << "";
        QTest::newRow("extra words") << "/help me" << true << "/help" << "me";
        QTest::newRow("blanks only after") << "  /memory   " << true << "/memory" << "";
        // A line break ends the command word just as a blank does.
        QTest::newRow("line break") << "/memory\nfirst line" << true << "/memory" << "first line";
        // Parsing needs the whole word. A prefix is enough for a suggestion only, so a half-typed
        // command is not run as one.
        QTest::newRow("prefix only") << "/mem" << true << "" << "";
        QTest::newRow("lone slash") << "/" << true << "" << "";
        // The same text gives a command or none depending on the list passed in: for a chat agent
        // /tools is not in it.
        QTest::newRow("tools of a chat agent") << "/tools" << false << "" << "";
        QTest::newRow("tools of a full agent") << "/tools" << true << "/tools" << "";
        QTest::newRow("no slash") << "memory" << true << "" << "";
    }
    void parseCommand()
    {
        QFETCH(QString, text);
        QFETCH(bool, full);
        QFETCH(QString, command);
        QFETCH(QString, argument);
        // The qualified name is needed because the test slot of the same name hides the free
        // function inside this class. The other slots named after their function do the same.
        const ParsedCommand parsed = halvo::parseCommand(text, chatCommands(QStringLiteral("Ada"), false, full));
        // No command is written as an empty string in the table, so that a missing one can be
        // compared too.
        QCOMPARE(parsed.command ? parsed.command->command : QString(), command);
        QCOMPARE(parsed.argument, argument);
    }

    void suggestCommands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("lone slash, chat agent")
            << "/" << false
            << QStringList{"/memory", "/compact", "/clear", "/settings", "/wissen", "/pause", "/help"};
        QTest::newRow("prefix") << "/me" << true << QStringList{"/memory"};
        // Two commands share the prefix, and both come in the order of the list.
        QTest::newRow("prefix in capitals") << "/W" << true << QStringList{"/workspace", "/wissen"};
        // Once an argument follows, the word has to be complete. This one still offers its
        // command, while the prefix in the next row offers nothing.
        QTest::newRow("with an argument") << "/memory buy" << true << QStringList{"/memory"};
        QTest::newRow("prefix with an argument") << "/mem buy" << true << QStringList{};
        QTest::newRow("no match") << "/xyz" << true << QStringList{};
        // The slash has to be the first character that is not blank; one later in the text is
        // ordinary writing.
        QTest::newRow("ordinary text") << "hello /memory" << true << QStringList{};
        QTest::newRow("leading blanks") << "  /cl" << true << QStringList{"/clear"};
    }
    void suggestCommands()
    {
        QFETCH(QString, text);
        QFETCH(bool, full);
        QFETCH(QStringList, offered);
        QCOMPARE(words(halvo::suggestCommands(text, chatCommands(QStringLiteral("Ada"), false, full))), offered);
    }

    void startsWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("starts");
        // Case is ignored, and the match has to begin where no letter stands directly before it.
        QTest::newRow("inside a sentence") << "Suche im Web nach" << "web" << true;
        QTest::newRow("at the start") << "Web search please" << "web" << true;
        QTest::newRow("inside a word") << "Cobweb" << "web" << false;
        QTest::newRow("after a hyphen") << "E-Mail" << "mail" << true;
        // A digit does not count as a letter here, so a word may start right after one.
        QTest::newRow("after a digit") << "3web" << "web" << true;
        QTest::newRow("umlaut is a letter") << "über" << "ber" << false;
        QTest::newRow("eszett is a letter") << "ßweb" << "web" << false;
        // Letters are a fixed set that includes umlauts and eszett but not é. After é the keyword
        // therefore counts as a word start.
        QTest::newRow("letter outside the set is a boundary") << "éweb" << "web" << true;
        // The first hit, inside Cobweb, is rejected and the search goes on to the separate word.
        QTest::newRow("second hit counts") << "Cobweb and web" << "web" << true;
        // Without this rule an empty keyword would match every text and offer its tool all the
        // time.
        QTest::newRow("empty keyword") << "web" << "" << false;
        QTest::newRow("empty text") << "" << "web" << false;
    }
    void startsWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(bool, starts);
        QCOMPARE(halvo::startsWord(text, keyword), starts);
    }

    void suggestTools_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("keywords in the draft") << "Suche im Web nach" << QStringList{} << QStringList{"web.search"};
        QTest::newRow("two characters") << "we" << QStringList{} << QStringList{};
        // A draft that begins with a slash gets no tools, although "web" in it is a keyword.
        QTest::newRow("command") << "/web search" << QStringList{} << QStringList{};
        // Both groups match, and the one already chosen is left out.
        QTest::newRow("chosen are not offered") << "web mail" << QStringList{"web.search"}
                                                << QStringList{"mail.send"};
        // Six groups match, one letter each. The first five in the order of the groups are offered
        // and g6 is dropped.
        QTest::newRow("at most five") << "a b c d e f" << QStringList{} << QStringList{"g1", "g2", "g3", "g4", "g5"};
    }
    void suggestTools()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, offered);
        const QList<ToolGroup> groups{group(QStringLiteral("web.search"), {"web", "suche"}),
                                      group(QStringLiteral("mail.send"), {"mail"}),
                                      group(QStringLiteral("g1"), {"a"}), group(QStringLiteral("g2"), {"b"}),
                                      group(QStringLiteral("g3"), {"c"}), group(QStringLiteral("g4"), {"d"}),
                                      group(QStringLiteral("g5"), {"e"}), group(QStringLiteral("g6"), {"f"})};
        QStringList ids;
        for (const ToolGroup &g : halvo::suggestTools(text, groups, chosen))
            ids << g.id;
        QCOMPARE(ids, offered);
    }

    void labelsAndIcons_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("glyph");
        // The label of a group in the list wins over any other. The icon is found from the id
        // alone.
        QTest::newRow("listed by the service") << "web.search" << "From service" << "travel_explore";
        QTest::newRow("built in") << "pdf" << "Create PDF" << "picture_as_pdf";
        // An own tool that is not in the list gets its name from the id, without the part up to
        // the colon.
        QTest::newRow("own tool") << "own:Weather" << "Weather" << "sell";
        // The id itself is the last resort for a label, and a general icon stands in for a missing
        // one.
        QTest::newRow("unknown") << "x.y" << "x.y" << "auto_awesome";
    }
    void labelsAndIcons()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, glyph);
        ToolGroup listed = group(QStringLiteral("web.search"));
        listed.label = QStringLiteral("From service");
        QCOMPARE(toolLabel(id, {listed}), label);
        QCOMPARE(toolIcon(id), glyph);
    }

    void toolFix_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("tool");
        const int abilities = int(ToolFixPlace::abilities);
        // A disconnected service leads to the place where it is connected, and no tool is named
        // even though the group has one.
        QTest::newRow("google disconnected") << "google.calendar" << "DISCONNECTED" << QStringList{"g.cal"} << false
                                             << int(ToolFixPlace::google) << "";
        QTest::newRow("mail disconnected") << "mail.read" << "DISCONNECTED" << QStringList{} << false
                                           << int(ToolFixPlace::mail) << "";
        // Connected but unavailable is a different case: now the abilities are the place, and the
        // group's tool is named.
        QTest::newRow("google unavailable") << "google.gmail" << "UNAVAILABLE" << QStringList{"gmail.read"} << false
                                            << abilities << "gmail.read";
        // For pdf the group's own tool is passed over and workspace.bash is named instead. The
        // workspace group gets the same answer with no tools at all.
        QTest::newRow("pdf") << "pdf" << "UNAVAILABLE" << QStringList{"pdf.make"} << false << abilities
                             << "workspace.bash";
        QTest::newRow("workspace") << "workspace" << "UNAVAILABLE" << QStringList{} << false << abilities
                                   << "workspace.bash";
        // This group names no tool although it has one, so the user is sent to the abilities as a
        // whole.
        QTest::newRow("research") << "research" << "UNAVAILABLE" << QStringList{"r"} << false << abilities << "";
        // Both the id prefix and the own flag are set, so this row does not tell which of them
        // decides.
        QTest::newRow("own") << "own:x" << "UNAVAILABLE" << QStringList{"own.x"} << true << abilities
                             << "workspace.bash";
        // With several tools the first one counts, so their order in the group matters.
        QTest::newRow("first tool") << "alarm" << "UNAVAILABLE" << QStringList{"alarm.set", "alarm.list"} << false
                                    << abilities << "alarm.set";
        QTest::newRow("no tools") << "routine" << "UNAVAILABLE" << QStringList{} << false << abilities << "";
    }
    void toolFix()
    {
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(QStringList, tools);
        QFETCH(bool, own);
        QFETCH(int, place);
        QFETCH(QString, tool);
        const ToolFix fix = halvo::toolFix(group(id, {}, status, tools, own));
        // The place travels through the table as a number and is turned back here. Comparing the
        // whole struct checks place and tool together.
        QCOMPARE(fix, (ToolFix{ToolFixPlace(place), tool}));
    }
};

HALVO_TEST(ChatToolsTest)
#include "ChatToolsTest.moc"
