#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace halvo {

// A failure of the device's storage: a file or folder that could not be read or
// written, or the credential store. The message is a whole sentence in the
// current language.
class StoreException : public std::exception {
public:
    explicit StoreException(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

} // namespace halvo
