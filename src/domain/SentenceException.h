#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace halvo {

// A failure whose message is a whole sentence in the current language, fit to
// be shown as it is. The concrete failures derive from it so that callers can
// tell them apart.
class SentenceException : public std::exception {
public:
    explicit SentenceException(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

} // namespace halvo
