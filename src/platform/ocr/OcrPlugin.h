#pragma once

#include "platform/ocr/OcrRecognizer.h"

#include <QString>
#include <QStringList>

// Loads the text recognizer's plugin library once per process, on first use.
// It is looked for beside the executable (plugins/), in the installed
// layout (../lib/quibra/plugins) and last in the build tree's plugin folder,
// so tests and benches run from anywhere in the build find it.
namespace OcrPlugin {

inline constexpr const char *kFileName = "libquibra_ocr_tesseract.so";

// The plugin's factory; nullptr (and the reason in `error`) when no usable
// plugin was found or it would not load. Thread-safe; the library stays
// loaded until the process ends.
OcrRecognizerFactory factory(QString *error = nullptr);

// The folders searched, in order.
QStringList searchDirs();

}  // namespace OcrPlugin
