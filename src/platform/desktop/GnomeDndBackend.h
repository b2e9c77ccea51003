#pragma once

#include "platform/desktop/CommandLineDndBackend.h"

// GNOME: Do Not Disturb is the "show-banners" key of the schema
// org.gnome.desktop.notifications set to false, read and written with the
// gsettings tool (which goes through dconf like the desktop itself).
class GnomeDndBackend : public CommandLineDndBackend {
public:
    static constexpr const char *kSchema = "org.gnome.desktop.notifications";
    static constexpr const char *kKey = "show-banners";

    explicit GnomeDndBackend(QString gsettingsProgram = QStringLiteral("gsettings"));

    QString name() const override { return QStringLiteral("gnome"); }
    DndAvailability availability() override;
    DndState currentState() override;

protected:
    DndResult write(bool on) override;
};
