#include "platform/media/TrimCut.h"

namespace ReencodeCut {

TrimCutResult cut(const TrimCutRequest &request) {
    return TrimCutResult::fail(
        {QStringLiteral("trim"), 1, QStringLiteral("re-encoding is not available for this file")});
}

}  // namespace ReencodeCut
