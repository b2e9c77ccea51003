#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

// What ffprobe and ffmpeg (the test session's copies) say about a media
// file: its streams, packets and frames as JSON, and its pictures and
// sound decoded to raw samples.
namespace MediaProbe {

inline QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 120000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

// ffprobe -show_format -show_streams, plus `extra` arguments.
inline QJsonObject probe(const QString &path, const QStringList &extra = {}) {
    QStringList arguments = {"-v", "error", "-print_format", "json", "-show_format", "-show_streams"};
    arguments << extra << path;
    return QJsonDocument::fromJson(run("ffprobe", arguments)).object();
}

inline QJsonObject stream(const QJsonObject &probed, const QString &type) {
    for (const QJsonValue &value : probed.value("streams").toArray()) {
        if (value.toObject().value("codec_type").toString() == type) return value.toObject();
    }
    return {};
}

inline int streamCount(const QJsonObject &probed, const QString &type) {
    int count = 0;
    for (const QJsonValue &value : probed.value("streams").toArray()) {
        count += value.toObject().value("codec_type").toString() == type;
    }
    return count;
}

// Per video packet: presentation time (s) and whether it is a key frame.
struct Packet {
    double time = 0;
    bool key = false;
};
inline std::vector<Packet> videoPackets(const QString &path) {
    const QJsonObject probed =
        QJsonDocument::fromJson(run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "packet=pts_time,flags", "-print_format", "json", path}))
            .object();
    std::vector<Packet> packets;
    for (const QJsonValue &value : probed.value("packets").toArray()) {
        const QJsonObject packet = value.toObject();
        packets.push_back(
            {packet.value("pts_time").toString().toDouble(), packet.value("flags").toString().startsWith('K')});
    }
    return packets;
}

// Every picture as 8-bit grey at the file's size, in presentation order.
inline std::vector<QByteArray> grayFrames(const QString &path, int width, int height) {
    const QByteArray raw = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-vsync", "passthrough", "-f",
                                          "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<QByteArray> frames;
    const qsizetype size = qsizetype(width) * height;
    for (qsizetype offset = 0; size > 0 && offset + size <= raw.size(); offset += size) {
        frames.push_back(raw.mid(offset, size));
    }
    return frames;
}

// The audio track decoded to mono float at `rate`.
inline std::vector<float> monoSamples(const QString &path, int rate = 44100) {
    const QByteArray raw = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "f32le", "-ac", "1", "-ar",
                                          QString::number(rate), "-"});
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace MediaProbe
