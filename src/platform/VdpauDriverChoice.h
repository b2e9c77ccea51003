#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Keeps libvdpau quiet where it can't find a driver. Qt Multimedia's FFmpeg
// backend asks FFmpeg for a VDPAU device at every video it opens once VA-API
// has failed; libvdpau then looks for the driver the display names (NVIDIA's
// when the display names none, as Xvfb, remote and many Intel desktops do)
// and, finding none, prints "Failed to open VDPAU backend …" on stderr with
// fprintf, which no log setting reaches. Where the system has no VDPAU
// driver at all, libvdpau is pointed at ours, which has no device for any
// display and says so quietly; where a driver is installed, or the user
// chose one, libvdpau is left to choose as it always does.
namespace VdpauDriverChoice {

// The quiet driver's name for VDPAU_DRIVER and its file name.
inline constexpr char kQuietDriver[] = "quibra_none";
inline constexpr char kQuietDriverFile[] = "libvdpau_quibra_none.so.1";

// What the choice depends on.
struct Facts {
    // The user set VDPAU_DRIVER or VDPAU_DRIVER_PATH.
    bool userChose = false;
    // The file names in libvdpau's driver folder (libdir/vdpau) and in the
    // library folder it falls back to; empty lists when libvdpau itself is
    // missing (then nothing asks for a driver).
    QStringList driverFolderFiles;
    QStringList libraryFolderFiles;
    bool libvdpauPresent = false;
    // The folder holding our quiet driver, trusted as code; empty when it
    // is missing or untrusted.
    QString quietDriverFolder;
};

// Whether one of `files` is a VDPAU driver libvdpau could load (its tracer,
// which only wraps another driver, and our own quiet one are none).
bool isDriverFile(const QString &fileName);

// The variables to set before the backend loads; none when libvdpau is left
// alone.
QList<std::pair<QByteArray, QByteArray>> environment(const Facts &facts);

// Reads the facts from this system and sets the variables (main thread,
// before any media object exists). Returns whether libvdpau was pointed at
// the quiet driver.
bool apply(const QString &quietDriverFolder);

}  // namespace VdpauDriverChoice
