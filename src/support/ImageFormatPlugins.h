#pragma once

// Qt's image format plugins (GIF, ICO, JPEG, SVG, TIFF, WebP and the rest,
// each with its codec library) are loaded by the first QImageReader or
// QImageWriter in the process, whatever format it reads: Qt asks every
// plugin whether it takes the file before it falls back to its own PNG
// reader. That is a worker's probe or thumbnail, and each plugin's load
// holds the dynamic loader's lock (50-170 ms apiece on a loaded machine),
// so a thread start on the main thread waited behind it. They are loaded
// here instead, once, through LibraryLoadGate: thread starts asked
// meanwhile are made by the loading thread, and a reader that comes during
// the load waits for Qt's plugin loader, then loads nothing itself.
namespace ImageFormatPlugins {

// Any thread; the first call loads (the gate held), later ones return at
// once, and one made during the first waits for it.
void load();
// Main thread: load() on a pool thread, once; returns at once.
void loadInBackground();
// Whether load() has finished.
bool isLoaded();

}  // namespace ImageFormatPlugins
