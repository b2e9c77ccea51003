#pragma once

#include <QSize>

#include <memory>

struct AVFrame;

// One picture ready for the encoder (YUV 4:2:0 at the output size), owned.
// Cheap to move; the pixels are not copied.
class EncoderFrame {
public:
    EncoderFrame();
    explicit EncoderFrame(AVFrame *frame);  // takes ownership
    ~EncoderFrame();
    EncoderFrame(EncoderFrame &&) noexcept;
    EncoderFrame &operator=(EncoderFrame &&) noexcept;

    bool isNull() const { return !m_frame; }
    QSize size() const;
    AVFrame *get() const { return m_frame.get(); }

private:
    struct Free {
        void operator()(AVFrame *frame) const;
    };
    std::unique_ptr<AVFrame, Free> m_frame;
};
