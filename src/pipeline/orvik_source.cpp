#include "pipeline/orvik_source.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

#include "app/logger.h"
#include "app/misc_func.h"
#include "pipeline/media_prefetch.h"
#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_video_stream.h"
#include "subtitle/subtitle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

// A packet record owned by the caller of ReadPacket; unreferenced when it goes out of scope.
struct ScopedPacket {
    AVPacket packet{};
    ScopedPacket() = default;
    ~ScopedPacket() { av_packet_unref(&packet); }
    ScopedPacket(const ScopedPacket&) = delete;
    ScopedPacket& operator=(const ScopedPacket&) = delete;
};

void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// What one refill loop of a seek (or load) may read before it gives up looking: no file, however
// its streams are laid out, makes a seek read unbounded amounts into the queues.
// An abandoned seek spends the whole budget at once.
class CRefillBudget {
public:
    static constexpr int kPackets = 20000;
    static constexpr std::int64_t kBytes = 64 * 1024 * 1024;
    explicit CRefillBudget(const std::atomic<bool>& abandoned) : abandoned_(abandoned) {}
    // Counts the packet just read; false once the budget is spent.
    bool Spend(const AVPacket& packet) {
        ++packets_;
        bytes_ += packet.size;
        return packets_ <= kPackets && bytes_ <= kBytes && !abandoned_.load();
    }

private:
    const std::atomic<bool>& abandoned_;
    int packets_ = 0;
    std::int64_t bytes_ = 0;
};

}  // namespace

COrvikSource::COrvikSource() : CSource(L"", CLSID_OrvikSource), worker_(this) {}

COrvikSource::~COrvikSource() {
    // Delivery threads run inside the decoders, which read the queues and the probe: they must be
    // gone before either is. A graph stops its filters first; a filter used on its own may not be.
    if (!IsStopped()) Stop();
    DisconnectPins();
    if (worker_.ThreadExists()) {
        worker_.CallWorker(CMD_EXIT);
    }
    video_queue_.reset();
    audio_queue_.reset();
    subtitle_queue_.reset();
    worker_.Close();
    // The probe (a member) goes next; CSource then deletes the pins.
}

