#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

// The colour that occurs most often among `colours` (sorted in place by the
// call; the smallest of equally common ones), 0 when there are none: what
// most of a row, or most of a frame's samples, show.
inline quint32 commonColourOf(std::vector<quint32> &colours) {
    std::sort(colours.begin(), colours.end());
    quint32 best = colours.empty() ? 0 : colours.front();
    size_t bestRun = 0;
    for (size_t i = 0; i < colours.size();) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i]) ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = colours[i];
        }
        i = j;
    }
    return best;
}
