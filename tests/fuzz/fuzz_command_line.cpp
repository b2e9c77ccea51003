// What reaches the app from other processes before any window exists: the
// command line (`--action NAME`, `quibra://` links; one argument per line of
// the input), as the `quibra` front reads it without Qt and as the full start
// parses it, and the request line a second launch sends over the local
// socket.

#include "FuzzTarget.h"

#include "app/CommandLine.h"
#include "app/InstanceWire.h"
#include "app/LaunchArguments.h"
#include "app/SocketInstanceChannel.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = Fuzz::bytes(data, size);
    QStringList arguments;
    for (const QByteArray &line : input.split('\n')) arguments << QString::fromUtf8(line);
    const CommandLine parsed = parseCommandLine(arguments);
    Fuzz::require(parsed.mode != CommandLine::Mode::invalid || !parsed.error.isEmpty(), "refused without a reason");
    if (parsed.mode == CommandLine::Mode::run && parsed.request.kind == InstanceRequest::Kind::openUrl) {
        Fuzz::require(parsed.request.value.startsWith(QLatin1String("quibra:"), Qt::CaseInsensitive),
                      "a link of another scheme accepted");
    }

    // Whatever the front forwards, the full parser forwards too, as the same
    // bytes. A command line's arguments end at their first NUL.
    std::vector<QByteArray> lines{QByteArrayLiteral("quibra")};
    QStringList asGiven;
    for (const QByteArray &line : input.split('\n')) {
        lines.push_back(QByteArray(line.constData()));
        asGiven << QString::fromUtf8(lines.back());
    }
    std::vector<const char *> argv;
    for (const QByteArray &line : lines) argv.push_back(line.constData());
    const LaunchArguments::Decision front = LaunchArguments::read(int(argv.size()), argv.data());
    if (front.kind == LaunchArguments::Decision::Kind::forward) {
        const CommandLine full = parseCommandLine(asGiven);
        Fuzz::require(full.mode == CommandLine::Mode::run, "the front forwards what the full start refuses");
        Fuzz::require(InstanceWire::encode(front.requestKind, front.value) ==
                          SocketInstanceChannel::encode(full.request).toStdString(),
                      "the front forwards another request");
    }

    if (const auto request = SocketInstanceChannel::decode(input)) {
        const auto again = SocketInstanceChannel::decode(SocketInstanceChannel::encode(*request));
        Fuzz::require(again && again->kind == request->kind && again->value == request->value,
                      "a request does not read back");
    }
    return 0;
}
