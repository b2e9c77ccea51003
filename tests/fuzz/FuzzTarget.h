#pragma once

// Shared by the fuzz targets. Each target defines LLVMFuzzerTestOneInput();
// with clang it links libFuzzer, elsewhere ReplayMain.cpp replays the seed
// corpus through the same function.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A property every input must keep; a failure aborts, which the fuzzer
// reports with the input that caused it.
inline void require(bool condition, const char *what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// A private folder for the whole run (the process's log goes there too).
QTemporaryDir &workDir();

}  // namespace Fuzz
