// A process that leaves metadata sync jobs behind: it queues the jobs named
// on its command line without a key (so nothing is sent), waits until they
// are on disk, says "ready" and then waits to be killed.
//   sync_queue_helper FOLDER SERVICE_URL UNIQUE_ID...

#include "cloud/FormPoster.h"
#include "cloud/MetadataSyncManager.h"
#include "core/ServiceConfig.h"
#include "capture/DelayedTaskScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Sending never happens without a key; a post here would be a fault.
class RefusingPoster : public FormPoster {
public:
    void postForm(const QString &, const FormEncoding::Fields &, Completion) override {
        std::fprintf(stderr, "unexpected post\n");
        std::abort();
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    RefusingPoster poster;
    ServiceConfig config(args.at(2), QString());
    TimerTaskScheduler timers;
    MetadataSyncManager manager(poster, config, timers, args.at(1));
    for (qsizetype i = 3; i < args.size(); ++i) {
        manager.enqueue(MetadataSyncJob::Kind::snip, args.at(i), QStringLiteral("Title ") + args.at(i),
                        QStringLiteral("About ") + args.at(i), QString());
    }
    manager.flush();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
