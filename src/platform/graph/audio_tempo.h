#pragma once
// CAudioTempo: plays interleaved PCM faster or slower with its pitch kept, through libavfilter's
// atempo (a chain of them where one cannot reach the tempo: the installed filter takes 0.5 to 100
// in FFmpeg 5.1, 0.5 to 2 in older ones, so 0.25 is two stages of 0.5).
//
// The chain is built for one format and one tempo; a new tempo is a new chain (the renderer
// drains the old one first, so nothing it held is lost). Input and output are packed frames of the
// same format: signed 16-bit or 32-bit float, 1 to 8 channels, the same sample rate.
//
// Ownership: a member of the audio renderer, which owns the filter graph through it.
// Threads: none of its own; the owner calls it under its own lock (the audio renderer's queue
// lock), from the audio output's pull or from a flush or stop.
#include <cstdint>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class CAudioTempo {
public:
    struct Format {
        int sampleRate = 0;
        int channels = 0;
        bool floatSamples = false;
        int BlockAlign() const { return channels * (floatSamples ? 4 : 2); }
    };

    CAudioTempo() = default;
    ~CAudioTempo();
    CAudioTempo(const CAudioTempo&) = delete;
    CAudioTempo& operator=(const CAudioTempo&) = delete;

    // The factors of the atempo stages whose product is `tempo`, each within [lowest, highest]
    // (lowest <= 1 <= highest): the fewest stages, all but the last at a limit.
    static std::vector<double> Stages(double tempo, double lowest, double highest);
    // The range one atempo stage of the installed FFmpeg takes (its option's limits).
    static void StageLimits(double& lowest, double& highest);

    // Builds the chain for `tempo`; false (closed) when libavfilter refuses the format or filter.
    bool Open(const Format& format, double tempo);
    void Close();
    bool IsOpen() const { return graph_ != nullptr; }
    double Tempo() const { return tempo_; }
    // The input ended: what the chain still holds comes out at the next Take, then nothing more.
    bool Ended() const { return ended_; }

    // Hands `bytes` bytes (whole frames) to the chain. False when it refused them (dropped).
    bool Push(const std::uint8_t* data, int bytes);
    // Tells the chain that no more input follows.
    void PushEnd();
    // Appends every output frame ready now to `out`.
    void Take(std::vector<std::uint8_t>& out);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
    Format format_;
    double tempo_ = 1.0;
    long long pts_ = 0;  // samples handed in since Open
    bool ended_ = false;
};
