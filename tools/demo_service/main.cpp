// halvo-demo-service: a local agent service to try Halvo end to end on one
// machine (scripts/run.sh --demo). Listens on 127.0.0.1 only.
#include "DemoService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace halvo::demo;

// Returns 2 when an option value is out of range and 3 when the port cannot be opened; otherwise
// the exit code is the one the event loop ends with.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("halvo-demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local agent service with a demo account, for trying Halvo."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("8790"));
    const QCommandLineOption delay(QStringLiteral("word-delay-ms"),
                                   QStringLiteral("Pause between the words of a streamed reply."),
                                   QStringLiteral("ms"), QStringLiteral("45"));
    const QCommandLineOption log(QStringLiteral("log-requests"),
                                 QStringLiteral("Print the method and path of every request (also with "
                                                "HALVO_DEMO_LOG_REQUESTS=1)."));
    const QCommandLineOption guestUsed(QStringLiteral("guest-daily-used"),
                                       QStringLiteral("Tokens a new guest has used of today's 50,000 (to see a guest "
                                                      "close to its daily limit)."),
                                       QStringLiteral("tokens"), QStringLiteral("0"));
    parser.addOptions({port, delay, log, guestUsed});
    // Prints the help or an unknown-option error and exits by itself in those cases, so the code
    // below only sees known options. The values are still plain text at this point.
    parser.process(app);

    DemoOptions options;
    bool portOk = false;
    // Parsed wider than a port so that the range check below can see the real number: 70000 cast
    // straight to quint16 would turn into 4464.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool delayOk = false;
    options.wordDelayMs = parser.value(delay).toInt(&delayOk);
    bool guestOk = false;
    options.guestDailyUsedAtStart = parser.value(guestUsed).toLongLong(&guestOk);
    // The ok flags are needed beside the ranges: text that is not a number converts to 0, which is
    // a valid value for these three options.
    if (!portOk || portNumber > 65535 || !delayOk || options.wordDelayMs < 0 || options.wordDelayMs > 10000
        || !guestOk || options.guestDailyUsedAtStart < 0 || options.guestDailyUsedAtStart > 50000) {
        std::fputs("halvo-demo-service: --port takes 0 to 65535, --word-delay-ms 0 to 10000, --guest-daily-used 0 "
                   "to 50000.\n",
                   stderr);
        return 2;
    }
    options.port = quint16(portNumber);
    // The variable counts only when it reads as the number 1; unset or non-numeric text gives 0
    // and leaves the choice to the option.
    options.logRequests = parser.isSet(log) || qEnvironmentVariableIntValue("HALVO_DEMO_LOG_REQUESTS") == 1;

    // Declared before the service, which is given a reference to it, so the stream is destroyed
    // after the service.
    QTextStream out(stdout);
    DemoService service(options, out);
    if (!service.isListening()) {
        QTextStream(stderr) << "halvo-demo-service: cannot listen on 127.0.0.1:" << options.port << " ("
                            << service.listenError() << "). Is another demo service running? "
                            << "Stop it, or choose another port with --port." << Qt::endl;
        return 3;
    }
    // The address comes from the service and not from options.port, which stays 0 when any free
    // port was asked for.
    out << "Halvo demo service on " << service.origin() << Qt::endl;
    out << "Demo account: " << DemoService::demoEmail() << " / " << DemoService::demoPassword() << Qt::endl;
    out << "A year of use: " << DemoService::busyEmail() << " (same password)" << Qt::endl;
    for (const auto &[email, shows] : DemoService::usageAccounts())
        out << "Usage " << shows << ": " << email << " (same password)" << Qt::endl;
    if (!options.logRequests)
        out << "Requests are not logged (--log-requests or HALVO_DEMO_LOG_REQUESTS=1 logs them)." << Qt::endl;
    return app.exec();
}
