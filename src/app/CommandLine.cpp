/*
 * Turns the argument list into one CommandLine value: a mode and at most one request, either an
 * action to run or a link to open. Arguments are read from left to right, and the first help,
 * version or error ends the parse, so nothing after it is looked at. The action names and the help
 * text come from LaunchArguments, the length limit for links from InstanceChannel.
 */
#include "app/CommandLine.h"

#include "app/InstanceChannel.h"
#include "app/LaunchArguments.h"

#include <QUrl>

static_assert(LaunchArguments::kMaxValueLength == size_t(InstanceChannel::kMaxValueLength),
              "the front and the instance accept links of the same length");

const QStringList &commandLineActions() {
    static const QStringList names = [] {
        QStringList list;
        for (const std::string_view name : LaunchArguments::kActions)
            list << QString::fromLatin1(name.data(), qsizetype(name.size()));
        return list;
    }();
    return names;
}

CommandLine parseCommandLine(const QStringList &arguments) {
    CommandLine out;
    // A request read earlier stays in the result, so callers must look at the mode before they use
    // the request.
    auto fail = [&out](const QString &message) {
        out.mode = CommandLine::Mode::invalid;
        out.error = message;
        return out;
    };
    bool haveRequest = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out.mode = CommandLine::Mode::help;
            return out;
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            out.mode = CommandLine::Mode::version;
            return out;
        }
        if (haveRequest) return fail(QStringLiteral("only one URL or action can be given"));
        if (arg == QLatin1String("--action") || arg.startsWith(QLatin1String("--action="))) {
            QString name;
            if (arg.contains(QLatin1Char('='))) {
                // Keeps everything after the first equals sign: `--action=a=b` gives the name
                // `a=b`.
                name = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                // Moves the index past the name, or the loop would read it again as an argument of
                // its own.
                name = arguments.at(++i);
            } else {
                return fail(QStringLiteral("--action needs a name: %1").arg(commandLineActions().join(", ")));
            }
            if (!commandLineActions().contains(name)) {
                return fail(QStringLiteral("unknown action \"%1\"; known actions: %2")
                                .arg(name.left(64), commandLineActions().join(", ")));
            }
            out.request = {InstanceRequest::Kind::runAction, name};
            haveRequest = true;
            continue;
        }
        if (arg.startsWith(QLatin1Char('-'))) return fail(QStringLiteral("unknown option %1").arg(arg.left(64)));
        // The running instance takes no longer request; refusing it here lets
        // this launch say so instead of handing over a link that is dropped.
        if (arg.size() > InstanceChannel::kMaxValueLength) {
            return fail(
                QStringLiteral("the link is too long (over %1 characters)").arg(InstanceChannel::kMaxValueLength));
        }
        const QUrl url(arg, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("quibra")) {
            return fail(QStringLiteral("only quibra:// links can be opened"));
        }
        out.request = {InstanceRequest::Kind::openUrl, arg};
        haveRequest = true;
    }
    return out;
}

QString commandLineHelp() {
    return QString::fromStdString(LaunchArguments::helpText());
}