void COrvikSource::DisconnectPins() {
    CSeekableStream* pins[] = {video_pin_, audio_pin_};
    for (CSeekableStream* pin : pins) {
        if (!pin) continue;
        IPin* peer = pin->GetConnected();
        if (peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
}

// ---- IFileSourceFilter -------------------------------------------------------------------------

HRESULT COrvikSource::Load(const wchar_t* path, const CMediaType* /*mt*/) {
    static const char* const kFn = "COrvikSource::Load";
    if (!path) return E_POINTER;
    std::lock_guard<std::recursive_mutex> state(m_cStateLock);
    if (loaded_) return E_UNEXPECTED;

    ConfigureFfmpegLog();
    const std::wstring file(path);
    HRESULT hr = probe_.ParseMediaContext(file);
    if (FAILED(hr) && !probe_.HasVideo() && !probe_.HasAudio()) {
        Print(LogSite(kFn, LogLevel::Info), "Faild to load file: %s - No Video & No Audio. Error no: %x",
              ToThreadAnsi(file).c_str(), static_cast<unsigned>(hr));
        return hr;
    }
    loaded_ = true;

    HRESULT pin_hr = S_OK;
    if (probe_.HasAudio()) {
        audio_pin_ = new COrvikAudioStream(&pin_hr, this, this, L"Audio");
        audio_queue_ = std::make_unique<CPacketQueue2>(&probe_, L"A");
        seeking_pin_ = audio_pin_;
    }
    if (probe_.HasVideo()) {
        video_pin_ = new COrvikVideoStream(&pin_hr, this, this, L"Video");
        video_queue_ = std::make_unique<CPacketQueueVideo>(&probe_, L"V");
        video_queue_->ResetTimestamps();
        if (!seeking_pin_) seeking_pin_ = video_pin_;
    }
    if (probe_.HasSubtitle()) {
        subtitle_queue_ = std::make_unique<CPacketQueueSubtitle>(&probe_, L"S");
    }
    // A packet taken from a counted queue may end the worker's wait for room (QueuesFull).
    for (CPacketQueue2* queue : {static_cast<CPacketQueue2*>(audio_queue_.get()),
                                 static_cast<CPacketQueue2*>(video_queue_.get())})
        if (queue) queue->SetTakenCallback([this] { worker_.Wake(); });
    if (seeking_pin_) {
        seeking_pin_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    }

    Print(LogSite(kFn, LogLevel::Info), "File loaded successfully.");
    file_name_ = file;

    refill_thread_.store(std::this_thread::get_id());
    if (!SeekQueues(kNoSeekTarget)) {
        Print(LogSite(kFn, LogLevel::Info), "Faild to seek file.");
        return E_UNEXPECTED;
    }

    if (!worker_.Create()) {
        Print(LogSite(kFn, LogLevel::Error), "Can not create worker thread!!");
        return E_FAIL;
    }
    worker_.CallWorker(CMD_INIT);

    CSubtitle::Setup(probe_.Width(), probe_.Height());
    {
        std::lock_guard<std::recursive_mutex> probe(probe_.Lock());
        AddSubtitleFontsFromMedia(probe_.FormatContext());
    }
    if (!probe_.HasSubtitle()) {
        SubmitSubtitle(kSubtitleExternalFile, 0, file.c_str());
    }
    return hr;
}

HRESULT COrvikSource::GetCurFile(std::wstring* path, CMediaType* /*mt*/) {
    if (!path) return E_POINTER;
    try {
        std::lock_guard<std::recursive_mutex> state(m_cStateLock);
        *path = file_name_;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- Filter state ------------------------------------------------------------------------------

void COrvikSource::AbortQueues() {
    if (video_queue_) video_queue_->Abort();
    if (subtitle_queue_) subtitle_queue_->Abort();
    if (audio_queue_) audio_queue_->Abort();
}

void COrvikSource::ResumeQueues() {
    if (video_queue_) video_queue_->Resume();
    if (subtitle_queue_) subtitle_queue_->Resume();
    if (audio_queue_) audio_queue_->Resume();
}

void COrvikSource::AbandonSeek() {
    {
        std::lock_guard<std::mutex> lock(abandon_mutex_);
        abandon_seek_.store(true);
    }
    abandon_cond_.notify_all();
}

HRESULT COrvikSource::Stop() {
    std::lock_guard<std::recursive_mutex> state(m_cStateLock);
    abandon_seek_.store(false);
    ResetSubtitles(kSubtitleExternalFile);
    // A delivery thread waiting for a packet would keep the base Stop waiting for it.
    AbortQueues();
    HRESULT hr = CSource::Stop();
    if (worker_.ThreadExists()) worker_.CallWorker(CMD_STOP);
    if (video_queue_) video_queue_->Flush();
    video_end_queued_.store(false);
    if (audio_queue_) audio_queue_->Flush();
    audio_end_queued_.store(false);
    backlog_gate_.Reset();
    ResumeQueues();
    return hr;
}

HRESULT COrvikSource::Pause() {
    std::lock_guard<std::recursive_mutex> state(m_cStateLock);
    ResumeQueues();
    HRESULT hr = CSource::Pause();
    if (worker_.ThreadExists()) worker_.CallWorker(CMD_PAUSE);
    return hr;
}

HRESULT COrvikSource::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> state(m_cStateLock);
    ResumeQueues();
    HRESULT hr = CSource::Run(tStart);
    if (worker_.ThreadExists()) worker_.CallWorker(CMD_RUN);
    return hr;
}

// ---- Services for the delivery threads ---------------------------------------------------------

bool COrvikSource::VideoNotReady() {
    if (!video_queue_) return false;
    const int size = video_queue_->Size();
    if (size < 1 || size >= kVideoReadyPackets) return false;
    // The last packets of the file never make five: once the end marker is queued, what is there
    // is all there will be (waiting for more would hang the end of every file).
    if (video_end_queued_.load()) return false;
    AVPacket oldest{};
    if (!video_queue_->Peek(&oldest)) return false;
    return CPacketQueue2::IsRealPacket(oldest);
}

bool COrvikSource::TakeAudioPacket(AVPacket* packet) {
    if (!audio_queue_) return false;
    backlog_gate_.Wait(audio_queue_.get(), video_queue_.get());
    return audio_queue_->Get(packet);
}

bool COrvikSource::QueuesFull() {
    if (video_pin_ && audio_pin_) {
        return video_queue_->Size() > kQueueFullPackets && audio_queue_->Size() > kQueueFullPackets;
    }
    if (video_pin_) return video_queue_->Size() > kQueueFullPackets;
    if (audio_pin_) return audio_queue_->Size() > kQueueFullPackets;
    return true;
}

int COrvikSource::BufferPercent() {
    int percent = 100;
    if (video_pin_ && video_queue_) percent = std::min(percent, video_queue_->Size() * 100 / kQueueFullPackets);
    if (audio_pin_ && audio_queue_) percent = std::min(percent, audio_queue_->Size() * 100 / kQueueFullPackets);
    if (video_end_queued_.load() || audio_end_queued_.load()) return 100;
    return std::max(0, percent);
}

// ---- Worker ------------------------------------------------------------------------------------

DWORD COrvikSource::ThreadProc() {
    static const char* const kFn = "COrvikSource::ThreadProc";
    DWORD command = worker_.GetRequest();
    while (command != CMD_INIT) {
        Print(LogSite(kFn, LogLevel::Error), "Worker thread expected init command!!");
        worker_.Reply(static_cast<DWORD>(E_UNEXPECTED));
        command = worker_.GetRequest();
    }
    Print(LogSite(kFn, LogLevel::Info), "Worker thread initializing...");
    HRESULT hr = OnWorkerCreate();
    if (FAILED(hr)) {
        Print(LogSite(kFn, LogLevel::Error), "Can not create worker thread!!");
        OnWorkerDestroy();
        worker_.Reply(static_cast<DWORD>(hr));
        return 1;
    }
    worker_.Reply(static_cast<DWORD>(S_OK));

    do {
        command = worker_.GetRequest();
        switch (command) {
            case CMD_PAUSE:
            case CMD_RUN:
                if (IsStopped()) {
                    worker_.Reply(static_cast<DWORD>(S_OK));
                } else if (DoParsingLoop()) {
                    // The loop left on a Stop (or an Exit) it did not answer; it is still pending.
                    command = worker_.GetRequest();
                    worker_.Reply(static_cast<DWORD>(S_OK));
                }
                break;
            case CMD_SEEK:
                // Sent only while the filter's seek holds the pins and the parsing loop stopped.
                worker_.Reply(static_cast<DWORD>(RefillForSeek(seek_request_) ? S_OK : S_FALSE));
                break;
            case CMD_STOP:
            case CMD_EXIT: worker_.Reply(static_cast<DWORD>(S_OK)); break;
            default:
                Print(LogSite(kFn, LogLevel::Error), "Command %d received!", static_cast<int>(command));
                worker_.Reply(static_cast<DWORD>(E_NOTIMPL));
                break;
        }
    } while (command != CMD_EXIT);

    if (FAILED(OnWorkerDestroy())) {
        Print(LogSite(kFn, LogLevel::Error), "Can not exit thread properly!!");
        return 1;
    }
    return 0;
}

bool COrvikSource::DoParsingLoop() {
    static const char* const kFn = "COrvikSource::DoParsingLoop";
    OnWorkerStartPlay();
    int video_put = 0;
    int audio_put = 0;
    int full_iterations = 0;
    video_packets_put_.store(0);
    audio_packets_put_.store(0);
    worker_parsing_.store(true);
    struct ParsingFlag {
        std::atomic<bool>& flag;
        ~ParsingFlag() { flag.store(false); }
    } parsing_flag{worker_parsing_};

    for (;;) {
        DWORD command = 0;
        if (worker_.CheckRequest(&command)) {
            // An Exit ends the loop like a Stop: answering it E_UNEXPECTED and reading on would
            // leave the filter's destruction waiting forever.
            const bool leave = command == CMD_STOP || command == CMD_EXIT;
            if (command == CMD_PAUSE || command == CMD_RUN) {
                worker_.Reply(static_cast<DWORD>(S_OK));
            } else if (!leave) {
                Print(LogSite(kFn, LogLevel::Error), "Unexpected command!!!");
                worker_.Reply(static_cast<DWORD>(E_UNEXPECTED));
            }
            if (leave) return true;
            SleepOneMillisecond();
            continue;
        }

        if (QueuesFull()) {
            // Wait for room: a consumer taking a packet, or a command, ends the wait at once.
            // The counter counts the milliseconds waited, so the line below still comes after
            // about ten seconds without room, as with one iteration a millisecond.
            const auto began = std::chrono::steady_clock::now();
            worker_.WaitForRequestOrWake(kFullWait);
            full_iterations += static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                       .count()));
            if (full_iterations > kBlockingLogIterations) {
                Print(LogSite(kFn, LogLevel::Info),
                      "No stream consume our data, blocking...VideoFrames: %d, AudioFrames: %d", video_put, audio_put);
                full_iterations = 0;
            }
            continue;
        }

        ScopedPacket read;
        if (!probe_.ReadPacket(&read.packet)) {
            PutEndMarkers(true);
            return false;
        }
        const int index = read.packet.stream_index;
        if (video_queue_ && index == probe_.VideoIndex()) {
            video_queue_->Put(&read.packet);
            video_packets_put_.store(++video_put);
        } else if (audio_queue_ && index == probe_.AudioIndex()) {
            audio_queue_->Put(&read.packet);
            audio_packets_put_.store(++audio_put);
        } else {
            QueueSubtitle(&read.packet);
        }
        // Anything not moved into a queue is freed by ScopedPacket. Reading goes on without a
        // pause while there is room; yield so the delivery threads get the probe's lock promptly.
        std::this_thread::yield();
    }
}

void COrvikSource::PutEndMarkers(bool subtitles) {
    if (video_queue_ && !video_end_queued_.load()) {
        video_queue_->PutEndOfFile();
        video_end_queued_.store(true);
    }
    if (audio_queue_ && !audio_end_queued_.load()) {
        audio_queue_->PutEndOfFile();
        audio_end_queued_.store(true);
    }
    if (subtitles && subtitle_queue_ && !subtitle_end_queued_.load()) {
        subtitle_queue_->PutEndOfFile();
        subtitle_end_queued_.store(true);
    }
}

// ---- Seek --------------------------------------------------------------------------------------

HRESULT COrvikSource::Seek(REFERENCE_TIME position, CSeekableStream* pin) {
    if (!pin || pin != seeking_pin_) return E_NOTIMPL;
    std::lock_guard<std::recursive_mutex> state(m_cStateLock);

    CSeekableStream* pins[2] = {video_pin_, audio_pin_};
    for (CSeekableStream* p : pins) {
        if (p) p->BeginSeek();
    }
    if (worker_.ThreadExists()) worker_.CallWorker(CMD_STOP);
    FlushQueuesForSeek();

    // The file is read by the demux worker, which now idles between commands: the caller only
    // waits for its answer (the worker is the one reader of the demuxer during playback, so the
    // refill needs no other thread's share of the probe). Without a worker (it could not be made
    // or has gone) the caller refills itself, as a load does.
    bool exact = false;
    DWORD answer = static_cast<DWORD>(E_FAIL);
    seek_landed_.store(position);
    {
        std::lock_guard<std::mutex> guard(shortfall_mutex_);
        shortfall_.reset();  // each seek reports its own
    }
    if (worker_.ThreadExists()) {
        seek_request_ = position;
        answer = worker_.CallWorker(CMD_SEEK);
    }
    if (answer == static_cast<DWORD>(S_OK) || answer == static_cast<DWORD>(S_FALSE)) {
        exact = answer == static_cast<DWORD>(S_OK);
    } else {
        exact = RefillForSeek(position);
    }
    // A target past the readable end of a cut-off file was moved back to its last keyframe.
    position = seek_landed_.load();

    IReferenceClock* clock = m_pClock.load();
    REFERENCE_TIME now = 0;
    if (clock && SUCCEEDED(clock->GetTime(&now))) m_tStart.store(now);

    for (CSeekableStream* p : pins) {
        if (!p) continue;
        p->SetStartPosition(position);
        p->SetExactSeekTarget(exact ? position : kNoSeekTarget);
    }
    // The renderers forget the old position before the delivery threads run again: done after
    // them it could drop a subtitle they had already handed over for the new one.
    SeekSubtitles(position);
    if (worker_.ThreadExists()) worker_.CallWorker(CMD_RUN);
    for (CSeekableStream* p : pins) {
        if (p) p->EndSeek();
    }
    return S_OK;
}

void COrvikSource::FlushQueuesForSeek() {
    if (video_pin_) {
        video_queue_->Flush();
        video_end_queued_.store(false);
        video_queue_->ResetTimestamps();
        if (subtitle_queue_) {
            subtitle_queue_->Flush();
            subtitle_end_queued_.store(false);
        }
    }
    if (audio_pin_) {
        audio_queue_->Flush();
        audio_end_queued_.store(false);
        backlog_gate_.Reset();
    }
}

std::optional<COrvikSource::SeekShortfall> COrvikSource::TakeSeekShortfall() {
    std::lock_guard<std::mutex> guard(shortfall_mutex_);
    return std::exchange(shortfall_, std::nullopt);
}

bool COrvikSource::RefillForSeek(REFERENCE_TIME position) {
    static const char* const kFn = "COrvikSource::RefillForSeek";
    refill_thread_.store(std::this_thread::get_id());
    if (seek_delay_.count() > 0) {
        const std::chrono::milliseconds delay = std::exchange(seek_delay_, std::chrono::milliseconds{0});
        std::unique_lock<std::mutex> lock(abandon_mutex_);
        abandon_cond_.wait_for(lock, delay, [this] { return abandon_seek_.load(); });
    }
    const bool exact = RefillAt(position);
    // A cut-off file still declares its whole length: a target past the point where its data
    // ends meets the end of the file at once, and the item would end (and a looping list start
    // it again from 00:00). The seek lands on the last keyframe that can be read instead.
    if (!(video_end_queued_.load() || audio_end_queued_.load()) || abandon_seek_.load()) return exact;
    CPlaybackInfo::ReadableTail tail;
    const std::int64_t declared = probe_.ContainerDuration();
    if (declared == AV_NOPTS_VALUE || !probe_.FindReadableTail(&tail)) return exact;
    const REFERENCE_TIME length = av_rescale(declared, UNITS, AV_TIME_BASE);
    if (position <= tail.end || tail.end + kCutOffMargin >= length || tail.last_keyframe >= position) return exact;
    Print(LogSite(kFn, LogLevel::Info), "The seek to %lld lies past the readable end (%lld): to %lld.",
          static_cast<long long>(position), static_cast<long long>(tail.end),
          static_cast<long long>(tail.last_keyframe));
    FlushQueuesForSeek();
    const bool landed_exact = RefillAt(tail.last_keyframe);
    seek_landed_.store(tail.last_keyframe);
    {
        std::lock_guard<std::mutex> guard(shortfall_mutex_);
        shortfall_ = SeekShortfall{tail.last_keyframe, tail.end};
    }
    return landed_exact;
}

bool COrvikSource::RefillAt(REFERENCE_TIME position) {
    // Subtitle lines that began before the target and still show there: their packets lie
    // before the point the demuxer restarts from, so they are read first, on their own.
    if (subtitle_queue_) CollectSubtitlesAcross(position);
    const bool landed = probe_.Seek(position) == 0;
    // A seek by time lands exactly: the decoders drop what lies before the target and the target
    // is the origin of the sample times. A seek by byte (discontinuous time stamps) cannot know
    // its media time and keeps the queues' own origin.
    const bool exact = landed && !probe_.LastSeekByByte();
    subtitle_from_.store(exact ? position : kNoSeekTarget);
    SeekQueues(exact ? position : kNoSeekTarget);
    return exact;
}

bool COrvikSource::SeekQueues(REFERENCE_TIME exact_target) {
    const bool exact = exact_target != kNoSeekTarget;
    const REFERENCE_TIME video_start = SeekingVideoQueue();
    REFERENCE_TIME audio_start = SeekingAudioQueue(exact ? exact_target : video_start, exact);
    video_start_.store(video_start);
    if (audio_start == -1) {
        audio_start_.store(audio_start);
        return false;
    }
    if (exact) {
        // Everything before the target is dropped by the decoders: the target is sample time 0.
        audio_start_.store(exact_target);
        return true;
    }
    const double gap = static_cast<double>(video_start - audio_start) / static_cast<double>(UNITS);
    const std::int64_t whole = static_cast<std::int64_t>(gap < 0 ? -gap : gap);
    if (whole > 1) audio_start = video_start;
    audio_start_.store(audio_start);
    return true;
}

REFERENCE_TIME COrvikSource::SeekingVideoQueue() {
    static const char* const kFn = "COrvikSource::SeekingVideoQueue";
    if (!video_queue_) return 0;
    CRefillBudget budget(abandon_seek_);
    for (;;) {
        ScopedPacket read;
        if (!probe_.ReadPacket(&read.packet)) {
            Print(LogSite(kFn, LogLevel::Info), "Reach end of file. vc = %d, ac = %d", video_queue_->Size(),
                  audio_queue_ ? audio_queue_->Size() : -1);
            PutEndMarkers(false);
            return 0;
        }
        if (!budget.Spend(read.packet)) {
            Print(LogSite(kFn, LogLevel::Info), "No timed video packet within the refill limit.");
            break;
        }
        const int index = read.packet.stream_index;
        if (QueueSubtitle(&read.packet)) continue;
        if (index == probe_.VideoIndex()) {
            const std::int64_t before = video_queue_->LastTime();
            const int size_before = video_queue_->Size();
            video_queue_->Put(&read.packet);
            const std::int64_t t100 = video_queue_->LastTime();
            // Put stamps the packet with its time only when it lies more than 3 ms after the
            // previous one. Stamps come from the file: the difference wraps rather than overflows.
            const bool queued = video_queue_->Size() > size_before;
            const auto gap =
                static_cast<std::int64_t>(static_cast<std::uint64_t>(t100) - static_cast<std::uint64_t>(before));
            if (queued && gap > kVideoStampGap && t100 != 0) break;
        } else if (audio_queue_ && index == probe_.AudioIndex()) {
            audio_queue_->Put(&read.packet);
        }
    }
    video_queue_->RestampBackward();
    AVPacket oldest{};
    if (!video_queue_->Peek(&oldest)) return 0;
    return oldest.pts;
}

REFERENCE_TIME COrvikSource::ConvertedAudioTime(const AVPacket& packet) {
    AVRational time_base{0, 1};
    if (!probe_.StreamTimeBase(CPlaybackInfo::kAudio, &time_base)) return packet.dts;
    return av_rescale_q(packet.dts, time_base, AVRational{1, static_cast<int>(UNITS)});
}

REFERENCE_TIME COrvikSource::ConvertedAudioDuration(const AVPacket& packet) {
    AVRational time_base{0, 1};
    if (packet.duration <= 0 || !probe_.StreamTimeBase(CPlaybackInfo::kAudio, &time_base)) return 0;
    return av_rescale_q(packet.duration, time_base, AVRational{1, static_cast<int>(UNITS)});
}

bool COrvikSource::QueueSubtitle(AVPacket* packet) {
    if (!subtitle_queue_ || packet->stream_index != probe_.SubtitleIndex()) return false;
    // After an exact seek the lines before the target were collected on their own (and those
    // that had ended are not wanted): only later ones are queued here.
    const REFERENCE_TIME from = subtitle_from_.load();
    AVRational time_base{0, 1};
    if (from != kNoSeekTarget && probe_.StreamTimeBase(CPlaybackInfo::kSubtitle, &time_base) &&
        av_rescale_q(packet->dts, time_base, AVRational{1, static_cast<int>(UNITS)}) < from)
        return true;  // dropped (freed by the caller's record)
    subtitle_queue_->Put(packet);
    return true;
}

void COrvikSource::CollectSubtitlesAcross(REFERENCE_TIME position) {
    const int subtitle = probe_.SubtitleIndex();
    AVRational subtitle_base{0, 1};
    if (subtitle < 0 || !probe_.StreamTimeBase(CPlaybackInfo::kSubtitle, &subtitle_base)) return;
    if (probe_.Seek(std::max<REFERENCE_TIME>(0, position - kSubtitleLookBack)) != 0 || probe_.LastSeekByByte()) return;
    const AVRational units{1, static_cast<int>(UNITS)};
    CRefillBudget budget(abandon_seek_);
    for (;;) {
        ScopedPacket read;
        if (!probe_.ReadPacket(&read.packet) || !budget.Spend(read.packet)) return;
        AVStream* stream = probe_.FormatContext()->streams[read.packet.stream_index];
        const std::int64_t stamp = read.packet.dts != AV_NOPTS_VALUE ? read.packet.dts : read.packet.pts;
        if (stamp == AV_NOPTS_VALUE) continue;
        const REFERENCE_TIME t = av_rescale_q(stamp, stream->time_base, units);
        if (read.packet.stream_index == subtitle) {
            if (t >= position) return;
            const REFERENCE_TIME end =
                read.packet.duration > 0 ? t + av_rescale_q(read.packet.duration, subtitle_base, units) : position + 1;
            if (end > position) subtitle_queue_->Put(&read.packet);
        } else if (t >= position) {
            return;  // the other streams have passed the target: no earlier line follows
        }
    }
}

REFERENCE_TIME COrvikSource::SeekingAudioQueue(REFERENCE_TIME target, bool exact) {
    static const char* const kFn = "COrvikSource::SeekingAudioQueue";
    if (!audio_queue_) return target;
    // Exact: the packet the target falls into is kept (the decoder cuts its beginning away).
    auto reaches = [&](REFERENCE_TIME time, REFERENCE_TIME duration) {
        return exact ? time + duration > target || time >= target : time >= target;
    };

    // Drop what lies before the target. The delivery threads are stopped (load or seek), so the
    // queue's own lock around each call is enough. The end marker (queued when the video search
    // met the end of the file) is kept: nothing follows it, and without it the audio pin would
    // wait for packets that never come. The audio then has ended here; its start stays the
    // target, so the video's times keep their origin.
    AVPacket oldest{};
    while (audio_queue_->Peek(&oldest)) {
        if (!CPacketQueue2::IsRealPacket(oldest)) return target;
        if (reaches(oldest.pts, ConvertedAudioDuration(oldest))) return oldest.pts;
        AVPacket taken{};
        audio_queue_->Get(&taken);
        CPacketQueue2::FreePacket(&taken);
    }

    const int video_size = video_queue_ ? video_queue_->Size() : 0;
    const int audio_size = audio_queue_->Size();
    CRefillBudget budget(abandon_seek_);
    for (;;) {
        ScopedPacket read;
        if (!probe_.ReadPacket(&read.packet)) {
            const bool video_grew = video_queue_ && video_queue_->Size() != video_size;
            const bool audio_grew = audio_queue_->Size() != audio_size;
            if (!video_grew && !audio_grew) return -1;
            Print(LogSite(kFn, LogLevel::Info), "Reach end of file.");
            PutEndMarkers(false);
            return 0;
        }
        if (!budget.Spend(read.packet)) {
            // No audio near the target within the limit: the parsing loop goes on from here.
            Print(LogSite(kFn, LogLevel::Info), "No audio packet at the target within the refill limit.");
            return target;
        }
        const int index = read.packet.stream_index;
        if (QueueSubtitle(&read.packet)) continue;
        if (video_queue_ && index == probe_.VideoIndex()) {
            video_queue_->Put(&read.packet);
        } else if (index == probe_.AudioIndex()) {
            const REFERENCE_TIME t = ConvertedAudioTime(read.packet);
            if (reaches(t, ConvertedAudioDuration(read.packet))) {
                audio_queue_->Put(&read.packet);
                return t;
            }
        }
    }
}
