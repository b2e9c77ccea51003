#include "app/AppLog.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quibra"));
    QApplication::setOrganizationName(QStringLiteral("Quibra"));
    QApplication::setApplicationVersion(QStringLiteral(QUIBRA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    logg(LogArea::app, QStringLiteral("launch — version %1").arg(QApplication::applicationVersion()));

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/icons/quibra.svg")));
    QMenu menu;
    QObject::connect(menu.addAction(QStringLiteral("Quit Quibra")), &QAction::triggered, &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Quibra"));
    tray.show();

    QObject::connect(&app, &QApplication::aboutToQuit, [] { AppLog::shared().flush(); });
    return app.exec();
}
