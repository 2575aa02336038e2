#pragma once
// COrvikSource: the player's source filter. One is made for every file played. It owns the media
// probe (CPlaybackInfo), one packet queue per present stream kind, one output pin per present kind
// (COrvikVideoStream "Video", COrvikAudioStream "Audio", owned through CSource's pin list) and the
// demux worker thread that reads the file into the queues. It also carries the seek procedure,
// which realigns the queues after a demuxer seek and fixes the common time origin of all output
// samples (the audio start).
//
// Ownership: the graph (or whoever created it) owns the filter. Destruction stops the filter when
// it is still active (so no delivery thread is left inside the decoders), disconnects its pins,
// ends the worker (Exit), deletes the queues, then the probe; CSource deletes the pins last.
//
// Threads
//   application thread: Load, Stop, Pause, Run, GetCurFile, pin access, destruction;
//   the thread that seeks the graph (the engine's seek thread, or the application thread for
//     the whole-second seeks): Seek, through the seeking pin's ChangeStart; any thread:
//     AbandonSeek;
//   demux worker: ThreadProc, the parsing loop and the refill of a seek (the only reader of the
//     demuxer after the load);
//   delivery threads (one per pin): the IOrvikPacketSource services (VideoNotReady,
//     TakeAudioPacket, queue access) and VideoStart/AudioStart.
//
// Locks
//   - the filter lock (CSource::m_cStateLock, pStateLock()): held by Stop, Pause, Run and for the
//     whole of Seek. Never taken by the worker or the delivery threads.
//   - the probe's lock and the queues' locks: see playback_info.h and packet_queue.h. A seek
//     reads the demuxer on the demux worker (CMD_SEEK) while both delivery threads are held and
//     the application thread waits for the answer under the filter lock (which the worker never
//     takes). Only Load reads the file on the application thread, before the worker exists.
//   Order: filter lock -> pin shared-state lock -> probe lock -> queue lock.
//   Video start and audio start are atomics: written by the application thread while the delivery
//   threads are stopped (load, seek), read by the delivery threads.
//
// Waking: every wait here can be ended by a stop, a seek or destruction.
//   - worker commands are synchronous (CAMThread::CallWorker); the parsing loop looks for a
//     command before every packet and while the queues are full;
//   - a seek's refill (CMD_SEEK) reads until its packets are found or its budget is spent; an
//     AbandonSeek (a stop or close while a seek runs on the engine's seek thread) spends the
//     budget at once, so the seek returns and releases the filter lock the stop waits for;
//   - the delivery threads can block in the queues' Get and in the video decoder's wait for five
//     packets: before a pin's thread is stopped (filter Stop, seek, destruction) the queues it
//     reads are aborted (CPacketQueue2::Abort), which ends those waits; they are resumed once the
//     thread is parked.
//
// Behaviour worth knowing:
//   - the worker does not sleep after every packet: it reads back to back while a queue has room;
//     while the queues are full it waits (CAMThread::WaitForRequestOrWake, at most kFullWait)
//     until a consumer takes a packet from the video or audio queue or a command comes;
//   - a second Load on a loaded filter returns E_UNEXPECTED (a filter plays one file);
//   - VideoNotReady is false once the end marker has been queued: waiting for five packets
//     (1 to 4 queued, oldest real) would hold the video decoder forever on the last packets of a
//     file;
//   - GetCurFile hands the name out as a std::wstring;
//   - each queue gets one end marker after each flush: a parsing loop restarted at the end of the
//     file (Pause then Run, or a seek whose queue seek already met the end) adds none, so a pin
//     never finds a stale marker after its end of stream;
//   - the audio queue seek stops at a queued end marker instead of dropping it (and returns the
//     target): dropping it would leave the audio pin waiting for packets that never come;
//   - an Exit that reaches a running parsing loop ends it like a Stop (answered by the thread
//     procedure), so destruction cannot wait on a loop that keeps reading.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pipeline/packet_queue.h"
#include "pipeline/packet_source.h"
#include "pipeline/playback_info.h"
#include "platform/graph/am_thread.h"
#include "platform/graph/source.h"

class COrvikVideoStream;
class COrvikAudioStream;
class CSeekableStream;

// The file-source interface the engine loads a file through.
class IFileSourceFilter {
public:
    virtual ~IFileSourceFilter() = default;
    // path: the media file. mt: ignored (may be null).
    virtual HRESULT Load(const wchar_t* path, const CMediaType* mt) = 0;
    // E_POINTER for a null path; the media type is not filled.
    virtual HRESULT GetCurFile(std::wstring* path, CMediaType* mt) = 0;
};

// {84AEC209-C99C-4060-9A2C-E68C3173D888}
inline constexpr CLSID CLSID_OrvikSource = {
    0x84AEC209, 0xC99C, 0x4060, {0x9A, 0x2C, 0xE6, 0x8C, 0x31, 0x73, 0xD8, 0x88}};

