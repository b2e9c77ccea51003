// The HTTP answers the video chunks' connection reads from the host. Fed
// whole or in pieces, an answer reads the same; the body stays within its
// cap and the reader never takes more than the whole answer may hold.

#include "FuzzTarget.h"

#include "cloud/HttpResponseReader.h"

namespace {

constexpr qint64 kMaxBody = 256;

struct Outcome {
    bool complete = false;
    bool error = false;
    int status = 0;
    QByteArray body;
    qsizetype used = 0;
};

// `piece` bytes at a time (0: whole); the first byte of the input is the
// HEAD flag, the second says whether the peer closes after the bytes.
Outcome read(const QByteArray &answer, bool head, bool closed, qsizetype piece) {
    HttpResponseReader reader(head, kMaxBody);
    Outcome out;
    for (qsizetype at = 0; at < answer.size() && !reader.isComplete() && !reader.hasError();) {
        const qsizetype size = piece == 0 ? answer.size() : std::min(piece, answer.size() - at);
        const qsizetype used = reader.feed(QByteArrayView(answer).sliced(at, size));
        Fuzz::require(used >= 0 && used <= size, "the reader took bytes it was not given");
        out.used += used;
        if (used < size) break;
        at += size;
    }
    if (closed) reader.endOfStream();
    Fuzz::require(!(reader.isComplete() && reader.hasError()), "an answer both complete and refused");
    Fuzz::require(reader.body().size() <= kMaxBody, "the body passed its cap");
    Fuzz::require(reader.answerBytes() <= reader.maxAnswerBytes(), "the answer passed its whole cap");
    Fuzz::require(reader.answerBytes() == out.used, "the answer's count differs from the bytes taken");
    out.complete = reader.isComplete();
    out.error = reader.hasError();
    out.status = reader.status();
    out.body = reader.body();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const bool head = data[0] & 1;
    const bool closed = data[1] & 1;
    const QByteArray answer = Fuzz::bytes(data + 2, size - 2);
    const Outcome whole = read(answer, head, closed, 0);
    for (const qsizetype piece : {qsizetype(1), qsizetype(7)}) {
        const Outcome split = read(answer, head, closed, piece);
        Fuzz::require(split.complete == whole.complete && split.error == whole.error, "pieces change the outcome");
        if (whole.complete) {
            Fuzz::require(split.status == whole.status && split.body == whole.body, "pieces change the answer");
            Fuzz::require(split.used == whole.used, "pieces change where the answer ends");
        }
    }
    return 0;
}
