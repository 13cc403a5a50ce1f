// The chat header's status line, as drawn.
#include "design/Theme.h"
#include "features/chat/ChatHeader.h"
#include "support/ControllerFixture.h"
#include "support/EnglishTest.h"
#include "support/TestRegistry.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>

using namespace halvo;
using namespace halvo::test;

namespace {

// The x just past the rightmost drawn pixel, 0 when nothing is drawn.
int inkEnd(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return x + 1;
    return 0;
}

} // namespace

class ChatHeaderTest : public EnglishTest {
    Q_OBJECT
private slots:
    // On a narrow window the state stands alone in the status line, in its
    // colour but in the regular weight: only the desktop's type part is bold.
    void narrowStatusIsNotBold()
    {
        applyTheme(halvoTheme(Brightness::light));
        ChatHeader header;
        header.resize(400, ChatHeader::narrowHeight);
        ChatHeader::View view;
        view.agent = makeAgent(QStringLiteral("a1"));
        view.working = true;
        header.apply(view);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        auto *status = header.findChild<QWidget *>(QStringLiteral("chat-status"));
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->accessibleName(), QStringLiteral("Working"));
        const TextStyle style = currentTheme().text.bodySmall.withSize(12);
        const int regular = QFontMetrics(style.font()).horizontalAdvance(QStringLiteral("Working"));
        const int bold = QFontMetrics(style.withWeight(700).font()).horizontalAdvance(QStringLiteral("Working"));
        QVERIFY2(bold > regular + 1, "the bold and the regular text must differ in width");
        const int drawn = inkEnd(status);
        QVERIFY2(drawn > 0 && drawn <= regular + 1, qPrintable(QStringLiteral("drawn to %1, regular %2, bold %3")
                                                                  .arg(drawn).arg(regular).arg(bold)));
    }
};

HALVO_TEST(ChatHeaderTest)
#include "ChatHeaderTest.moc"