class COrvikSource : public CSource, public IFileSourceFilter, public IOrvikPacketSource {
public:
    // Worker commands (CAMThread request values).
    // CMD_SEEK: the disk part of a seek (demuxer seek, queue refill, subtitle read-back), answered
    // S_OK when the seek landed exactly on its target, S_FALSE when not.
    enum WorkerCommand : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4, CMD_SEEK = 5 };

    // Thresholds of the parsing loop and the audio packet service.
    static constexpr int kQueueFullPackets = 10;
    static constexpr int kVideoReadyPackets = 5;
    static constexpr int kBlockingLogIterations = 10000;
    // Longest single wait of the parsing loop for room in the queues (a consumer's take or a
    // command ends it sooner).
    static constexpr std::chrono::milliseconds kFullWait{100};
    // How far before a seek target a subtitle line may begin and still be found.
    static constexpr REFERENCE_TIME kSubtitleLookBack = 10 * UNITS;
    // The video queue stamps a packet only when it lies more than this after the previous one.
    static constexpr REFERENCE_TIME kVideoStampGap = 30000;

    COrvikSource();
    ~COrvikSource() override;
    COrvikSource(const COrvikSource&) = delete;
    COrvikSource& operator=(const COrvikSource&) = delete;

    // IFileSourceFilter.
    HRESULT Load(const wchar_t* path, const CMediaType* mt) override;
    HRESULT GetCurFile(std::wstring* path, CMediaType* mt) override;

    // Filter state (application thread).
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // Pins; null when the file has no usable stream of that kind. Owned by the filter.
    COrvikVideoStream* VideoPin() const { return video_pin_; }
    COrvikAudioStream* AudioPin() const { return audio_pin_; }
    // The pin whose seek requests are carried out: the audio pin if there is one, else the video
    // pin; null without pins.
    CSeekableStream* SeekingPin() const { return seeking_pin_; }

    // Called by a pin's ChangeStart (the thread that seeks the graph: the engine's seek thread
    // or the application thread). E_NOTIMPL unless `pin` is the seeking pin; otherwise S_OK.
    HRESULT Seek(REFERENCE_TIME position, CSeekableStream* pin) override;
    // Any thread, without the filter lock: the seek that runs (or the next one) stops reading the
    // file at once and keeps what it has queued (it lands near its target, not on it). For a
    // stop or a close that must not wait for a seek's refill; Stop clears it.
    void AbandonSeek();
    // A seek whose target lay past the readable end of a cut-off file (a file that declares a
    // longer duration than its data holds) lands on the last keyframe that can be read: where it
    // landed and where the data ends (100-ns units). Taken once by the thread that reports the
    // seek's result; any thread.
    struct SeekShortfall {
        REFERENCE_TIME landed = 0;
        REFERENCE_TIME readable_end = 0;
    };
    std::optional<SeekShortfall> TakeSeekShortfall();
    // For tests: the disk part of the next seek first waits this long (an abandon ends the
    // wait), standing in for a slow disk. Set before Load.
    void SetSeekDelayForTest(std::chrono::milliseconds delay) { seek_delay_ = delay; }

    // IOrvikPacketSource (delivery threads).
    CPlaybackInfo* Probe() override { return &probe_; }
    CPacketQueueVideo* VideoQueue() override { return video_queue_.get(); }
    CPacketQueueSubtitle* SubtitleQueue() override { return subtitle_queue_.get(); }
    CPacketQueue2* AudioQueue() override { return audio_queue_.get(); }
    bool VideoNotReady() override;
    bool TakeAudioPacket(AVPacket* packet) override;

    // Time of the first queued video packet and of the first queued audio packet after the last
    // load or seek (100-ns units). The audio start is the origin of all sample times.
    REFERENCE_TIME VideoStart() const override { return video_start_.load(); }
    REFERENCE_TIME AudioStart() const override { return audio_start_.load(); }

    // True while the queues hold enough that the worker waits (see the parsing loop).
    bool QueuesFull();
    // How full the packet queues of the chosen streams are, 0..100 (the emptiest one counts; the
    // end marker counts as full). Any thread.
    int BufferPercent();

    // For tests: the worker's put counters of the last parsing loop, and whether the worker is
    // inside the parsing loop.
    int VideoPacketsPut() const { return video_packets_put_.load(); }
    int AudioPacketsPut() const { return audio_packets_put_.load(); }
    bool WorkerParsing() const { return worker_parsing_.load(); }
    // For tests: the thread that read the file for the last load or seek.
    std::thread::id LastRefillThread() const { return refill_thread_.load(); }

