#pragma once
// CPictureFilter: a libavfilter chain the video decoder sends pictures through when they need more
// than a conversion: deinterlacing (bwdif, one picture per field), turning (transpose, flips) and
// tone mapping HDR to SDR BT.709 (zscale and tonemap). Progressive, upright SDR pictures never
// reach it: the decoder builds a chain only for pictures that need one (PictureChain), so they pay
// nothing.
//
// The chain is built on the first picture and rebuilt when the chain text or the pictures' size,
// format or sample aspect change. A deinterlacer holds one picture back (it needs the next one),
// so Send and Receive are separate: after a Send, Receive until it answers false; at the end of
// the stream Drain, then Receive what is left. Reset forgets everything (a seek).
//
// Pictures come out with their time stamp (pts) in the stream's time base (the one given to
// Send), their duration in pkt_duration when the chain knows it.
//
// Owned by the decoder; the video pin's delivery thread only (under the probe's lock).
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;
struct AVCodecContext;

class CPictureFilter {
public:
    CPictureFilter() = default;
    ~CPictureFilter();
    CPictureFilter(const CPictureFilter&) = delete;
    CPictureFilter& operator=(const CPictureFilter&) = delete;

    // Sends a reference of `picture` (its pts: the best-effort time stamp) through `chain`. False
    // when the chain cannot be built or refuses the picture.
    bool Send(const AVFrame* picture, const std::string& chain, AVRational time_base);
    // The next filtered picture into `out`: false when none is ready.
    bool Receive(AVFrame* out);
    // No more pictures follow: those held back can be received.
    void Drain();
    void Reset();
    bool Active() const { return graph_ != nullptr; }

    // The chain a picture needs ("" for none): a deinterlacer when `deinterlace`, the turn, and the
    // tone mapping for PQ and HLG pictures. `codec` gives the tags the picture lacks.
    static std::string PictureChain(const AVFrame* picture, const AVCodecContext* codec, bool deinterlace,
                                    int clockwise, bool mirror);
    // True for a PQ (SMPTE 2084) or HLG (ARIB STD-B67) picture.
    static bool IsHdr(const AVFrame* picture, const AVCodecContext* codec);

private:
    bool Build(const AVFrame* picture, const std::string& chain, AVRational time_base);

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::string chain_;
    int width_ = 0, height_ = 0, format_ = -1;
    AVRational sample_aspect_{0, 1};
    AVRational time_base_{0, 1};
    bool drained_ = false;
};
