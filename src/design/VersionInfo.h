#pragma once
#include "design/ThemedLabel.h"

#include <QCoroTask>

#include <optional>

namespace halvo {

// The line at the foot of the account pages: "App <version> · Server <build>".
// It asks both versions again whenever the service address changes, and an
// answer about an address that is no longer the current one is dropped.
class VersionInfo : public ThemedLabel {
    Q_OBJECT
public:
    // No address: the built-in service.
    explicit VersionInfo(std::optional<QString> serviceUrl = std::nullopt, bool centered = false,
                         QWidget *parent = nullptr);

    const std::optional<QString> &serviceUrl() const { return _serviceUrl; }
    void setServiceUrl(std::optional<QString> serviceUrl);
    bool isCentered() const { return _centered; }
    void setCentered(bool centered);

private:
    QCoro::Task<void> _load();
    void _show();

    std::optional<QString> _serviceUrl;
    bool _centered;
    bool _loading = false;
    quint64 _generation = 0;
    std::optional<QString> _appText;
    std::optional<QString> _serverText; // none while loading or when the service gave no id
};

} // namespace halvo
