// Streams a 128 KB reply of mixed Markdown (paragraphs, lists, code blocks,
// tables) into one MarkdownMessage in 2,000 growing steps, each step parsed,
// built into the document and laid out, and compares all the steps together
// with one parse, build and layout of the final text. The text grows as the
// app's reply stream grows it: each step's piece is appended to one string,
// which the view is handed.
//
// Then hostile messages of 200 KB that repeat one piece each: single lines
// (bare links, brackets, marks, fences, unclosed link syntax, no spaces at
// all) and many short lines (list items, headings, quotes, table rows): the
// time to parse each, to build, lay out and paint its first screen in a
// message view, and until the view holds all of it (a text of many lines is
// built a slice at a time), with the longest turn of the event loop meanwhile.
//
// Then long texts of tables, of mixed blocks and of deep quotes (200 KB and
// 512 KB), which the view builds a slice at a time: the time to the first
// screen, the longest turn of the event loop until the text is whole, and
// the time until then.
//
// Arguments pick parts, for profiling one at a time: "stream" runs the stream
// alone, "whole" only whole builds of the reply, "stream_only" only streams, "long" the long texts, a
// long text's or a hostile line's name that one alone; none runs everything.
// "profile" runs one whole build (cold), one more at once without slices
// (warm) and one stream, each in a function of its own, for counting
// instructions with callgrind: with --dump-before="(anonymous namespace)::*Run(*"
// the third part is the warm build and the last part the stream.
// "once" and a name builds that text once until whole, for counting its
// instructions.
#include "design/Theme.h"
#include "markdown/MarkdownMessage.h"
#include "markdown/MarkdownParser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace halvo;

