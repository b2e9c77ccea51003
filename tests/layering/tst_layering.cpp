// Reads the include lines of src/ and fails on an edge the layering forbids
// and on a backend's header included outside the platform and its loader.
// Layers, bottom up: support → platform → core → subsystems → app. A file may
// include its own layer and the layers below; subsystems may include each
// other's headers; nothing includes the shell (src/app, main.cpp).

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

enum class Layer { support, platform, core, subsystem, app, outside };

Layer layerOf(const QString &path) {
    if (path.startsWith(QLatin1String("support/"))) return Layer::support;
    if (path.startsWith(QLatin1String("platform/"))) return Layer::platform;
    if (path.startsWith(QLatin1String("core/"))) return Layer::core;
    if (path.startsWith(QLatin1String("app/")) || path == QLatin1String("main.cpp")) return Layer::app;
    if (!path.contains(QLatin1Char('/'))) return Layer::outside;
    return Layer::subsystem;
}

bool allowed(Layer from, Layer to) {
    if (to == Layer::outside) return true;  // a system or third-party header
    if (from == Layer::app) return true;
    if (to == Layer::app) return false;
    return static_cast<int>(to) <= static_cast<int>(from);
}

// Only the platform's own folders and the loader that picks a backend may
// include a backend's headers; everything else talks to the interfaces at the
// top of platform/.
bool mayNameBackend(const QString &from, const QString &target) {
    if (!target.startsWith(QLatin1String("platform/x11/"))) return true;
    return from.startsWith(QLatin1String("platform/x11/")) || from.startsWith(QLatin1String("app/PlatformLoader."));
}

}  // namespace

class TestLayering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noIncludeReachesUp() {
        const QString root = QStringLiteral(QUIBRA_SOURCE_DIR "/src/");
        const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                         QRegularExpression::MultilineOption);
        QStringList violations;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size());
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(relative));
            ++files;
            const Layer from = layerOf(relative);
            auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                const QString target = matches.next().captured(1);
                if (!allowed(from, layerOf(target))) violations << relative + " includes " + target;
                if (!mayNameBackend(relative, target)) violations << relative + " names the backend " + target;
            }
        }
        QVERIFY2(files > 100, "the source tree was not found");
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join('\n')));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
