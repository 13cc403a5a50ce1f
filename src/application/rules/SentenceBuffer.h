#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo {

// Cuts the growing text of a streamed reply into sentences a speech
// synthesiser can read: each call gets the whole text so far and returns only
// the sentences completed since the previous call, cleaned of Markdown, links,
// code, identifiers and symbols. Sentence ends follow German and English
// usage: abbreviations, initials, ordinals and dates do not end a sentence.
class SentenceBuffer {
public:
    // The sentences that ended since the last call, cleaned; empty ones are
    // left out. A text shorter than what was already cut yields nothing.
    QStringList push(const QString &text);
    // Like push, plus the cleaned unfinished rest; the whole text then counts
    // as cut.
    QStringList flush(const QString &text);
    void reset();

    // UTF-16 code units of the text already cut into sentences.
    qsizetype consumed() const { return _consumed; }

private:
    static bool _ends(const QString &text, qsizetype i);
    static QString _wordBefore(const QString &text, qsizetype i);
    static std::optional<QChar> _firstLetter(const QString &text, qsizetype i);
    static bool _month(const QString &text, qsizetype i);
    static QString _clean(const QString &text);

    qsizetype _consumed = 0;
};

} // namespace halvo
