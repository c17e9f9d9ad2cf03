// veldo-demo-services: serves a made-up catalogue, live channels, streaming servers and
// embed pages on 127.0.0.1 so the app can be run and looked at without internet or keys.

#include "demo_media.h"
#include "demo_services.h"
#include "demo_signer.h"
#include "platform/settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Element 0 is the end the event loop watches, element 1 the end the signal handler writes to. It
// sits at file scope because a signal handler receives no pointer to its surroundings. Both stay
// -1 until main creates the pair, and the handler is installed only after that succeeds, so it
// never writes to -1.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // write() may be called inside a signal handler; Qt calls, allocation and stdio may not, so
    // the real shutdown work waits for the event loop. The result is dropped because nothing
    // useful could be done with it here.
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Messages go to stderr, which keeps the address line on stdout easy for a script to pick out.
// Qt::endl flushes, so the text is out even if main returns right after.
void printError(const QString& text)
{
    QTextStream(stderr) << "veldo-demo-services: " << text << Qt::endl;
}

} // namespace

// Runs in a fixed order: parse and check the options, configure the services, listen, write the
// settings files, print the address, start making media, then sit in the event loop until a signal
// ends it. Bad arguments return 2, and a port or settings file that cannot be had returns 1; both
// happen before the announcement file is written, so those early returns leave nothing to remove.
int main(int argc, char** argv)
{
    // Pictures are drawn with QPainter; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the environment variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    // The name becomes part of the cache path that QStandardPaths returns below, so changing it
    // moves the default media folder.
    QCoreApplication::setApplicationName("veldo-demo-services");

    QCommandLineParser parser;
    parser.setApplicationDescription("Local stand-ins for the catalogue, live channels, streaming servers and update "
                                     "server of VELDO+.");
    parser.addHelpOption();
    const QCommandLineOption portOpt("port", "Port on 127.0.0.1 (0 = any free port).", "N", "0");
    const QCommandLineOption settingsOpt("write-settings",
                                         "Write a settings file for the app at PATH, then keep serving.", "PATH");
    const QCommandLineOption mediaOpt("media-dir", "Folder for the generated test media.", "DIR");
    const QCommandLineOption noMediaOpt("no-media", "Do not make test media in the background at start.");
    const QCommandLineOption ffmpegOpt("ffmpeg", "The ffmpeg program to use (empty: none).", "PROGRAM", "ffmpeg");
    const QCommandLineOption keyStatusOpt(
        "key-status", "Answer catalogue requests made with KEY with STATUS (401 or 429). Repeatable.", "KEY=STATUS");
    const QCommandLineOption delayOpt("delay-ms", "Answer every request after MS milliseconds.", "MS");
    const QCommandLineOption delayPathOpt("delay-path", "Only delay requests whose path starts with PREFIX.", "PREFIX");
    const QCommandLineOption stallOpt("stall", "Accept requests and never answer them.");
    const QCommandLineOption stallHeadersOpt("stall-after-headers",
                                             "Send status line and headers, then never the body.");
    const QCommandLineOption stallPathOpt("stall-path", "Only stall requests whose path starts with PREFIX.", "PREFIX");
    const QCommandLineOption malformedOpt("malformed-json", "Catalogue answers carry broken JSON.");
    const QCommandLineOption streamHeadersOpt("require-stream-headers",
                                              "Refuse live stream requests without the native player's headers.");
    const QCommandLineOption channelsOpt(
        "channels",
        QStringLiteral("Serve N live channels (up to %1): the hand-made ones, then made-up ones "
                       "on the same streams.")
            .arg(DemoServices::maxChannelCount),
        "N");
    const QCommandLineOption guideOpt(
        "guide-programmes",
        "Serve a guide of exactly N programmes spread over all the playlist's channels (see --channels) instead of "
        "the usual schedule.",
        "N");
    const QCommandLineOption dataOpt("data-dir", "Folder for the demo's own data (the update signing key).", "DIR");
    const QCommandLineOption updateOpt("update",
                                       "What the update server answers: offer (today's offer of a newer version, the "
                                       "same as newer), "
                                           + DemoFailures::updateModeNames().join(", ") + " (default: up-to-date).",
                                       "MODE", "up-to-date");
    const QCommandLineOption noAnnounceOpt("no-announce",
                                           "Do not leave a settings file for the app's \"Try the demo\" at "
                                               + QDir::toNativeSeparators(Settings::demoFilePath()) + ".");
    const QCommandLineOption installerOpt("installer",
                                          "Offer FILE as the update's installer, with its signature FILE.minisig (made "
                                          "with minisign -S -t \"version="
                                              + DemoServices::offeredVersion() + "\").",
                                          "FILE");
    const QCommandLineOption installerKeyOpt("installer-key",
                                             "The minisign public key file (.pub) that checks --installer's signature; "
                                             "the settings file names it.",
                                             "PUBFILE");
    parser.addOptions({portOpt, settingsOpt, mediaOpt, noMediaOpt, ffmpegOpt, keyStatusOpt, delayOpt, delayPathOpt,
                       stallOpt, stallHeadersOpt, stallPathOpt, malformedOpt, streamHeadersOpt, channelsOpt, guideOpt, dataOpt,
                       updateOpt, installerOpt, installerKeyOpt, noAnnounceOpt});
    // Ends the process by itself on --help or an unknown option, so the code below sees only
    // options declared above.
    parser.process(app);

    bool ok = false;
    // toUInt clears ok for text and for negative numbers, but 70000 parses well, hence the
    // separate upper bound. Without it the later cast to quint16 would wrap 70000 to 4464 and
    // another port would be opened.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        printError("--port needs a number from 0 to 65535");
        return 2;
    }

    // -1 stands for "not given", since 0 is a count the user may ask for.
    int channelCount = -1;
    if (parser.isSet(channelsOpt)) {
        channelCount = parser.value(channelsOpt).toInt(&ok);
        if (!ok || channelCount < 0 || channelCount > DemoServices::maxChannelCount) {
            printError(QStringLiteral("--channels needs a number from 0 to %1").arg(DemoServices::maxChannelCount));
            return 2;
        }
    }

    qint64 guideProgrammes = -1;
    if (parser.isSet(guideOpt)) {
        guideProgrammes = parser.value(guideOpt).toLongLong(&ok);
        if (!ok || guideProgrammes < 0) {
            printError("--guide-programmes needs a number of 0 or more");
            return 2;
        }
    }

    DemoServices services;
    // Called only when the option was given, so the services otherwise keep their own default. The
    // guide count differs: its -1 is passed on as it is.
    if (channelCount >= 0)
        services.setChannelCount(channelCount);
    services.setGuideProgrammeCount(guideProgrammes);
    services.setFfmpegProgram(parser.value(ffmpegOpt));
    services.setMediaDir(parser.isSet(mediaOpt)
                             ? parser.value(mediaOpt)
                             : QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/media");
    // Splits at the first '=': "abc=429" gives key "abc" and status 429. The second section runs
    // to the end, so "a=b=429" leaves "b=429", which is no number and is refused, as is an entry
    // without '='.
    for (const QString& entry : parser.values(keyStatusOpt)) {
        const QString key = entry.section('=', 0, 0);
        const int status = entry.section('=', 1).toInt(&ok);
        if (key.isEmpty() || !ok) {
            printError("--key-status needs KEY=STATUS, e.g. --key-status " + DemoServices::apiKeys().first() + "=429");
            return 2;
        }
        services.failures().setKeyStatus(key, status);
    }
    if (parser.isSet(delayOpt))
        services.failures().setDelayMs(parser.value(delayOpt).toInt(), parser.value(delayPathOpt));
    // With both stall options given, the headers-only mode wins. --stall-path has no effect alone,
    // because it is read only inside this branch; --delay-path depends on --delay-ms in the same
    // way.
    if (parser.isSet(stallOpt) || parser.isSet(stallHeadersOpt))
        services.failures().setStallMode(parser.isSet(stallHeadersOpt) ? DemoFailures::StallMode::HeadersOnly
                                                                       : DemoFailures::StallMode::Silent,
                                         parser.value(stallPathOpt));
    services.failures().setMalformedJson(parser.isSet(malformedOpt));
    services.failures().setRequireStreamHeaders(parser.isSet(streamHeadersOpt));
    // "offer" is an alias known only here; it has to become "newer" before the lookup by name.
    const QString updateName = parser.value(updateOpt) == QLatin1String("offer") ? QStringLiteral("newer")
                                                                                 : parser.value(updateOpt);
    const std::optional<DemoFailures::UpdateMode> updateMode = DemoFailures::updateModeFromName(updateName);
    if (!updateMode) {
        printError("--update needs offer or one of " + DemoFailures::updateModeNames().join(", "));
        return 2;
    }
    services.failures().setUpdateMode(*updateMode);
    if (parser.isSet(dataOpt))
        services.setDataDir(parser.value(dataOpt));
    // Comparing the two flags with != is true when exactly one is set; both or neither pass.
    if (parser.isSet(installerOpt) != parser.isSet(installerKeyOpt)) {
        printError("--installer and --installer-key go together");
        return 2;
    }
    if (parser.isSet(installerOpt)) {
        QString error;
        if (!services.setInstallerFile(parser.value(installerOpt), parser.value(installerKeyOpt), &error)) {
            printError(error);
            return 2;
        }
    }
    // the update signing key is made now, so a key that cannot be kept is reported at start
    if (!services.signer().error().isEmpty())
        printError(services.signer().error() + " (the key lasts for this run only)");

    // The cast cannot lose anything after the range check above. Listening comes before the
    // settings files and the printed address because with port 0 the system picks the port only
    // now.
    if (!services.listen(quint16(port))) {
        printError(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
        return 1;
    }
    // The write happens inside the condition, and only if the option was given. A file the user
    // asked for is worth stopping over, while a failed announcement below merely leaves announced
    // false.
    if (parser.isSet(settingsOpt) && !services.writeSettingsFile(parser.value(settingsOpt))) {
        printError("cannot write the settings file " + QDir::toNativeSeparators(parser.value(settingsOpt)));
        return 1;
    }

    // while they run, the app's welcome page finds them here ("Try the demo")
    const QString announcement = Settings::demoFilePath();
    // The order matters: --no-announce stops before any folder is made, and the folder must exist
    // before the file is written. The result also decides whether the file is looked at again on
    // exit.
    const bool announced = !parser.isSet(noAnnounceOpt) && QDir().mkpath(QFileInfo(announcement).absolutePath())
                           && services.writeSettingsFile(announcement);
    // The process id is added after the file is written and marks whose announcement it is. The
    // QSettings object saves when this block ends, so the id is on disk before the address is
    // printed.
    if (announced) {
        QSettings ini(announcement, QSettings::IniFormat);
        ini.setValue("demo/pid", qint64(QCoreApplication::applicationPid()));
    }

    std::printf("veldo-demo-services listening on %s\n", qPrintable(services.baseUrl()));
    // Stdout is buffered in blocks when it goes to a pipe, so without the flush a waiting script
    // might not see the address while the server runs.
    std::fflush(stdout);

    // Connected before media making starts, so an early failure is reported too.
    QObject::connect(
        &services.media(), &DemoMedia::variantFailed, &app,
        [](const QString& variant, const QString& error) { printError("making " + variant + " failed: " + error); });
    // A missing ffmpeg is reported but does not stop the server. --no-media skips just this start
    // in the background.
    if (!services.media().ffmpegAvailable())
        printError("ffmpeg not found: the playlist is served, stream requests answer 503");
    else if (!parser.isSet(noMediaOpt))
        services.prepareMedia();

    // SIGINT / SIGTERM end the event loop through a pipe (the handler itself only writes a byte).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // Turns the handler's byte into an ordinary event, so the lambda runs in the event loop,
        // where Qt calls are allowed.
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            // One signal is enough; switched off, the notifier does not fire again for a second
            // Ctrl+C while the loop is ending.
            notifier->setEnabled(false);
            char c;
            [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
            QCoreApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by the signal are resumed where possible instead of failing
        // with EINTR in unrelated code.
        sa.sa_flags = SA_RESTART;
        // Installed last, once the pipe and its reader exist. Until then, or if the pair cannot be
        // made, both signals keep their default action.
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    const int status = app.exec();
    if (announced) {
        // only our own: another demo may have announced itself since
        QSettings ini(announcement, QSettings::IniFormat);
        // If this process is 100 and a later demo wrote 200, the ids differ and the file stays for
        // the later one. A missing id reads as 0, which is no match either.
        if (ini.value("demo/pid").toLongLong() == qint64(QCoreApplication::applicationPid()))
            QFile::remove(announcement);
    }
    return status;
}
