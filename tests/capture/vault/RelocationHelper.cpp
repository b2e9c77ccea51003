// A vault process for the relocation crash test: opens the vault of a test
// folder, relocates its captures from one folder to another and quits when
// the records followed. The test kills it with SIGKILL somewhere on the way.
//
//   relocation_helper FOLDER FROM TO move|copy
//
// FOLDER holds the settings file "q.conf" and the support folder "support"
// (as VaultFixture lays them out). Prints "moving" once the move has begun
// (its journal is on disk, so a kill from then on leaves a move to finish),
// "done" when it finished.
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/SettingsModel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: relocation_helper FOLDER FROM TO move|copy\n");
        return 2;
    }
    const QString folder = args[1];
    SettingsModel settings(folder + "/q.conf", nullptr, folder + "/autostart");
    SettingsModelVaultSettings vaultSettings(settings);
    CaptureHistoryManager vault(vaultSettings, nullptr, folder + "/support");
    vault.waitForLoad();
    while (vault.isSyncing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const auto mode =
        args[4] == "copy" ? CaptureHistoryManager::RelocateMode::copy : CaptureHistoryManager::RelocateMode::move;
    bool saidMoving = false;
    const auto sayMoving = [&saidMoving] {
        if (saidMoving) return;
        saidMoving = true;
        std::printf("moving\n");
        std::fflush(stdout);
    };
    QObject::connect(&vault, &CaptureHistoryManager::relocationFinished, &app, [&] {
        vault.flush();
        sayMoving();
        std::printf("done\n");
        std::fflush(stdout);
        app.quit();
    });
    // The journal is written on the vault's worker before the first file
    // moves; a kill before it exists is a change that never began.
    const QString journal = folder + "/support/CaptureHistory/relocation.json";
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (QFileInfo::exists(journal)) sayMoving();
        if (saidMoving) watch.stop();
    });
    watch.start(1);
    vault.saveDirectoryChanged(args[2], args[3], mode);
    return app.exec();
}
