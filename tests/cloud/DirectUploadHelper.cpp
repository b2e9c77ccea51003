// Uploads one file through the direct video upload, as the application
// would, so a test can kill it mid-transfer and run it again.
//   direct_upload_helper SETTINGS_FILE VIDEO_FILE API_KEY SERVICE_URL
// Prints "progress <fraction>" lines, then "done <link>" (exit 0) or
// "failed <description>" (exit 1).
#include "cloud/DirectVideoUpload.h"
#include "core/ServiceConfig.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: direct_upload_helper SETTINGS VIDEO KEY URL\n");
        return 2;
    }
    QSettings store(args[1], QSettings::IniFormat);
    ServiceConfig config(args[4], QString());
    DirectVideoUpload upload(config, store);
    int status = 1;
    upload.upload(
        DirectVideoUpload::Request{args[2], args[3], QStringLiteral("Helper"), QStringLiteral("1080p"), 30, 5},
        [](double fraction) {
            std::printf("progress %.4f\n", fraction);
            std::fflush(stdout);
        },
        [&status](CloudResult<QString> outcome) {
            if (outcome.ok()) {
                std::printf("done %s\n", qPrintable(*outcome.value));
                status = 0;
            } else {
                std::printf("failed %s\n", qPrintable(outcome.error.description));
            }
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    app.exec();
    return status;
}
