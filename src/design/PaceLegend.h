#pragma once
#include "design/Theme.h"

#include <QWidget>

#include <optional>

namespace halvo {

class ThemedLabel;

// The two figures under a pace bar: the user's share at the left and, when
// the service tells it, the share an even pace would have used by now at the
// right. Each is a caption over a large figure in the bar's marker colour.
class PaceLegend : public QWidget {
    Q_OBJECT
public:
    // `style` draws the captions; the figures take it 7 pixels larger and bold.
    PaceLegend(double usedPercent, std::optional<double> expectedPercent, TextStyle style, QWidget *parent = nullptr);

    ThemedLabel *usedFigure() const { return _used; }
    // Null without an expected share.
    ThemedLabel *expectedFigure() const { return _expected; }

private:
    ThemedLabel *block(const char *english, const char *german, double percent, TextStyle style, bool right,
                       const QString &key);

    ThemedLabel *_used;
    ThemedLabel *_expected = nullptr;
};

} // namespace halvo
