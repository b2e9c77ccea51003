#pragma once

#include "platform/desktop/DndBackend.h"

// GNOME: Do Not Disturb is the "show-banners" key of the schema
// org.gnome.desktop.notifications set to false, read and written with the
// gsettings tool (which goes through dconf like the desktop itself).
class GnomeDndBackend : public DndBackend {
public:
    static constexpr const char *kSchema = "org.gnome.desktop.notifications";
    static constexpr const char *kKey = "show-banners";

    explicit GnomeDndBackend(QString gsettingsProgram = QStringLiteral("gsettings"));

    QString name() const override { return QStringLiteral("gnome"); }
    bool persistsAfterExit() const override { return true; }
    DndAvailability availability() override;
    DndState currentState() override;
    DndResult turnOn() override;
    DndResult turnOff() override;

private:
    DndResult setBanners(bool show);

    QString m_program;
};
