#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace halvo {

// Stored or received workspace data that cannot be read: not JSON, an unknown
// version, or a required value that is missing or has the wrong type. The
// message is a whole sentence in the current language.
class WorkspaceFormatException : public std::exception {
public:
    explicit WorkspaceFormatException(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

} // namespace halvo
