#pragma once
#include "domain/Enums.h"

#include <QObject>

namespace halvo {

// Holds the connection state beside the workspace. Only WorkspaceController
// sets it; the banner, the router and the chat list read it.
class ServiceConnectionController : public QObject {
    Q_OBJECT
public:
    explicit ServiceConnectionController(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ServiceConnection value() const { return _value; }
    void set(ServiceConnection value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed(value);
    }

signals:
    void changed(halvo::ServiceConnection value);

private:
    ServiceConnection _value = ServiceConnection::signedOut;
};

} // namespace halvo
