/*
 * Searches the sources of the screens for colours written out by hand and fails with a list of
 * every place found. One regular expression decides, line by line, whether a colour is named. A
 * table of sample lines first pins down what it accepts and rejects, and a second test then runs
 * it over the header and source files of three folders. A change to the pattern should come with a
 * row in that table, as the scan by itself cannot show that a kind of colour is being missed.
 */
#include "support/TestRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// A colour named in code rather than taken from the theme: an ARGB constant,
// a QColor made from numbers, a string or one of Qt's named colours, a colour
// built from channels, or a colour written into a style sheet. Colours worked
// out from the theme's (`QColor(c.red(), c.green(), c.blue(), 28)`), from data
// (`QColor::fromRgba(model.rgbaOf(id))`), "no colour" (`QColor()`) and
// transparency are not.
bool namesAColour(const QString &line)
{
    // Each row of the pattern is one alternative. The lookahead after the ARGB constant refuses
    // longer numbers, while a suffix such as `u` is allowed. The QColor row permits a variable
    // name before the bracket and then looks at the first argument alone: a digit, a quote or a Qt
    // colour other than transparent. The lookbehind before `#` keeps entities such as `&#123456;`
    // out.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\b0x[Ff]{2}[0-9A-Fa-f]{6}(?![0-9A-Fa-f]))"
        R"(|\bQColor\s*(?:\w+\s*)?[({]\s*(?:\d|"|Qt::(?!transparent\b)))"
        R"(|\bQColor::from(?:Rgba?|Rgba64|RgbF|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF|String)\s*\(\s*(?:\d|"|0x))"
        R"(|\bqRgba?\s*\()"
        R"(|\bQColorConstants::)"
        R"(|\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\b)"
        R"(|\brgba?\s*\(\s*\d)"
        R"(|(?<![\w&])#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6})\b)"));
    // The match may start anywhere in the line, and comments and strings are not told apart from
    // code, so a colour quoted in a comment counts too.
    return pattern.match(line).hasMatch();
}

} // namespace

// The screens take every colour from the theme, so that both brightnesses and
// any later change of the palette reach every view from one place.
class ColourLiteralsTest : public QObject {
    Q_OBJECT
private slots:
    void literalColoursAreFound_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("names");
        QTest::newRow("argb constant") << "return QColor::fromRgba(0xFFE0F2E9u);" << true;
        QTest::newRow("argb constant alone") << "const quint32 ground = 0xFF8A4F27;" << true;
        QTest::newRow("channels") << "fill = QColor(0xFA, 0xF8, 0xF4);" << true;
        QTest::newRow("channels with alpha") << "QColor line(255, 255, 255, 31);" << true;
        QTest::newRow("rgb from floats") << "QColor::fromRgbF(0.2, 0.4, 0.6)" << true;
        QTest::newRow("named by string") << "QColor(\"#5d557d\")" << true;
        QTest::newRow("Qt's named colour") << "painter.setPen(Qt::white);" << true;
        QTest::newRow("Qt's named colour in a QColor") << "QColor ink(Qt::black);" << true;
        QTest::newRow("colour constants") << "QColorConstants::Svg::tomato" << true;
        QTest::newRow("qRgb") << "image.fill(qRgb(12, 34, 56));" << true;
        QTest::newRow("style sheet hex") << "\"QLabel { color: #5D557D; }\"" << true;
        QTest::newRow("style sheet rgba") << "\"QFrame { background: rgba(0, 0, 0, 40); }\"" << true;
        QTest::newRow("theme role") << "painter.setBrush(themeColor(ColorRole::primary));" << false;
        QTest::newRow("no colour") << "_bar = new PaceBar(0, std::nullopt, accent, QColor(), 7);" << false;
        QTest::newRow("colour-returning function") << "std::function<QColor()> _color;" << false;
        QTest::newRow("colour from data") << "return QColor::fromRgba(model.rgbaOf(agentId));" << false;
        // The first argument starts with a letter, so the plain 28 at the end does not make this a
        // literal colour.
        QTest::newRow("theme colour with alpha") << "QColor(c.red(), c.green(), c.blue(), 28)" << false;
        QTest::newRow("transparent") << "QColor fill = QColor(Qt::transparent);" << false;
        QTest::newRow("include") << "#include \"design/Theme.h\"" << false;
        // This number has eight digits but does not start with FF, which the pattern for ARGB
        // constants asks for.
        QTest::newRow("other hex number") << "line.setLineWidth(0x01000000);" << false;
        QTest::newRow("escaped ampersand entity") << "tr(\"&#123456;\")" << false;
    }
    void literalColoursAreFound()
    {
        QFETCH(QString, line);
        QFETCH(bool, names);
        QCOMPARE(namesAColour(line), names);
    }

    void screensTakeTheirColoursFromTheTheme()
    {
        // Finds are gathered and reported together at the end, so one run shows every line to
        // change.
        QStringList found;
        int files = 0;
        // The folder of the theme itself, design, is not in this list, since colours have to be
        // written out somewhere.
        for (const char *folder : {"features", "desktop", "app"}) {
            // HALVO_SOURCE_DIR has to be a string literal, because the compiler joins it with the
            // text beside it.
            QDirIterator it(QStringLiteral(HALVO_SOURCE_DIR "/src/") + QLatin1String(folder),
                            {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                // A file that cannot be opened ends the test as failed, so it is not skipped
                // unnoticed.
                QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
                ++files;
                int number = 0;
                while (!file.atEnd()) {
                    const QString line = QString::fromUtf8(file.readLine()).trimmed();
                    // Counts from 1, as editors do, and before the check, so that blank lines are
                    // counted too.
                    ++number;
                    if (namesAColour(line))
                        found << QStringLiteral("%1:%2: %3").arg(file.fileName()).arg(number).arg(line);
                }
            }
        }
        // With a wrong source path nothing would be read and `found` would stay empty, so the test
        // would pass without having checked anything.
        QVERIFY2(files > 0, "no sources found under " HALVO_SOURCE_DIR "/src");
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Colours named outside the theme (add a role to "
                                                             "design/Theme.h):\n") + found.join(u'\n')));
    }
};

HALVO_TEST(ColourLiteralsTest)
#include "ColourLiteralsTest.moc"
