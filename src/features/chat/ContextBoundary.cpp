/*
 * Shows a context event as a widget in one of two shapes, picked once in the constructor: the mode
 * "dream" gives a card, every other value a marker between two dividers. The texts are worked out
 * first, without any widget, by contextMarkerView and dreamView; the build methods then turn the
 * result into labels in a column layout. Both shapes can offer a button that runs the callback
 * given at construction. Texts are taken in the language current at that moment. The widget's
 * height depends on its width, since notes and items may wrap, and is asked from the layout.
 */
#include "features/chat/ContextBoundary.h"

#include "design/HalvoStyle.h"
#include "design/IconView.h"
#include "design/ThemedFill.h"
#include "design/ThemedLabel.h"
#include "l10n/Language.h"
#include "l10n/TextCut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace halvo {

namespace {

// Compared as a JSON value, so an event without a mode, or with one of another type, counts as not
// compact.
const QString modeCompact = QStringLiteral("compact");
// The most lines of a dream note shown one by one; the rest share one label.
constexpr int dreamLineLimit = 60;
// The most of a text any one label of the note is given.
constexpr qsizetype dreamTextLimit = 2'000;

// A function rather than a constant: the theme is read at each call, so a view built later takes
// the theme of its own time.
TextStyle labelStyle() { return currentTheme().text.bodySmall.withSize(12).withWeight(600); }

TextStyle mutedLine() { return currentTheme().text.bodySmall.withColor(ColorRole::onSurfaceVariant); }

QPushButton *textButton(const QString &label, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    setButtonVariant(button, ButtonVariant::text);
    return button;
}

// Hands the label back so that it can wrap the `new` expression that makes it. AlignTop keeps the
// text at the upper edge if the label is given more height than it needs.
ThemedLabel *centred(ThemedLabel *label)
{
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

bool contextFlag(const QJsonObject &event, const QString &key)
{
    // The string "true" and the number 1 both give false here, and so does a missing key, whose
    // value is undefined and not a bool.
    const QJsonValue value = event.value(key);
    return value.isBool() && value.toBool();
}

ContextMarkerView contextMarkerView(const QJsonObject &event)
{
    ContextMarkerView view;
    // Mode "compact" with `automatic` true and no `memorySaved` gives the "automatically" title
    // and the memory-off line. The same event with `memorySaved` true gives the button instead. A
    // new context has neither, unless `memorySaved` is set.
    const bool compact = event.value(QStringLiteral("mode")) == QJsonValue(modeCompact);
    const bool automatic = contextFlag(event, QStringLiteral("automatic"));
    if (compact) {
        view.glyph = QStringLiteral("bedtime");
        view.title = automatic ? tx("Context condensed automatically", "Kontext automatisch verdichtet")
                               : tx("Context condensed", "Kontext verdichtet");
        view.note = tx("From here the conversation note applies. Older messages stay visible.",
                       "Ab hier gilt die Gesprächsnotiz. Ältere Nachrichten bleiben sichtbar.");
    } else {
        view.glyph = QStringLiteral("restart_alt");
        view.title = tx("New context", "Neuer Kontext");
        view.note = tx("From here the new context begins. Older messages stay visible.",
                       "Ab hier beginnt der neue Kontext. Ältere Nachrichten bleiben sichtbar.");
    }
    view.memoryButton = contextFlag(event, QStringLiteral("memorySaved"));
    // The memory-off line and the button exclude each other. A condensing that was not automatic
    // gets no such line, even when no memory was saved.
    if (!view.memoryButton && compact && automatic)
        view.memoryOff = tx("Memory switched off · only conversation note saved",
                            "Gedächtnis ausgeschaltet · Nur Gesprächsnotiz gespeichert");
    return view;
}

DreamView dreamView(const QString &text)
{
    // Static, so the pattern is compiled once for all calls. "Night\n\n• Tea\nPlans" gives the
    // title "Night", the item "• Tea" and the heading "Plans"; the blank line is dropped.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    DreamView view;
    // An empty text still splits into one empty string, so the title is then empty and there are
    // no lines.
    view.title = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        // The bullet has to be the very first character: a line with a space before "•" counts as
        // a heading. The bullet stays part of the text and is shown with it.
        view.lines << DreamLine{line.startsWith(u'•'), line};
    }
    return view;
}

ContextBoundary::ContextBoundary(const QJsonObject &event, std::function<void()> onMemory, const QString &text,
                                 QWidget *parent)
    : QWidget(parent), _onMemory(std::move(onMemory))
{
    setObjectName(QStringLiteral("context-boundary"));
    if (event.value(QStringLiteral("mode")) == QJsonValue(QStringLiteral("dream")))
        _buildDream(event, text);
    else
        _buildMarker(event);
}

void ContextBoundary::_buildMarker(const QJsonObject &event)
{
    const ContextMarkerView view = contextMarkerView(event);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(0);

    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    // The dividers take all spare width in equal shares, which keeps the icon, added without a
    // stretch, in the middle.
    line->addWidget(new Divider(0, this), 1, Qt::AlignVCenter);
    auto *icon = new IconView(view.glyph, 20, ColorRole::onSurfaceVariant, this);
    icon->setObjectName(QStringLiteral("context-icon"));
    line->addWidget(icon);
    line->addWidget(new Divider(0, this), 1, Qt::AlignVCenter);
    column->addLayout(line);

    column->addSpacing(8);
    auto *title = centred(new ThemedLabel(view.title, labelStyle(), this));
    title->setObjectName(QStringLiteral("context-title"));
    column->addWidget(title);
    column->addSpacing(4);
    auto *note = centred(new ThemedLabel(view.note, mutedLine(), this));
    note->setObjectName(QStringLiteral("context-note"));
    column->addWidget(note);

    if (view.memoryButton) {
        auto *memory = textButton(tx("Memory updated · View", "Gedächtnis aktualisiert · Ansehen"),
                                  QStringLiteral("context-memory"), this);
        // Calling an empty std::function throws, so the callback is tested at the click. With
        // `this` as the context, the connection ends together with the widget.
        connect(memory, &QPushButton::clicked, this, [this] {
            if (_onMemory)
                _onMemory();
        });
        column->addWidget(memory, 0, Qt::AlignHCenter);
    } else if (!view.memoryOff.isEmpty()) {
        column->addSpacing(4);
        auto *off = centred(new ThemedLabel(view.memoryOff, mutedLine(), this));
        off->setObjectName(QStringLiteral("context-memory-off"));
        column->addWidget(off);
    }
}

void ContextBoundary::_buildDream(const QJsonObject &event, const QString &text)
{
    const DreamView view = dreamView(text);
    const bool undone = contextFlag(event, QStringLiteral("undone"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 14, 0, 14);
    outer->setSpacing(0);

    auto *card = new ThemedFill(ColorRole::surfaceContainerHighest, 18, this);
    card->setObjectName(QStringLiteral("dream-card"));
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconView(QStringLiteral("bedtime"), 18, ColorRole::primary, card), 0, Qt::AlignTop);
    auto *title = new ThemedLabel(view.title, currentTheme().text.bodyMedium.withWeight(600).withColor(ColorRole::primary),
                                  card);
    title->setObjectName(QStringLiteral("dream-title"));
    head->addWidget(title, 1);
    column->addLayout(head);
    if (undone) {
        column->addSpacing(6);
        auto *undoneLine = new ThemedLabel(tx("Undone", "Zurückgenommen"), mutedLine(), card);
        undoneLine->setObjectName(QStringLiteral("dream-undone"));
        column->addWidget(undoneLine);
    }
    column->addSpacing(8);

    // One font serves all items and the rest label; it has to be ready before plainLabel runs,
    // which reads it by reference. When the note was undone its items are struck through, while
    // title and headings keep their look.
    QFont itemFont = currentTheme().text.bodyMedium.font();
    itemFont.setStrikeOut(undone);
    const auto plainLabel = [&](const QString &text, const QString &objectName) {
        // A plain label: it can strike its text through.
        auto *item = new QLabel(card);
        item->setObjectName(objectName);
        item->setTextFormat(Qt::PlainText);
        // Cutting bounds the work of laying out a single huge line. PlainText keeps markup in the
        // note from being interpreted, so it appears as written.
        item->setText(shownCut(text, dreamTextLimit));
        item->setWordWrap(true);
        item->setFont(itemFont);
        column->addWidget(item);
        column->addSpacing(4);
    };
    // first() needs a count within the list, hence the minimum. With 75 lines, 60 get labels of
    // their own and 15 go into the rest; with 20 lines there is no rest.
    const qsizetype shown = qMin(view.lines.size(), qsizetype(dreamLineLimit));
    for (const DreamLine &line : view.lines.first(shown)) {
        if (line.item) {
            plainLabel(line.text, QStringLiteral("dream-item"));
        } else {
            column->addSpacing(10);
            auto *heading = new ThemedLabel(shownCut(line.text, dreamTextLimit),
                                            labelStyle().withColor(ColorRole::onSurfaceVariant), card);
            heading->setObjectName(QStringLiteral("dream-heading"));
            column->addWidget(heading);
            column->addSpacing(4);
        }
    }
    if (view.lines.size() > shown) {
        // A note of thousands of lines: the rest as one text, cut where it
        // would go on past what a card can show.
        QString rest;
        for (const DreamLine &line : view.lines.sliced(shown)) {
            // Tested before a line is added, so the loop ends soon after the limit is passed,
            // however many lines follow. The joined text can reach at most 2000 + 1 + 2001
            // characters.
            if (rest.size() > dreamTextLimit)
                break;
            if (!rest.isEmpty())
                rest += QLatin1Char('\n');
            // One character more than the limit is kept, so that a line cut here still makes the
            // text too long and shownCut has something to cut.
            rest += line.text.left(dreamTextLimit + 1);
        }
        plainLabel(rest, QStringLiteral("dream-rest"));
    }
    auto *knowledge = textButton(tx("See knowledge", "Wissen ansehen"), QStringLiteral("dream-knowledge"), card);
    connect(knowledge, &QPushButton::clicked, this, [this] {
        if (_onMemory)
            _onMemory();
    });
    column->addWidget(knowledge, 0, Qt::AlignLeft);
}

int ContextBoundary::heightForWidth(int width) const
{
    // The total variants of these calls include the layout's margins, which the plain ones of a
    // layout item would leave to the caller.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

QSize ContextBoundary::sizeHint() const
{
    // Height is worked out for the present width, so the hint fits the wrapped text. A width of 0
    // would make no sensible wrapping, so 600 stands in for it.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

} // namespace halvo
