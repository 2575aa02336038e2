#pragma once
// CVideoRenderer: shows YV12 or RGB24 samples on time in a Qt widget.
//
// Data flow. The source's delivery thread calls Receive: the sample (one reference taken) joins
// the renderer's queue. The renderer's presentation thread takes the oldest sample, waits until
// the stream time reaches its start (samples without times show at once), converts the picture
// to RGB32 at the video widget's current size and hands the image to the user-interface thread,
// which paints it (black where there is no picture). YUV pictures are scaled as planes and then
// converted (CPictureConverter: about a third of the cost of swscale's straight conversion). A
// sample later than one frame duration is dropped instead, unless no frame has been shown for
// 250 ms (so a machine too slow for every frame still shows some). The first picture since a
// start or a flush is shown as soon as it arrives when it is due within 250 ms, as a pause would
// show it (the audio clock does not run before the first sound has played: see
// PresentationLoop). After end of stream the renderer answers Receive with
// VFW_E_SAMPLE_REJECTED_EOS; once its queue has drained while running it reports EC_COMPLETE.
// Flush drops the queue. Pause freezes the picture; when paused with nothing shown since the
// last start or flush, the first queued frame is shown (so a seek while paused shows its frame).
//
// Ownership. The graph owns the filter (shared_ptr); the filter owns its input pin, its
// presentation thread (started in the constructor, joined in the destructor) and the video
// widget it creates in put_Owner. If Qt destroys the widget first (with its parent), the renderer
// notices and goes on without a widget. Without a widget, pictures are converted at the native
// size and kept for LastFrame().
//
// Threads.
//   application (UI) thread: state changes, connection, IVideoWindow, IBasicVideo, LastFrame,
//     GetStats, destruction; the widget lives on it;
//   delivery thread (upstream): Receive, EndOfStream, NewSegment;
//   application thread (seek): BeginFlush, EndFlush;
//   presentation thread: waiting, conversion, EC_COMPLETE and pause completion.
//
// Locks. m_InterfaceLock is the filter lock. mutex_ guards the queue, the stream flags and the
// statistics; the presentation thread never holds it while converting or while the UI thread
// could wait for it. The frame slot shared with the widget has its own leaf mutex. Order: filter
// lock -> mutex_ -> graph event lock / frame slot mutex / audio clock lock.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/picture_converter.h"

class CVideoRendererInputPin;
template <class Renderer>
class CRendererInputPin;
struct VideoFrameSlot;

// The class id of the video mixing renderer it stands in for.
inline constexpr CLSID CLSID_VideoMixingRenderer = {
    0xB87BEB7B, 0x8D29, 0x423F, {0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC}};

class CVideoRenderer final : public CBaseFilter, public IVideoWindow, public IBasicVideo {
public:
    CVideoRenderer();
    ~CVideoRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // IVideoWindow (UI thread). put_Owner creates the widget as a child of `owner` on first use
    // and reparents it afterwards.
    HRESULT put_Visible(long visible) override;
    HRESULT get_Visible(long* visible) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT get_WindowStyle(long* style) override;
    HRESULT put_Owner(QWidget* owner) override;
    HRESULT get_Owner(QWidget** owner) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override;
    HRESULT SetWindowForeground(long focus) override;
    // IBasicVideo
    HRESULT GetVideoSize(long* width, long* height) override;

    struct Stats {
        long long received = 0;
        long long presented = 0;
        long long dropped = 0;
        // Lateness of a presented frame: stream time when its converted picture was handed to the
        // user-interface thread minus its start time (negative when early: never, it waits).
        REFERENCE_TIME mean_lateness = 0;  // over presented frames with times
        REFERENCE_TIME max_lateness = 0;
        // The first picture presented since the last start from stopped or flush (a seek flushes):
        // its start time (stream time, as the sample carries it) and the system time
        // (CSystemClock::Now) at which it was handed to the user-interface thread. For benchmarks.
        bool first_presented = false;
        REFERENCE_TIME first_start = 0;
        REFERENCE_TIME first_system = 0;
        // The picture on screen now, when one with a time has been presented since the last
        // start or flush: its start time (stream time, as the sample carries it). The player's
        // position is read from it, so what is reported is what the user sees.
        bool last_presented = false;
        REFERENCE_TIME last_start = 0;
        // The end of the stream has been shown: the last picture stays while other streams go on.
        bool ended = false;
    };
    Stats GetStats();
    void ResetStats();
    // The picture last shown (RGB32), null before the first.
    QImage LastFrame();
    // The picture last shown at its own size, as the decoder delivered it (subtitles already drawn
    // in, nothing of the windows over it): its bytes in the connected layout (YV12, or BGR24 rows)
    // and what is needed to read them. The renderer keeps the shown sample itself (one reference)
    // and copies its bytes only here, so a screenshot never waits for the next picture and a
    // picture costs no copy of its own. Any thread; false before the first picture.
    struct NativePicture {
        std::vector<std::uint8_t> data;
        int width = 0;
        int height = 0;
        bool bgr24 = false;
        bool bottomUp = false;
        VideoColor color;
    };
    bool CopyLastPicture(NativePicture& out);
    // Reads a NativePicture as the converter's input (pointers into picture.data); false when its
    // bytes are too few for its size.
    static bool DescribePicture(const NativePicture& picture, CPictureConverter::Picture& out);
    QWidget* VideoWidget();  // UI thread; null without owner
    // How many pictures may wait in the queue now (it starts short and grows each time the
    // queue ran dry while playing). Any thread.
    std::size_t QueueLimit();