private:
    class CWorker : public CAMThread {
    public:
        explicit CWorker(COrvikSource* owner) : owner_(owner) {}
        ~CWorker() override = default;
        // Exposes the thread-side calls to the filter.
        using CAMThread::CheckRequest;
        using CAMThread::GetRequest;
        using CAMThread::Reply;

    protected:
        DWORD ThreadProc() override { return owner_->ThreadProc(); }

    private:
        COrvikSource* owner_;
    };

    // Worker thread.
    DWORD ThreadProc();
    // Runs until end of file (returns false) or a pending Stop (returns true, left unanswered).
    bool DoParsingLoop();
    HRESULT OnWorkerCreate() { return S_OK; }
    HRESULT OnWorkerDestroy() { return S_OK; }
    void OnWorkerStartPlay() {}

    // The disk part of a seek: subtitle read-back, demuxer seek, queue refill. The demux worker
    // runs it (CMD_SEEK) while the application thread waits in Seek with the pins held; true when
    // the seek landed exactly on `position`.
    bool RefillForSeek(REFERENCE_TIME position);
    // One refill at `position` (subtitle read-back, demuxer seek, queue seek); true when exact.
    bool RefillAt(REFERENCE_TIME position);
    // Empties the queues of the chosen streams and their end marks (pins held by a seek).
    void FlushQueuesForSeek();
    // Queue seek (worker, or the application thread at load; delivery threads stopped).
    // exact_target: after a seek by time, the target (the origin of the sample times from then
    // on, and what the audio queue is filled from); kNoSeekTarget at load or after a byte seek.
    bool SeekQueues(REFERENCE_TIME exact_target);
    REFERENCE_TIME SeekingVideoQueue();
    // Drops queued audio before `target` and reads on to the first audio packet there; exact: the
    // packet the target falls into counts as there. Returns that packet's time, the target when no
    // audio reaches it within the refill limit, 0 at the end of the file, -1 when the file ended
    // with nothing queued.
    REFERENCE_TIME SeekingAudioQueue(REFERENCE_TIME target, bool exact);
    // Puts a subtitle packet of the chosen stream into its queue (or drops it when it lies before
    // an exact seek's target); false for packets of other streams.
    bool QueueSubtitle(AVPacket* packet);
    // Reads the file from kSubtitleLookBack before `position` to `position` and queues the
    // subtitle packets whose display reaches past it. Demux worker, during a seek.
    void CollectSubtitlesAcross(REFERENCE_TIME position);
    REFERENCE_TIME ConvertedAudioDuration(const AVPacket& packet);
    // Puts the end marker into each queue (the subtitle queue only when `subtitles`) that has not
    // had one since its last flush.
    void PutEndMarkers(bool subtitles);
    // Converted decoding time stamp of an audio packet, as the audio queue's Put computes it.
    REFERENCE_TIME ConvertedAudioTime(const AVPacket& packet);

    // Abort/resume the queues the delivery threads read, around stopping those threads.
    void AbortQueues();
    void ResumeQueues();
    void DisconnectPins();

    CWorker worker_;
    std::wstring file_name_;
    COrvikVideoStream* video_pin_ = nullptr;
    COrvikAudioStream* audio_pin_ = nullptr;
    CSeekableStream* seeking_pin_ = nullptr;
    std::unique_ptr<CPacketQueueVideo> video_queue_;
    std::unique_ptr<CPacketQueue2> audio_queue_;
    std::unique_ptr<CPacketQueueSubtitle> subtitle_queue_;
    CPlaybackInfo probe_;
    CVideoBacklogGate backlog_gate_;  // audio delivery thread (reset by a seek while it is stopped)
    std::atomic<REFERENCE_TIME> video_start_{0};
    std::atomic<REFERENCE_TIME> audio_start_{0};

    bool loaded_ = false;  // application thread only
    std::atomic<int> video_packets_put_{0};
    std::atomic<int> audio_packets_put_{0};
    std::atomic<bool> worker_parsing_{false};
    // Whether each queue has had its end marker since its last flush. A parsing loop restarted at
    // the end of the file (Pause then Run, or a seek whose queue seek already met the end) puts
    // no second marker. Written by the worker and, while the worker is stopped, the application
    // thread; read by the video delivery thread (VideoNotReady).
    std::atomic<bool> video_end_queued_{false};
    std::atomic<bool> audio_end_queued_{false};
    std::atomic<bool> subtitle_end_queued_{false};
    // After an exact seek, subtitle packets before this time are not queued (CollectSubtitlesAcross
    // queued the lines that matter); kNoSeekTarget otherwise. Written by the application thread
    // while the worker is stopped, read by the worker.
    std::atomic<REFERENCE_TIME> subtitle_from_{kNoSeekTarget};
    // The target of a CMD_SEEK: written by the application thread before it sends the command,
    // read by the worker after it took it (the command channel orders the two).
    REFERENCE_TIME seek_request_ = 0;
    // Where the running seek lands: its target, or the last readable keyframe of a cut-off file.
    // Written by the seeking thread before the command and by the refill, read after the answer.
    std::atomic<REFERENCE_TIME> seek_landed_{0};
    // A file counts as cut off when its data ends this much before its declared duration.
    static constexpr REFERENCE_TIME kCutOffMargin = 10000000;  // 1 s
    std::mutex shortfall_mutex_;  // leaf
    std::optional<SeekShortfall> shortfall_;
    std::atomic<std::thread::id> refill_thread_{};
    // Set by AbandonSeek, read by the refill loops on the demux worker, cleared by Stop.
    std::atomic<bool> abandon_seek_{false};
    std::mutex abandon_mutex_;  // leaf: only around the test delay's wait and its wake
    std::condition_variable abandon_cond_;
    std::chrono::milliseconds seek_delay_{0};  // set before Load, then the seeking thread's
};
