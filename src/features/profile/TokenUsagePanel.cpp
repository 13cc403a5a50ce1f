/*
 * Turns the usage map into a reading of shares, pace and state, and draws that reading as a body
 * below a fixed title row. The constructor, setUsage() and a change of language all end in
 * _show(), which recomputes the reading from the stored map and replaces the body whole. A change
 * of appearance is the exception: it recolours the bar in place. The panel loads nothing itself:
 * the refresh button only emits a signal, and whoever listens passes the result back through
 * setUsage().
 */
#include "features/profile/TokenUsagePanel.h"

#include "domain/JsonRead.h"

#include "data/Clock.h"
#include "design/GlyphButton.h"
#include "design/PaceBar.h"
#include "design/PaceLegend.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace halvo {
namespace {

// A whole number of tokens; a fraction is cut off.
std::optional<qint64> wholeTokens(const std::optional<QJsonObject> &usage, const char *key)
{
    if (!usage)
        return std::nullopt;
    // A missing key gives an undefined value, which is no double either, so absent, null and text
    // entries all read as unknown and not as 0.
    const QJsonValue value = usage->value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return json::truncatedInteger(value.toDouble());
}

} // namespace

TokenUsageReading TokenUsageReading::of(const std::optional<QJsonObject> &usage, bool guestMode, const Clock &clock)
{
    TokenUsageReading reading;
    reading.used = wholeTokens(usage, "used");
    reading.limit = wholeTokens(usage, "limit");
    // A limit of 0 is answered before the division and counts as fully used. 30 of 40 gives 0.75,
    // and 50 of 40 is held at 1.0. If either figure is unknown the share stays empty, which is not
    // the same as 0.
    if (reading.used && reading.limit)
        reading.share = *reading.limit > 0 ? std::clamp(double(*reading.used) / double(*reading.limit), 0.0, 1.0) : 1.0;
    if (!guestMode)
        reading.pace = UsagePace::from(usage, clock);
    // A daily limit below 1 counts as none, which also keeps 0 out of the division. A missing
    // dailyUsed reads as 0 here, so a lone dailyLimit of 20 gives a daily share of 0.0, not an
    // empty one.
    const std::optional<qint64> dailyLimit = wholeTokens(usage, "dailyLimit");
    if (dailyLimit && *dailyLimit >= 1)
        reading.dailyShare =
            std::clamp(double(wholeTokens(usage, "dailyUsed").value_or(0)) / double(*dailyLimit), 0.0, 1.0);
    reading.shownShare = reading.share;
    // With 0.3 of the total and 0.95 of the day used, the guest's state follows the 0.95 and is
    // exhausted, while the percent line still shows the 30 of the total.
    if (guestMode && reading.share && reading.dailyShare)
        reading.shownShare = std::max(*reading.share, *reading.dailyShare);
    if (reading.shownShare) {
        // The order counts: from 0.9 on the state is exhausted whatever the pace says. Below that
        // a known pace decides alone, so 0.8 with a pace that does not warn stays fine; the 0.7
        // mark applies only without a pace.
        if (*reading.shownShare >= 0.9)
            reading.state = UsageState::exhausted;
        else if (reading.pace ? reading.pace->warn() : *reading.shownShare >= 0.7)
            reading.state = UsageState::warning;
    }
    return reading;
}

// The theme is read at the time of the call, so a stored result goes stale when the appearance
// changes and has to be asked for again.
QColor usageStateColor(UsageState state)
{
    switch (state) {
    case UsageState::exhausted:
        return themeColor(ColorRole::error);
    case UsageState::warning:
        return usageColors().warning;
    case UsageState::fine:
        break;
    }
    return usageColors().fine;
}

// The clock is kept by reference and read on each _show(), so it must outlive the panel.
TokenUsagePanel::TokenUsagePanel(Text label, bool guestMode, const Clock &clock, QWidget *parent)
    : QWidget(parent), _guestMode(guestMode), _clock(clock)
{
    setObjectName(QStringLiteral("token-usage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = new ThemedLabel(QString(), TextRole::titleMedium, this);
    title->setObjectName(QStringLiteral("token-usage-title"));
    bindText(title, std::move(label));
    titleRow->addWidget(title, 1);
    _refresh = GlyphButton::make(this, QStringLiteral("refresh"), QStringLiteral("token-usage-refresh"),
                                 Text("Refresh usage", "Verbrauch aktualisieren"), 20, 40,
                                 GlyphButton::Feel::standard);
    connect(_refresh, &QAbstractButton::clicked, this, &TokenUsagePanel::refreshRequested);
    titleRow->addWidget(_refresh);
    column->addLayout(titleRow);
    // Runs only now because _show() uses _refresh and appends the body to the end of the layout,
    // below the title row.
    _show();
    // The figures' words and the summary's day are in the app language.
    onLanguageChange(this, [this] { _show(); });
}

void TokenUsagePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The bar carries its colours: a switch of appearance gives it the new
    // ones. Nothing is rebuilt here, as the style still walks the widgets.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && _bar) {
        _bar->setColor(usageStateColor(_reading.state));
        _bar->setTrackColor(themeColor(ColorRole::surfaceContainerHighest));
    }
}