    // The audio delay (100-ns units; positive: the sound comes later than the picture, as mpv's
    // audio-delay). The presentation thread shows a picture when the stream clock (the audio's)
    // reaches PictureDueTime(start, delay), so positive shows pictures earlier. The picture's own
    // time is still what GetStats reports as shown. Any thread (an atomic); applies from the next
    // picture taken from the queue.
    void SetAudioDelay(REFERENCE_TIME delay) { audio_delay_.store(delay); }
    REFERENCE_TIME GetAudioDelay() const { return audio_delay_.load(); }
    static constexpr REFERENCE_TIME PictureDueTime(REFERENCE_TIME start, REFERENCE_TIME audioDelay) {
        return start - audioDelay;
    }

private:
    friend class CVideoRendererInputPin;
    friend class CRendererInputPin<CVideoRenderer>;

    // Input pin calls.
    HRESULT CheckMediaType(const CMediaType* mt);
    HRESULT SetMediaType(const CMediaType* mt);
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();
    void BreakConnect();

    void PresentationLoop();
    // Converts and shows one sample (presentation thread, mutex_ not held). False when the
    // picture could not be converted.
    bool Present(IMediaSample* sample, unsigned flushGeneration);
    void NotifyPausedReadyLocked();
    // The queue ran dry while playing: grows the queue limit (see kMinQueued). mutex_ held.
    void NoteUnderrunLocked();

    std::recursive_mutex m_InterfaceLock;
    std::unique_ptr<CVideoRendererInputPin> pin_;

    // Connected format (set while stopped, read by the presentation thread after Pause).
    bool rgb_ = false;
    bool bottom_up_ = false;
    int width_ = 0;
    int height_ = 0;
    REFERENCE_TIME frame_duration_ = 333333;
    std::atomic<REFERENCE_TIME> audio_delay_{0};

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<CMediaSamplePtr> queue_;
    bool quit_ = false;
    bool flushing_ = false;
    bool eos_received_ = false;
    bool eos_rendered_ = false;
    bool complete_sent_ = false;
    bool shown_since_start_ = false;  // a frame was shown since Pause from stopped or a flush
    bool paused_ready_sent_ = false;
    unsigned flush_generation_ = 0;
    std::size_t queue_limit_ = 0;         // pictures Receive lets wait (grows, never shrinks)
    long long presented_since_step_ = 0;  // since the last start, flush or growth of the limit
    REFERENCE_TIME last_present_system_ = 0;
    Stats stats_;
    long long lateness_count_ = 0;
    long double lateness_sum_ = 0;

    std::shared_ptr<VideoFrameSlot> slot_;
    // The last presented picture at its own size (leaf lock: nothing else is taken under it; a
    // replaced sample is released after it is let go). While streaming it is the shown sample
    // itself (last_sample_, one reference: one of the pin's buffers stays out until the next
    // picture replaces it); Stop, BeginFlush and BreakConnect copy its bytes into
    // last_picture_.data and let the sample go, so every buffer goes back to the allocator. The
    // presentation thread sets it (under mutex_); Stop, BeginFlush, BreakConnect and
    // CopyLastPicture (any thread) read it.
    std::mutex last_picture_mutex_;
    CMediaSamplePtr last_sample_;
    NativePicture last_picture_;  // the format always; data only once detached from the sample
    // Copies the held sample's bytes into last_picture_.data and hands the sample back to the
    // caller to release outside the lock. Caller holds last_picture_mutex_.
    CMediaSamplePtr DetachLastSampleLocked();
    // Presentation thread only: the converter, and the image the next picture is converted into
    // (it changes places with the slot's image under the slot's lock, so the converter gets its
    // own two images back in turn; the widget paints the slot's image under that lock and
    // LastFrame hands out a deep copy, so neither is ever shared).
    CPictureConverter converter_;
    QImage spare_;
    std::thread thread_;

    // Stream state as the presentation thread and Receive see it (mutex_).
    FILTER_STATE stream_state_ = State_Stopped;

    // IVideoWindow state (UI thread).
    long visible_ = OATRUE;
    long style_ = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    QWidget* owner_ = nullptr;
    QPointer<QWidget> widget_;
    long window_left_ = 0, window_top_ = 0, window_width_ = 0, window_height_ = 0;
};
