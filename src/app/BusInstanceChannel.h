#pragma once

#include "app/InstanceChannel.h"

#include <QDBusConnection>

// The running instance owns the session bus name com.dervan.quibra and
// serves /com/dervan/quibra with the methods Reopen, OpenUrl and RunAction.
class BusInstanceChannel : public InstanceChannel {
    Q_OBJECT
public:
    static constexpr const char *kService = "com.dervan.quibra";
    static constexpr const char *kPath = "/com/dervan/quibra";
    static constexpr const char *kInterface = "com.dervan.quibra.Instance";

    explicit BusInstanceChannel(QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~BusInstanceChannel() override;

    ListenResult listen(QString *error) override;
    bool forward(const InstanceRequest &request, QString *error) override;
    bool hasRunningInstance() override;

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};