void TokenUsagePanel::setUsage(std::optional<QJsonObject> usage, bool loading, bool failed)
{
    _usage = std::move(usage);
    _loading = loading;
    _failed = failed;
    _show();
}

void TokenUsagePanel::_show()
{
    // Recomputed even while loading or after a failure, so reading() matches the stored map
    // whatever the body shows.
    _reading = TokenUsageReading::of(_usage, _guestMode, _clock);
    _refresh->setEnabled(!_loading);
    // The labels, the bar and the legend go with their parent. _bar is a QPointer and turns null
    // by itself, so changeEvent() finds no dead bar while a body without one is shown.
    delete _body;
    _body = new QWidget(this);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    static_cast<QVBoxLayout *>(layout())->addWidget(_body);
    const TypeScale &text = currentTheme().text;
    const TextStyle muted = text.bodyMedium.withColor(ColorRole::onSurfaceVariant);
    auto line = [&](const QString &shown, const QString &key, TextStyle style) {
        auto *label = new ThemedLabel(shown, style, _body);
        label->setObjectName(key);
        column->addWidget(label);
        return label;
    };
    if (_loading) {
        line(tx("Loading usage …", "Verbrauch wird geladen …"), QStringLiteral("token-usage-loading"), muted);
        return;
    }
    // A map without a usable used figure is treated like a failed request. A missing limit is not:
    // the body then has no percent line and no bar, but still gets its footer.
    if (_failed || !_reading.used) {
        line(tx("Usage not reachable. Please try again.", "Verbrauch nicht erreichbar. Versuche es erneut."),
             QStringLiteral("token-usage-failed"), muted);
        return;
    }
    const TokenUsageReading &r = _reading;
    if (r.share) {
        const QString figure = QString::number(roundHalfAway(*r.share * 100));
        const QString words = _guestMode ? tx(" % of your guest allowance used", " % deines Gast-Kontingents verbraucht")
                                         : tx(" % of your monthly volume used", " % deines Monatsvolumens verbraucht");
        auto *percent = line(figure + words, QStringLiteral("token-usage-percent"), text.titleMedium);
        const UsageState state = r.state;
        percent->setColor([state] { return usageStateColor(state); });
        const std::optional<double> expected = r.pace ? r.pace->expectedPercent : std::nullopt;
        // The bar takes fractions and the pace carries percent, so an expected 40 is passed as
        // 0.4; the legend below goes the other way and gets 30 for a share of 0.3.
        _bar = new PaceBar(*r.share, expected ? std::optional<double>(*expected / 100) : std::nullopt,
                           usageStateColor(state), themeColor(ColorRole::surfaceContainerHighest), 8,
                           Text("Normal today", "Heute normal"), _body);
        _bar->setObjectName(QStringLiteral("token-usage-bar"));
        column->addWidget(_bar);
        if (expected) {
            column->addWidget(new PaceLegend(*r.share * 100, expected, text.bodySmall, _body));
            line(r.pace->summary(), QStringLiteral("token-usage-summary"), text.bodyMedium);
        }
    }
    if (_guestMode && r.dailyShare)
        line(tx("Today %1 %", "Heute %1 %").arg(roundHalfAway(*r.dailyShare * 100)), QStringLiteral("token-usage-daily"),
             text.bodyMedium);
    // The first match wins, so a guest sees the guest text even with everything used. The exact
    // comparison with 1.0 works because the clamp and the limit of 0 both give exactly that value;
    // 999 of 1000 is 0.999 and keeps the reset text.
    QString footer;
    if (_guestMode)
        footer = tx("A one-time guest allowance with a daily limit. A free account gets a new one every month.",
                    "Ein einmaliges Gast-Kontingent mit Tageslimit. Mit einem kostenlosen Konto bekommst du jeden "
                    "Monat neues.");
    else if (r.share && *r.share == 1.0)
        footer = tx("Your monthly volume is used up. You can send messages again from next month.",
                    "Dein Monatsvolumen ist aufgebraucht. Ab dem nächsten Monat kannst du wieder Nachrichten senden.");
    else if (!r.limit)
        footer = tx("No fixed monthly volume applies to your account.",
                    "Für dein Konto gilt kein festes Monatsvolumen.");
    else
        footer = tx("For all agents together. Reset on the 1st of every month (Berlin time).",
                    "Für alle Agenten zusammen. Zurückgesetzt am 1. jedes Monats (Berliner Zeit).");
    line(footer, QStringLiteral("token-usage-footer"), text.bodySmall.withColor(ColorRole::onSurfaceVariant));
}

} // namespace halvo
