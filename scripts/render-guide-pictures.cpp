// Renders the permission guide pictures (resources/PermissionGuides/source/
// *.svg, our own drawings) to the PNG files the first-run guide shows.
// Usage: render-guide-pictures <source folder> <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render-guide-pictures <source folder> <output folder>\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    int failures = 0;
    for (const QString &name : source.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        QSvgRenderer renderer(source.filePath(name));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "%s: not a drawing\n", qPrintable(name));
            ++failures;
            continue;
        }
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter);
        painter.end();
        const QString target = output.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(target));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
