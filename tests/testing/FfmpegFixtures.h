#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// Small media files made at test time with the ffmpeg command line (so no
// binary fixture is committed), and ffprobe's view of a file to check our
// own readers against.
namespace FfmpegFixtures {

inline bool available() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// Runs a tool to completion; its output when it exits 0, else nullopt.
inline std::optional<QByteArray> runTool(const QString &tool, const QStringList &args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(tool, args);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// ffmpeg with the given arguments, writing `output`; true when it exits 0.
inline bool ffmpeg(const QStringList &args, const QString &output) {
    QStringList all = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                       QStringLiteral("-nostdin"), QStringLiteral("-y")};
    all << args << output;
    return runTool(QStringLiteral("ffmpeg"), all).has_value();
}

// An H.264 MP4 from a lavfi source (e.g. "color=c=gray:size=1280x720:rate=30"),
// `seconds` long, with `extra` output options (rotation tag, key frame
// interval, …). Fast settings: the content hardly matters.
inline bool makeVideo(const QString &output, const QString &source, double seconds, const QStringList &extra = {}) {
    QStringList args = {
        QStringLiteral("-f"),      QStringLiteral("lavfi"),     QStringLiteral("-i"),       source,
        QStringLiteral("-t"),      QString::number(seconds),    QStringLiteral("-c:v"),     QStringLiteral("libx264"),
        QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    args << extra;
    return ffmpeg(args, output);
}

// A take as the recorder writes it: H.264 video of a moving test pattern of
// `size` ("640x360") at 30 fps with a 440 Hz tone as stereo AAC at 48 kHz.
inline bool makeTake(const QString &output, const QString &size, double seconds) {
    return ffmpeg({QStringLiteral("-f"),       QStringLiteral("lavfi"),
                   QStringLiteral("-i"),       QStringLiteral("testsrc=size=%1:rate=30").arg(size),
                   QStringLiteral("-f"),       QStringLiteral("lavfi"),
                   QStringLiteral("-i"),       QStringLiteral("sine=frequency=440:sample_rate=48000"),
                   QStringLiteral("-t"),       QString::number(seconds),
                   QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                   QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"),     QStringLiteral("aac"),
                   QStringLiteral("-ac"),      QStringLiteral("2")},
                  output);
}

// A copy of `input` whose video track carries a display rotation (the
// rotation tag of the MP4 writer).
inline bool tagRotation(const QString &input, const QString &output, int degrees) {
    return ffmpeg({QStringLiteral("-i"), input, QStringLiteral("-c"), QStringLiteral("copy"),
                   QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(degrees)},
                  output);
}

// The first `fraction` of a file's bytes in a new file: a download or copy
// cut short.
inline bool truncatedCopy(const QString &input, const QString &output, double fraction) {
    QFile in(input);
    QFile out(output);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = in.readAll();
    return out.write(bytes.left(static_cast<qsizetype>(bytes.size() * fraction))) > 0;
}

// ffprobe's streams and format of a file, nullopt when ffprobe refuses it.
inline std::optional<QJsonObject> probe(const QString &path) {
    const auto out = runTool(QStringLiteral("ffprobe"),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                              QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!out) return std::nullopt;
    return QJsonDocument::fromJson(*out).object();
}

// The first video stream of ffprobe's answer (empty without one).
inline QJsonObject firstVideoStream(const QJsonObject &probed) {
    for (const QJsonValue &stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream[QStringLiteral("codec_type")].toString() == QStringLiteral("video")) return stream.toObject();
    }
    return {};
}

// ffprobe's display rotation of a video stream in degrees (0 when none).
inline int rotationOf(const QJsonObject &stream) {
    for (const QJsonValue &side : stream.value(QStringLiteral("side_data_list")).toArray()) {
        if (side.toObject().contains(QStringLiteral("rotation"))) return side[QStringLiteral("rotation")].toInt();
    }
    return 0;
}

// "30000/1001" as a number; 0 for "0/0" or anything unreadable.
inline double rational(const QString &text) {
    const QStringList parts = text.split('/');
    if (parts.size() != 2) return text.toDouble();
    const double den = parts[1].toDouble();
    return den > 0 ? parts[0].toDouble() / den : 0;
}

}  // namespace FfmpegFixtures