namespace {

constexpr int width = 640;
constexpr int steps = 2000;

QString makeReply()
{
    QString text;
    for (int section = 0; text.size() < 128 * 1024; ++section) {
        text += QStringLiteral("## Part %1: what we found\n\n").arg(section);
        text += QStringLiteral("The measurements of run %1 show **a clear trend**: the *median* latency fell "
                               "from `41 ms` to `29 ms` after the change, see [the report](https://example.com/r/%1) "
                               "and https://example.com/raw/%1. The tail $p \\approx 0.99$ stayed flat \\rightarrow "
                               "no regression.\nA second line of the same paragraph keeps going for a while so "
                               "that it wraps across several lines of the message view.\n\n")
                    .arg(section);
        text += QStringLiteral("- first point with **bold** words\n- second point with a [link](https://example.com)\n"
                               "- third point, rather longer, so that it takes two lines in the view\n\n");
        text += QStringLiteral("1. measure\n2. change\n3. measure again\n\n");
        text += QStringLiteral("```cpp\n");
        for (int line = 0; line < 12; ++line)
            text += QStringLiteral("    auto value%1 = compute(input[%1], factor * %1); // step %1\n").arg(line);
        text += QStringLiteral("```\n\n");
        text += QStringLiteral("| metric | before | after |\n|---|---|---|\n");
        for (int row = 0; row < 5; ++row)
            text += QStringLiteral("| m%1 | %2 ms | %3 ms |\n").arg(row).arg(40 + row).arg(28 + row);
        text += QStringLiteral("\n> Note: numbers from one machine.\n\n---\n\n");
    }
    return text.left(128 * 1024);
}

// The reply stream appends each token to the text it has so far and hands
// that string on. The view (in the app also the workspace's message) shares
// the text, so the append copies it into a new buffer: that copy is the
// stream's work, not the view's, and is timed apart from it.
Q_NEVER_INLINE void growText(QString &text, QStringView piece) { text.append(piece); }

struct StreamTimes {
    double viewMs = 0;
    double growMs = 0;
    // The processor time of this thread alone: on a loaded machine the wall
    // time mostly counts the waits for a core.
    double viewCpuMs = 0;
    double maxStepCpuMs = 0;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A long text is built a slice at a time; this builds the rest of it.
void finish(MarkdownMessage &view)
{
    while (!view.isComplete()) {
        QCoreApplication::processEvents();
        view.heightForWidth(width);
    }
}

Q_NEVER_INLINE StreamTimes streamRun(const QString &reply, std::vector<double> &stepMs)
{
    MarkdownMessage view(QString(), currentTheme().text.bodyLarge);
    view.resize(width, 100);
    // As the chat shows a reply while it streams.
    view.setStreaming(true);
    stepMs.clear();
    StreamTimes times;
    QString text;
    for (int step = 1; step <= steps; ++step) {
        QElapsedTimer grow;
        grow.start();
        growText(text, QStringView(reply).mid(text.size(), reply.size() * step / steps - text.size()));
        times.growMs += double(grow.nsecsElapsed()) / 1e6;
        QElapsedTimer one;
        one.start();
        const double cpu = threadCpuMs();
        view.setContent(text);
        view.heightForWidth(width);
        // (Read once: each read of this clock is a system call.)
        const double stepCpu = threadCpuMs() - cpu;
        stepMs.push_back(double(one.nsecsElapsed()) / 1e6);
        times.viewMs += stepMs.back();
        times.maxStepCpuMs = std::max(times.maxStepCpuMs, stepCpu);
        times.viewCpuMs += stepCpu;
    }
    QElapsedTimer rest;
    rest.start();
    const double cpu = threadCpuMs();
    // The reply ended: a table at its end goes in as a table.
    view.setStreaming(false);
    finish(view);
    times.viewMs += double(rest.nsecsElapsed()) / 1e6;
    times.viewCpuMs += threadCpuMs() - cpu;
    return times;
}

Q_NEVER_INLINE double fullRun(const QString &text, double *cpuMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    MarkdownMessage view(text, currentTheme().text.bodyLarge);
    view.resize(width, 100);
    view.heightForWidth(width);
    finish(view);
    if (cpuMs)
        *cpuMs = threadCpuMs() - cpu;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The whole text built at once, without slices, and laid out. Under callgrind
// the slices of fullRun(), which end by the clock, come out many times
// smaller than at full speed, and each costs a layout of its own: this is the
// whole build whose instructions the stream's are compared with.
Q_NEVER_INLINE void unslicedRun(const QString &text)
{
    MarkdownMessage view(QString(), currentTheme().text.bodyLarge);
    view.resize(width, 100);
    view.builder().setContent(text);
    view.heightForWidth(width);
}

struct Hostile {
    const char *name;
    QString text;
};

constexpr qsizetype hostileSize = 200 * 1024;

// `piece` again and again, to 200 KB; with a line break in the piece, a
// message of many short lines.
QString filled(const QString &piece, const QString &head = {})
{
    return head + piece.repeated((hostileSize - head.size()) / piece.size());
}

const QList<Hostile> &hostileLines()
{
    static const QList<Hostile> lines{
        // One line.
        {"bare_link_paren", filled(QStringLiteral("http://a("))},
        {"link_unclosed", filled(QStringLiteral("[a](http://a"))},
        {"bare_link_bracket", filled(QStringLiteral("http://["))},
        {"bare_links", filled(QStringLiteral("https://x.org/a "))},
        {"brackets", filled(QStringLiteral("[a]"))},
        {"parentheses", filled(QStringLiteral("(a)"))},
        {"stars", filled(QStringLiteral("**a"))},
        {"star", filled(QStringLiteral("*a"))},
        {"underscores", filled(QStringLiteral("_a"))},
        {"backticks", filled(QStringLiteral("`a"))},
        {"dollars", filled(QStringLiteral("$\\to"))},
        {"bars", filled(QStringLiteral("|a"))},
        {"fences", filled(QStringLiteral("```"))},
        {"no_spaces", filled(QStringLiteral("a"))},
        // One line of unclosed link syntax.
        {"link_open_parens", filled(QStringLiteral("("), QStringLiteral("https://a.b/"))},
        {"label_ends", filled(QStringLiteral("]("))},
        {"open_brackets", filled(QStringLiteral("["))},
        {"nested_brackets", QString(hostileSize / 2, u'[') + QString(hostileSize / 2, u']')},
        {"bracket_pairs", filled(QStringLiteral("[[]]"))},
        {"arrows", filled(QStringLiteral("->"))},
        {"code_brackets", filled(QStringLiteral("[("), QStringLiteral("```\n"))},
        // Many short lines.
        {"lines_bullets", filled(QStringLiteral("- a\n"))},
        {"lines_numbered", filled(QStringLiteral("1. a\n"))},
        {"lines_headings", filled(QStringLiteral("# a\n"))},
        {"lines_quotes", filled(QStringLiteral("> a\n"))},
        {"lines_stars", filled(QStringLiteral("**a\n"))},
        {"lines_bars", filled(QStringLiteral("|a\n"))},
        {"lines_rules", filled(QStringLiteral("---\n"))},
        {"lines_words", filled(QStringLiteral("a\n"))},
        {"lines_blank", filled(QStringLiteral("\n\n a \n"))},
        {"lines_table_rows", filled(QStringLiteral("| a |\n"), QStringLiteral("| h |\n|---|\n"))},
    };
    return lines;
}

double parseMs(const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    for (const markdown::Block &block : markdown::parseBlocks(text)) {
        markdown::parseInline(block.text);
        for (const QStringList &row : block.rows)
            for (const QString &cell : row)
                markdown::parseInline(cell);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Builds the view, lays it out at the message width and paints its first screen.
double layoutAndPaintMs(const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    MarkdownMessage view(text, currentTheme().text.bodyLarge);
    const int height = view.heightForWidth(width);
    view.resize(width, height);
    QImage image(width, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(0, 0, width, 800));
    return double(timer.nsecsElapsed()) / 1e6;
}

// A long text is built a slice at a time between the window's other work.
struct SlicedTimes {
    double firstScreenMs = 0; // built, laid out and painted as far as the first slice went
    double longestMs = 0;     // the longest that one turn of the event loop took after that
    double allMs = 0;         // until the whole text is built and laid out, and painted once more
};

void paintFirstScreen(MarkdownMessage &view)
{
    QImage image(width, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(0, 0, width, 800));
}

SlicedTimes slicedRun(const QString &text)
{
    SlicedTimes times;
    QElapsedTimer all;
    all.start();
    MarkdownMessage view(text, currentTheme().text.bodyLarge);
    view.resize(width, view.heightForWidth(width));
    paintFirstScreen(view);
    times.firstScreenMs = double(all.nsecsElapsed()) / 1e6;
    while (!view.isComplete()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        // The window measures the view again after each slice.
        view.resize(width, view.heightForWidth(width));
        times.longestMs = std::max(times.longestMs, double(turn.nsecsElapsed()) / 1e6);
    }
    paintFirstScreen(view);
    times.allMs = double(all.nsecsElapsed()) / 1e6;
    return times;
}

// Long texts of tables and of other blocks, 200 KB and 512 KB (the largest
// Markdown file the workspace previews).
QList<std::pair<const char *, QString>> longTexts()
{
    QList<std::pair<const char *, QString>> texts;
    QString rows = QStringLiteral("| a |\n|---|\n");
    while (rows.size() < 200 * 1024)
        rows += QStringLiteral("| a |\n");
    texts.append({"table_one_cell_rows_200k", rows});
    QString tables;
    for (int t = 0; tables.size() < 200 * 1024; ++t) {
        tables += QStringLiteral("| metric | before | after | note |\n|---|---|---|---|\n");
        for (int r = 0; r < (t % 4 == 3 ? 300 : 12); ++r)
            tables += QStringLiteral("| m%1 | %2 ms | **%3 ms** | see [run %1](https://example.com/%1) |\n").arg(r).arg(40 + r).arg(28 + r);
        tables += QStringLiteral("\n");
    }
    texts.append({"tables_200k", tables});
    QString bigTable = QStringLiteral("| name | value | unit |\n|---|---|---|\n");
    for (int r = 0; bigTable.size() < 512 * 1024; ++r)
        bigTable += QStringLiteral("| row %1 | %2 | ms |\n").arg(r).arg(r * 7 % 1000);
    texts.append({"table_512k", bigTable});
    // A long table whose cells wrap at the message's width.
    QString wrapping = QStringLiteral("| name | description |\n|---|---|\n");
    for (int r = 0; wrapping.size() < 200 * 1024; ++r)
        wrapping += QStringLiteral("| row %1 | a description long enough to take two or three lines in its column of "
                                   "the table, with **marks** and a [link](https://example.com/%1) |\n").arg(r);
    texts.append({"table_wrapping_200k", wrapping});
    QString mixed;
    while (mixed.size() < 512 * 1024)
        mixed += makeReply();
    texts.append({"mixed_512k", mixed});
    QString quotes;
    for (int line = 0; line < 5000; ++line)
        quotes += QStringLiteral("> > > > > > > > quoted %1\n").arg(line);
    texts.append({"deep_quotes_5000_lines", quotes});
    return texts;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(halvoTheme(Brightness::light));
    const QStringList picked = app.arguments().mid(1);
    const auto wanted = [&picked](const QString &part) { return picked.isEmpty() || picked.contains(part); };
    const QString reply = makeReply();

    if (picked == QStringList{QStringLiteral("profile")}) {
        std::vector<double> stepMs;
        fullRun(reply);
        unslicedRun(reply);
        streamRun(reply, stepMs);
        return 0;
    }

    // "once" and a name: that long text or hostile message built once until
    // whole, for counting its instructions.
    if (picked.size() == 2 && picked.first() == QStringLiteral("once")) {
        for (const auto &[name, text] : longTexts())
            if (picked.last() == QString::fromLatin1(name))
                slicedRun(text);
        for (const Hostile &hostile : hostileLines())
            if (picked.last() == QString::fromLatin1(hostile.name))
                slicedRun(hostile.text);
        return 0;
    }

    if (picked == QStringList{QStringLiteral("stream_only")}) {
        std::vector<double> stepMs;
        for (int round = 0; round < 3; ++round)
            std::printf("RESULT stream_ms=%.1f\n", streamRun(reply, stepMs).viewMs);
        return 0;
    }

    if (picked == QStringList{QStringLiteral("whole")}) {
        for (int round = 0; round < 3; ++round)
            std::printf("RESULT whole_ms=%.1f\n", fullRun(reply));
        return 0;
    }

    if (wanted(QStringLiteral("stream"))) {
        // Best of a few rounds for each, interleaved so both see the same machine.
        double bestStream = 1e18;
        double bestGrow = 1e18;
        double bestFull = 1e18;
        double bestStreamCpu = 1e18;
        double bestFullCpu = 1e18;
        double bestMaxStepCpu = 1e18;
        std::vector<double> stepMs;
        std::vector<double> bestSteps;
        for (int round = 0; round < 3; ++round) {
            double fullCpu = 0;
            bestFull = std::min(bestFull, fullRun(reply, &fullCpu));
            bestFullCpu = std::min(bestFullCpu, fullCpu);
            const StreamTimes stream = streamRun(reply, stepMs);
            bestGrow = std::min(bestGrow, stream.growMs);
            bestStreamCpu = std::min(bestStreamCpu, stream.viewCpuMs);
            bestMaxStepCpu = std::min(bestMaxStepCpu, stream.maxStepCpuMs);
            if (stream.viewMs < bestStream) {
                bestStream = stream.viewMs;
                bestSteps = stepMs;
            }
        }
        // What a step would cost if every token rebuilt the whole message: a full
        // build of the text at that step, sampled over the stream.
        double naive = 0;
        for (int sample = 1; sample <= 20; ++sample)
            naive += fullRun(reply.left(reply.size() * sample / 20));
        naive /= 20;

        std::sort(bestSteps.begin(), bestSteps.end());
        const double median = bestSteps[bestSteps.size() / 2];
        const double p99 = bestSteps[bestSteps.size() * 99 / 100];
        std::printf("reply: %lld characters in %d steps, width %d\n", qint64(reply.size()), steps, width);
        std::printf("per step: mean %.3f ms, median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                    bestStream / steps, median, p99, bestSteps.back());
        std::printf("a full rebuild per step would cost %.3f ms on average\n", naive);
        std::printf("growing the text (not counted above): %.1f ms in all\n", bestGrow);
        std::printf("RESULT stream_ms=%.1f full_ms=%.1f ratio=%.2f\n", bestStream, bestFull, bestStream / bestFull);
        std::printf("RESULT processor_time stream_ms=%.1f full_ms=%.1f ratio=%.2f max_step_ms=%.2f\n", bestStreamCpu,
                    bestFullCpu, bestStreamCpu / bestFullCpu, bestMaxStepCpu);
    }

    for (const auto &[name, text] : longTexts()) {
        if (!wanted(QString::fromLatin1(name)) && !wanted(QStringLiteral("long")))
            continue;
        SlicedTimes best{1e18, 1e18, 1e18};
        for (int round = 0; round < 3; ++round) {
            const SlicedTimes run = slicedRun(text);
            best.firstScreenMs = std::min(best.firstScreenMs, run.firstScreenMs);
            best.longestMs = std::min(best.longestMs, run.longestMs);
            best.allMs = std::min(best.allMs, run.allMs);
        }
        std::printf("RESULT long=%s chars=%lld first_screen_ms=%.1f longest_turn_ms=%.1f all_ms=%.1f\n", name,
                    qint64(text.size()), best.firstScreenMs, best.longestMs, best.allMs);
    }

    // Best of three for each hostile line.
    for (const Hostile &hostile : hostileLines()) {
        if (!wanted(QString::fromLatin1(hostile.name)))
            continue;
        const QString &line = hostile.text;
        double parse = 1e18;
        double view = 1e18;
        SlicedTimes sliced{1e18, 1e18, 1e18};
        for (int round = 0; round < 3; ++round) {
            parse = std::min(parse, parseMs(line));
            view = std::min(view, layoutAndPaintMs(line));
            // A text of many lines is built a slice at a time: how long until
            // it is whole, and the longest turn of the event loop meanwhile.
            const SlicedTimes run = slicedRun(line);
            sliced.longestMs = std::min(sliced.longestMs, run.longestMs);
            sliced.allMs = std::min(sliced.allMs, run.allMs);
        }
        std::printf("RESULT line=%s parse_ms=%.1f layout_paint_ms=%.1f longest_turn_ms=%.1f whole_ms=%.1f\n",
                    hostile.name, parse, view, sliced.longestMs, sliced.allMs);
    }
    return 0;
}
