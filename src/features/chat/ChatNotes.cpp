/*
 * Makes notes whose content is built on demand: each factory returns a ChatNote with a position, a
 * title and a body function that creates widgets under the parent it is given. The body functions
 * hold copies of their data, so they can run long after the factory has returned and more than
 * once. Wording that depends on the language is passed on as Text or filled in by a language
 * callback, not fixed when the note is made.
 */
#include "features/chat/ChatNotes.h"

#include "design/HalvoStyle.h"
#include "features/chat/CommandWordLabel.h"
#include "design/TextBinding.h"
#include "design/ThemedLabel.h"
#include "features/chat/messages/NoteCard.h"
#include "l10n/Language.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo {

namespace {

QVBoxLayout *column(QWidget *body)
{
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

ThemedLabel *line(QWidget *parent, Text text, const QString &objectName = {})
{
    auto *label = new ThemedLabel({}, noteTextStyle(), parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    bindText(label, std::move(text));
    return label;
}

} // namespace

// Tolerates malformed answers: a missing or non-array "memories" yields an empty list, and
// unsuitable entries are skipped without stopping the loop. Empty strings and duplicates are kept.
QStringList memoryEntries(const QJsonObject &answer)
{
    QStringList entries;
    for (const QJsonValue &entry : answer.value(u"memories").toArray()) {
        const QJsonValue content = entry.toObject().value(u"content");
        if (entry.isObject() && content.isString())
            entries << content.toString();
    }
    return entries;
}

std::shared_ptr<ChatNote> memoryListNote(int position, const QString &agentName, const QStringList &entries,
                                         std::function<void()> openKnowledge)
{
    // The name is captured by value and the sentence is put together inside the function, so the
    // title can be produced again in another language.
    Text title([agentName] {
        return tx(QStringLiteral("Memory of ") + agentName, QStringLiteral("Gedächtnis von ") + agentName);
    });
    auto note = std::make_shared<ChatNote>(ChatNote{position, std::move(title), {}});
    note->body = [agentName, entries, openKnowledge](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        body->setObjectName(QStringLiteral("memory-note"));
        QVBoxLayout *layout = column(body);
        if (entries.isEmpty()) {
            layout->addWidget(line(body, Text([agentName] {
                return tx(QStringLiteral("Nothing remembered yet. With /memory text, ") + agentName
                              + QStringLiteral(" remembers something."),
                          QStringLiteral("Noch nichts gemerkt. Mit /memory Text merkt sich ") + agentName
                              + QStringLiteral(" etwas."));
            })));
        }
        // mid() stops at the end of a shorter list, so no size check is needed. With 11 entries, 8
        // are listed and the line below says that 3 more exist; with exactly 8 that line is left
        // out.
        for (const QString &entry : entries.mid(0, memoryNoteItems))
            layout->addWidget(line(body, Text(QStringLiteral("• ") + entry), QStringLiteral("memory-item")));
        if (entries.size() > memoryNoteItems) {
            const qsizetype more = entries.size() - memoryNoteItems;
            layout->addWidget(line(body, Text([more] {
                return tx(QStringLiteral("… and %1 more.").arg(more), QStringLiteral("… und %1 weitere.").arg(more));
            }), QStringLiteral("memory-more")));
        }
        auto *open = new QPushButton(body);
        open->setObjectName(QStringLiteral("memory-open-knowledge"));
        setButtonVariant(open, ButtonVariant::text);
        bindText(open, Text("See everything in Knowledge", "Alles im Wissen ansehen"));
        bindText(open, Text("See everything in Knowledge", "Alles im Wissen ansehen"), TextSlot::accessibleName);
        // Using the body as context ends the connection when the body is destroyed. The callback
        // may be empty, in which case a click does nothing.
        QObject::connect(open, &QPushButton::clicked, body, [openKnowledge] {
            if (openKnowledge)
                openKnowledge();
        });
        layout->addWidget(open, 0, Qt::AlignLeft);
        return body;
    };
    return note;
}

std::shared_ptr<ChatNote> textNote(int position, Text title, Text text)
{
    auto note = std::make_shared<ChatNote>(ChatNote{position, std::move(title), {}});
    note->body = [text = std::move(text)](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        // The stored text is copied into the label, not moved, because the same note may have to
        // build its body again.
        column(body)->addWidget(line(body, text));
        return body;
    };
    return note;
}

// Takes a function instead of a finished list, so descriptions can be fetched anew in the current
// language.
std::shared_ptr<ChatNote> helpNote(int position, std::function<QList<ChatCommand>()> commands)
{
    auto note = std::make_shared<ChatNote>(ChatNote{position, Text("Commands", "Befehle"), {}});
    note->body = [commands = std::move(commands)](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        body->setObjectName(QStringLiteral("help-note"));
        QVBoxLayout *layout = column(body);
        // The descriptions name the agent and follow the language: one row per
        // command, refilled on a language change.
        const int count = int(commands().size());
        for (int i = 0; i < count; ++i) {
            auto *row = new QWidget(body);
            row->setObjectName(QStringLiteral("help-row"));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            auto *word = new CommandWordLabel({}, 14, ColorRole::onSurface, row);
            auto *description = new ThemedLabel({}, noteTextStyle(), row);
            rowLayout->addWidget(word, 0, Qt::AlignTop);
            rowLayout->addWidget(description, 1);
            layout->addWidget(row);
            // Tied to the row, and each row remembers its index rather than its command. The list
            // is fetched again here and may have become shorter, so an index past its end leaves
            // the row as it was.
            onLanguageChange(row, [word, description, commands, i] {
                const QList<ChatCommand> list = commands();
                if (i >= list.size())
                    return;
                // The row layout has no spacing, so the two trailing spaces make the gap before
                // the description.
                word->setText(list.at(i).command + QStringLiteral("  "));
                description->setText(list.at(i).description);
            });
        }
        return body;
    };
    return note;
}

} // namespace halvo
