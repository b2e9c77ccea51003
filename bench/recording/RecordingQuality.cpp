/*
 * Samples frames at a regular step from a recording, rebuilds the screen state each one shows, and
 * has ffmpeg compare the two sets of pictures. The strip in the frame, not its timestamp, picks
 * the state, so late or repeated frames do not shift the comparison. The stages hand over through
 * PNG files in the work directory, where equal numbers make a pair.
 */
#include "RecordingQuality.h"

#include "MovingScene.h"
#include "testing/MediaProbe.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

namespace RecordingQuality {

namespace {

// ffmpeg's standard error and output together; empty when it failed.
QString ffmpeg(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y")} + arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString output = QString::fromUtf8(process.readAll());
    // A successful run at the error log level can print nothing, so a space keeps it apart from a
    // failure.
    return output.isEmpty() ? QStringLiteral(" ") : output;
}

}  // namespace

Score score(const QString &file, const QSize &area, const QSize &sceneSize, int samples, const QString &workDir,
            MovingScene::Content content) {
    Score result;
    QDir dir(workDir);
    // Pictures left by an earlier call would mix with the new ones; anything else kept in this
    // directory is lost too.
    dir.removeRecursively();
    if (!QDir().mkpath(workDir)) return result;
    const QJsonObject video = MediaProbe::stream(MediaProbe::probe(file, {"-count_packets"}), "video");
    const qint64 frames = video.value("nb_read_packets").toString().toLongLong();
    if (frames <= 0) return result;
    // 599 frames and 40 samples give a step of 14, which selects 43 frames; -frames:v then stops
    // at 40.
    const qint64 step = std::max<qint64>(1, frames / samples);
    // With -vsync 0 the gaps that select leaves are not filled with duplicates.
    if (ffmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-vf"),
                QStringLiteral("select=not(mod(n\\,%1))").arg(step), QStringLiteral("-vsync"), QStringLiteral("0"),
                QStringLiteral("-frames:v"), QString::number(samples),
                dir.filePath(QStringLiteral("decoded-%04d.png"))})
            .isEmpty())
        return result;

    // Pairs in tick order: the decoded frame and the scene state it shows.
    auto scene = std::make_unique<MovingScene>(sceneSize, content);
    const QStringList decoded = dir.entryList({QStringLiteral("decoded-*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : decoded) {
        const QImage frame(dir.filePath(name));
        const std::optional<uint32_t> tick = MovingScene::readCode(frame);
        if (!tick || frame.size() != area) {
            ++result.unreadable;
            continue;
        }
        // A scene only steps forward, so a lower tick needs a new one, which the fixed seed takes
        // through the same states.
        if (scene->tick() > *tick) scene = std::make_unique<MovingScene>(sceneSize, content);
        while (scene->tick() < *tick) scene->advance();
        ++result.frames;
        // Counts readable frames only, so neither sequence has a gap, at which ffmpeg would stop
        // reading.
        const QString number = QStringLiteral("%1").arg(result.frames, 4, 10, QLatin1Char('0'));
        dir.rename(name, QStringLiteral("recorded-%1.png").arg(number));
        scene->render().copy(QRect(QPoint(0, 0), area)).save(dir.filePath(QStringLiteral("source-%1.png").arg(number)));
    }
    if (result.frames == 0) return result;
    // A filter output feeds one input only, hence the splits; the summaries matched below are
    // logged at info level.
    const QString report =
        ffmpeg({QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                dir.filePath(QStringLiteral("recorded-%04d.png")), QStringLiteral("-i"),
                dir.filePath(QStringLiteral("source-%04d.png")), QStringLiteral("-lavfi"),
                QStringLiteral("[0:v]split[a0][a1];[1:v]split[b0][b1];[a0][b0]ssim;[a1][b1]psnr"), QStringLiteral("-f"),
                QStringLiteral("null"), QStringLiteral("-")});
    static const QRegularExpression ssim(QStringLiteral("SSIM .* All:([0-9.]+)"));
    static const QRegularExpression psnr(QStringLiteral("PSNR .* average:([0-9.]+|inf)"));
    const auto ssimMatch = ssim.match(report), psnrMatch = psnr.match(report);
    if (ssimMatch.hasMatch() && psnrMatch.hasMatch()) {
        result.ssim = ssimMatch.captured(1).toDouble();
        // Identical pictures have an infinite PSNR; 100 keeps the figure finite.
        result.psnr = psnrMatch.captured(1) == QLatin1String("inf") ? 100.0 : psnrMatch.captured(1).toDouble();
        result.ok = true;
    }
    dir.removeRecursively();
    return result;
}

}  // namespace RecordingQuality
