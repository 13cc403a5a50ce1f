#pragma once
#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/UsagePace.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace halvo {

class Clock;
class GlyphButton;
class PaceBar;
class PaceLegend;
class ThemedLabel;

// How a usage reading stands, told by colour in every usage view.
enum class UsageState { fine, warning, exhausted };

// What the usage panel shows of a usage map; recomputed on every change.
struct TokenUsageReading {
    std::optional<qint64> used;
    std::optional<qint64> limit;
    // used ÷ limit (0..1; exactly 1 for a limit of 0), when both are known.
    std::optional<double> share;
    // The guest's share of today's allowance (0..1), when the map has a daily limit.
    std::optional<double> dailyShare;
    // In guest mode the larger of the total and the daily share.
    std::optional<double> shownShare;
    // None in guest mode: a guest allowance has no monthly pace.
    std::optional<UsagePace> pace;
    UsageState state = UsageState::fine;

    static TokenUsageReading of(const std::optional<QJsonObject> &usage, bool guestMode, const Clock &clock);
};

// The colour of a usage state in the current theme.
QColor usageStateColor(UsageState state);

// The usage panel of the profile and of the guest profile: a title with a
// refresh button, the used share in its state colour, the pace bar, the
// legend and the pace's summary, and a footer line. The caller loads the
// map and passes it in with its loading and failure state.
class TokenUsagePanel : public QWidget {
    Q_OBJECT
public:
    TokenUsagePanel(Text label, bool guestMode, const Clock &clock, QWidget *parent = nullptr);

    void setUsage(std::optional<QJsonObject> usage, bool loading, bool failed);
    const TokenUsageReading &reading() const { return _reading; }

signals:
    void refreshRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _show();

    bool _guestMode;
    const Clock &_clock;
    std::optional<QJsonObject> _usage;
    bool _loading = false;
    bool _failed = false;
    TokenUsageReading _reading;

    GlyphButton *_refresh;
    QWidget *_body = nullptr;
    QPointer<PaceBar> _bar;
};

} // namespace halvo
