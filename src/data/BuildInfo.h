#pragma once
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace halvo {

// Each phase of the version request has its own limit, so a service that
// accepts the connection and then dawdles cannot hold the version line forever.
struct BuildInfoLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds head{5000};
    std::chrono::milliseconds body{5000};
    qint64 maxBodyBytes = 64 * 1024;
};

// The two version questions of the version line: which app is running, and
// which build of the service answers at an address. Never fails; every problem
// is simply no answer.
class BuildInfo {
public:
    using Limits = BuildInfoLimits;

    // The build id of the service at `address` (empty: the built-in service).
    static QCoro::Task<std::optional<QString>> server(QString address = {}, Limits limits = {});

    // The app's version text, asked of the platform once and then kept.
    static QCoro::Task<QString> app();

    // "1.4.2+17-<revision>"; "0.0.0-<revision>" when nothing is known.
    static QString format(const QString &version, const QString &buildNumber);

    // Forgets the kept app version (tests switch the platform's answer).
    static void forgetAppVersion();
};

} // namespace halvo
