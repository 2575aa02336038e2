#include "playback/engine_ds.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/stat.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/network_url.h"
#include "app/translation.h"
#include "events/event_names.h"
#include "pipeline/caught_exception.h"
#include "pipeline/media_prefetch.h"
#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_source.h"
#include "pipeline/orvik_video_stream.h"
#include "pipeline/playback_info.h"
#include "platform/graph/audio_renderer.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/video_renderer.h"
#include "playback/clip_info.h"
#include "playback/playback_rate.h"
#include "subtitle/subtitle.h"
#include "subtitle/subtitle_file.h"

// The engine window: a plain child widget in which the video window lives. It hands the posted
// graph notification and its size changes to the engine and paints black where no picture is.
class CEngineWindow final : public QWidget {
public:
    CEngineWindow(CEngineDS* engine, QWidget* parent) : QWidget(parent), engine_(engine) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    ~CEngineWindow() override {
        if (engine_) engine_->OnWindowGone();
    }
    void Detach() { engine_ = nullptr; }

protected:
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(CEngineDS::kGraphNotifyMessage) && engine_) engine_->OnGraphNotify();
        if (e->type() == static_cast<QEvent::Type>(CSeekRunner::kSeekDoneMessage) && engine_) engine_->OnSeekDone();
        return QWidget::event(e);  // then default processing, as for any message
    }
    void resizeEvent(QResizeEvent* e) override {
        if (engine_) engine_->OnWindowResized(e->size().width(), e->size().height());
        QWidget::resizeEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.fillRect(e->rect(), Qt::black);
    }

private:
    CEngineDS* engine_;
};

// The interfaces of one graph. Each shared pointer keeps the graph manager (and so its filters)
// alive, as interface references would; the graph goes when the last one is reset.
struct CEngineDS::Graph {
    std::shared_ptr<IGraphBuilder> builder;
    std::shared_ptr<IMediaSeeking> seeking;
    std::shared_ptr<IMediaControl> control;
    std::shared_ptr<IMediaEventEx> events;
    std::shared_ptr<IVideoWindow> videoWindow;
    std::shared_ptr<IBasicVideo> basicVideo;
    std::shared_ptr<IBasicAudio> basicAudio;
    // The graph manager itself, for its event sink (not a reference: it must not keep the graph).
    std::weak_ptr<CFilterGraph> manager;
    // The renderers, for their figures (owned by the graph as well).
    std::weak_ptr<CVideoRenderer> videoRenderer;
    std::weak_ptr<CAudioRenderer> audioRenderer;
};

namespace {

bool FileExists(const std::wstring& path) {
    struct stat st {};
    return !path.empty() && ::stat(ToFsPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The first pin of a filter whose direction is input; null when it has none.
IPin* FirstInputPin(IBaseFilter* filter) {
    const std::vector<IPin*> inputs = InputPins(filter);
    return inputs.empty() ? nullptr : inputs.front();
}

// glibc's allocator gives each thread that allocates at once an arena of its own (up to eight per
// core) and keeps what is freed there for reuse. The graph's threads (demuxer, decoders,
// renderers) spread their pictures and packets over many arenas, which a storm of loads and seeks
// leaves full of free memory. Two arenas bound that spread; the rest is trimmed when a graph goes
// (GiveFreedMemoryBack). Set once, before the first graph starts its threads.
void BoundAllocatorArenas() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_ARENA_MAX, 2); });
#endif
}

}  // namespace

// COM apartment set-up has no counterpart here.
CEngineDS::CEngineDS() { BoundAllocatorArenas(); }

CEngineDS::~CEngineDS() {
    CTimerService::Instance().StopAllOf(this);
    // No seek may run into a graph that goes now, nor post to a window that goes.
    SettleSeek(true);
    seekRunner_.SetReplyTarget(nullptr);
    seekRunner_.Shutdown();
    // Each opening's destructor sets its cancel flag and joins its thread (a tenth of a second).
    opening_.reset();
    abandoned_.clear();
    openPoll_.reset();
    source_ = nullptr;
    if (graph_) {
        ReleaseEvents();
        graph_.reset();  // ends the graph: stops the filters, ends the source filter
    }
    if (window_) {
        static_cast<CEngineWindow*>(window_.data())->Detach();
        delete window_.data();
    }
}

bool CEngineDS::Create(QWidget* parent) {
    loaded_ = false;
    if (!parent) return false;
    if (window_) {
        // Created again: the window moves under the new parent.
        window_->setParent(parent);
        window_->setGeometry(0, 0, 0, 0);
        window_->show();
        return true;
    }
    auto* window = new CEngineWindow(this, parent);
    window->setObjectName(QString::fromWCharArray(kWindowName));
    window->setWindowTitle(QString::fromWCharArray(kWindowName));
    window->setEnabled(false);  // input goes to the screen control underneath
    window->setGeometry(0, 0, 0, 0);
    window->show();
    window_ = window;
    seekRunner_.SetReplyTarget(window);
    return true;
}

QWidget* CEngineDS::GetWindowHandle() const { return window_.data(); }

void CEngineDS::OnWindowGone() {
    // Destroyed by its parent before the engine: no result may be posted to it any more.
    seekRunner_.SetReplyTarget(nullptr);
}

void CEngineDS::SetStatus(const std::wstring& name, EventArg value) {
    status_ = name;
    Notify(name, value, reinterpret_cast<EventArg>(this));
}

// One opening of an address. The thread writes `format` and `why`, then sets `done`; whoever
// joins it owns what it left.
struct CEngineDS::NetworkOpen {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> done{false};
    std::thread thread;
    AVFormatContext* format = nullptr;
    std::string why;

    void Join() {
        if (thread.joinable()) thread.join();
    }
    ~NetworkOpen() {
        cancel->store(true);
        Join();
        if (format) CloseOpenedMedia(format);
    }
};

bool CEngineDS::Load(CClipInfo* clip) {
    if (!clip || !window_) return false;
    SettleSeek(true);
    seekFloor_ = 0;
    durationKnown_ = 0;
    Stop();
    ReleaseGraph();
    lastOpenError_.clear();

    // The path is opened exactly as given: file names are case-sensitive here.
    const std::wstring path = clip->path;
    if (IsNetworkUrl(path)) return StartNetworkOpen(clip);
    if (!FileExists(path)) {
        struct stat st {};
        const bool folder = !path.empty() && ::stat(ToFsPath(path).c_str(), &st) == 0;
        FailLoad(clip, folder ? TvxTr("CEngineDS", "Cannot open: not a regular file")
                              : TvxTr("CEngineDS", "Cannot open: file not found"));
        return false;
    }
    return BuildGraph(clip, nullptr, nullptr);
}

bool CEngineDS::StartNetworkOpen(CClipInfo* clip) {
    auto op = std::make_unique<NetworkOpen>();
    NetworkOpen* raw = op.get();
    const std::string url = ToFsPath(clip->path);
    const int timeout = networkTimeoutMs_;
    ConfigureFfmpegLog();
    try {
        raw->thread = std::thread([raw, url, timeout, cancel = raw->cancel] {
            raw->format = OpenAndProbeNetworkMedia(url, cancel.get(), timeout, &raw->why);
            raw->done.store(true);
        });
    } catch (const std::system_error&) {
        lastOpenError_ = "no thread";
        FailLoad(clip);
        return false;
    }
    opening_ = std::move(op);
    openingClip_ = clip;
    playWhenOpened_ = false;
    if (!openPoll_) {
        openPoll_ = std::make_unique<QTimer>();
        openPoll_->setInterval(20);
        QObject::connect(openPoll_.get(), &QTimer::timeout, openPoll_.get(), [this] { PollOpenings(); });
    }
    openPoll_->start();
    Print(LogSite("CEngineDS::Load", LogLevel::Info), "Connecting to %s", url.c_str());
    // The status stays: "Loading" is only said, so the windows can show that it connects.
    Notify(event_names::kLoading, reinterpret_cast<EventArg>(clip), reinterpret_cast<EventArg>(this));
    return true;
}

void CEngineDS::CancelOpen() {
    if (!opening_) return;
    opening_->cancel->store(true);
    abandoned_.push_back(std::move(opening_));
    openingClip_ = nullptr;
    playWhenOpened_ = false;
}

void CEngineDS::PollOpenings() {
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        if ((*it)->done.load()) {
            it = abandoned_.erase(it);  // joins and closes what it opened
        } else {
            ++it;
        }
    }
    if (opening_ && opening_->done.load()) FinishNetworkLoad();
    if (!opening_ && abandoned_.empty() && openPoll_) openPoll_->stop();
}

void CEngineDS::FinishNetworkLoad() {
    std::unique_ptr<NetworkOpen> op = std::move(opening_);
    op->Join();
    CClipInfo* clip = openingClip_;
    const bool play = playWhenOpened_;
    openingClip_ = nullptr;
    playWhenOpened_ = false;
    if (!op->format) {
        lastOpenError_ = op->why.empty() ? std::string("failed") : op->why;
        // The row's tooltip says it as the message over the video does.
        FailLoad(clip, TvxFormat(TvxTr("CEngineDS", "Connection failed: %1"), {FromAnsi(lastOpenError_)}));
        return;
    }
    // The probe owns the context and its interrupt flag from here: the opening's destructor, which
    // sets its flag, must not reach the flag of a context that plays.
    AVFormatContext* format = op->format;
    op->format = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel = std::move(op->cancel);
    op->cancel = std::make_shared<std::atomic<bool>>(false);
    op.reset();
    if (!BuildGraph(clip, format, cancel)) return;
    networkSource_ = true;
    if (play) Play();
}

bool CEngineDS::BuildGraph(CClipInfo* clip, AVFormatContext* opened, const std::shared_ptr<std::atomic<bool>>& cancel) {
    const std::wstring path = clip->path;
    std::shared_ptr<CFilterGraph> manager = CFilterGraph::Create();
    if (!manager) {
        if (opened) CloseOpenedMedia(opened);
        FailLoad(clip);
        return false;
    }
    ++generation_;
    graph_ = std::make_unique<Graph>();
    graph_->builder = manager;
    graph_->control = manager;
    graph_->events = manager;
    graph_->seeking = manager;
    graph_->videoWindow = manager;
    graph_->basicVideo = manager;
    graph_->basicAudio = manager;
    graph_->manager = manager;
    manager.reset();
    graph_->builder->SetDefaultSyncSource();

    auto source = std::make_shared<COrvikSource>();
    // The opened address goes to the probe before anything can fail, so it is closed with it.
    if (opened) source->Probe()->AdoptOpenedMedia(opened, cancel);
    if (FAILED(graph_->events->SetNotifyWindow(window_.data(), kGraphNotifyMessage, 0))) {
        FailLoad(clip);
        return false;
    }
    source_ = source.get();
    source->Probe()->SetVideoDecoderThreads(video_decoder_threads_);
    source->SetSeekDelayForTest(seekDelayForTest_);
    // The sound keeps its channels and precision where the chosen device takes them.
    const CAudioRenderer::OutputLimits limits = CAudioRenderer::ChosenDeviceLimits();
    source->Probe()->SetAudioOutputLimits({limits.channels, limits.float_samples});
    HRESULT hr = source->Load(path.c_str(), nullptr);
    if (FAILED(hr)) {
        Print(LogSite("CEngineDS::Load", LogLevel::Info), "Source filter could not load %s: %08x",
              ToThreadAnsi(path).c_str(), static_cast<unsigned>(hr));
        // The filter never joined the graph: it goes with this function's reference.
        source_ = nullptr;
        const std::string why = source->Probe()->OpenFailure();
        FailLoad(clip, TvxFormat(TvxTr("CEngineDS", "Cannot open: %1"),
                                 {why.empty() ? TvxTr("CEngineDS", "the file cannot be read") : FromAnsi(why)}));
        return false;
    }
    graph_->builder->AddFilter(source, nullptr);

    IPin* videoPin = source_->VideoPin();
    IPin* audioPin = source_->AudioPin();

    if (videoPin) {
        auto renderer = std::make_shared<CVideoRenderer>();
        renderer->SetAudioDelay(audioDelay_);
        graph_->builder->AddFilter(renderer, L"Video Renderer");
        graph_->videoRenderer = renderer;
        IPin* input = FirstInputPin(renderer.get());
        if (!input || FAILED(graph_->builder->Connect(videoPin, input))) {
            FailLoad(clip);
            return false;
        }
    }
    if (audioPin) {
        auto renderer = std::make_shared<CAudioRenderer>();
        graph_->builder->AddFilter(renderer, L"Audio Renderer");
        graph_->audioRenderer = renderer;
        IPin* input = FirstInputPin(renderer.get());
        if (!input || FAILED(graph_->builder->Connect(audioPin, input))) {
            FailLoad(clip);
            return false;
        }
    }

    FillClipInfo(clip);

    if (clip->noVideo) {
        window_->setGeometry(0, 0, 0, 0);
    } else if (graph_->videoWindow) {
        IVideoWindow* vw = graph_->videoWindow.get();
        vw->put_Visible(OAFALSE);
        vw->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        vw->put_Owner(window_.data());
        const QRect client = window_->rect();
        vw->SetWindowPosition(client.left(), client.top(), client.width(), client.height());
        vw->put_Visible(OATRUE);
        vw->SetWindowForeground(OATRUE);
    }

    // Cue the graph before "MediaLoaded" goes out: the source starts reading and the decoders
    // work on the first pictures while the observers set up subtitles and fonts, save the
    // settings and resize the window on this thread, so the play that follows every load only
    // has to start the clock. A paused graph shows its first picture, as a paused item does, and
    // plays nothing.
    // The run's rate, before the clock starts (the renderers and the clock take it at once).
    graph_->seeking->SetRate(rate_);
    if (FAILED(graph_->control->Pause())) {
        FailLoad(clip);
        return false;
    }

    loaded_ = true;
    ApplyVolume(mute_ ? 0 : volume_);
    clip->MarkLoaded();
    SetStatus(event_names::kLoaded, 0);
    if (loadOutcome_) loadOutcome_(*clip, true);
    return true;
}

// A failed build leaves nothing behind: keeping a half-built graph would let a later Play run it
// and report "Playing" for an item that failed to load.
void CEngineDS::FailLoad(CClipInfo* clip, std::wstring reason) {
    if (reason.empty()) reason = TvxTr("CEngineDS", "Cannot play: the player could not start it");
    clip->MarkLoadFailed(std::move(reason));
    ReleaseGraph();
    SetStatus(event_names::kLoadFailed, 0);
    if (loadOutcome_) loadOutcome_(*clip, false);
}

void CEngineDS::FillClipInfo(CClipInfo* clip) {
    if (graph_->basicVideo) {
        long w = 0, h = 0;
        if (SUCCEEDED(graph_->basicVideo->GetVideoSize(&w, &h))) {
            clip->width = static_cast<std::int32_t>(w);
            clip->height = static_cast<std::int32_t>(h);
        }
        // A graph without a connected video renderer answers with a failure: no picture either.
        if (clip->width == 0 || clip->height == 0 || !source_->VideoPin())
            clip->noVideo = 1;
        else
            clip->noVideo = 0;
        const VideoShape shape = clip->noVideo ? VideoShape{} : source_->VideoPin()->Shape();
        clip->displayWidth = shape.display_width > 0 ? shape.display_width : clip->width;
        clip->displayHeight = shape.display_height > 0 ? shape.display_height : clip->height;
    }
    if (graph_->seeking) {
        LONGLONG duration = 0;
        if (SUCCEEDED(graph_->seeking->GetDuration(&duration))) clip->duration = duration / static_cast<double>(UNITS);
        DWORD caps = 0;
        const HRESULT hr = graph_->seeking->GetCapabilities(&caps);
        if (FAILED(hr)) {
            clip->canSeekAbsolute = clip->canSeekForward = clip->canSeekBackward = 0;
        } else if (hr == S_OK) {
            clip->canSeekAbsolute = clip->canSeekForward = clip->canSeekBackward = 1;
        } else if (hr == S_FALSE) {
            clip->canSeekAbsolute = (caps & AM_SEEKING_CanSeekAbsolute) ? 1 : 0;
            clip->canSeekForward = (caps & AM_SEEKING_CanSeekForwards) ? 1 : 0;
            clip->canSeekBackward = (caps & AM_SEEKING_CanSeekBackwards) ? 1 : 0;
        }
    }
    clip->chapters.clear();
    if (source_)
        for (const MediaChapter& c : source_->Probe()->Chapters()) clip->chapters.push_back({c.start, c.title});
    // No filter of ours offers the media-content interface: author, title and rights stay.
    clip->ReadFileAttributes();
}

void CEngineDS::Play() {
    if (opening_) {
        playWhenOpened_ = true;
        return;
    }
    if (!graph_ || !graph_->control) return;
    seekRunner_.WaitIdle();  // the state changes after the seek (its report still comes)
    if (status_ == event_names::kPlaying) return;
    if (FAILED(graph_->control->Run())) return;
    StartTimer(kPositionTimerId, kPositionPollMs, this);
    SetStatus(event_names::kPlaying, 0);
}

void CEngineDS::Pause() {
    if (opening_) {
        playWhenOpened_ = false;
        return;
    }
    if (!graph_ || !graph_->control) return;
    seekRunner_.WaitIdle();
    if (status_ == event_names::kPaused) return;
    if (FAILED(graph_->control->Pause())) return;
    SetStatus(event_names::kPaused, 0);
}

void CEngineDS::Run() {
    if (!graph_ || !graph_->control) return;
    seekRunner_.WaitIdle();
    if (SUCCEEDED(graph_->control->Run())) SetStatus(event_names::kPlaying, 0);
}

void CEngineDS::StopAndRewind() {
    if (!graph_ || !graph_->control) return;
    HRESULT hr = S_OK;
    try {
        hr = graph_->control->Stop();
    } catch (...) {
        LogCaughtException("CEngineDS::StopAndRewind", "the graph's Stop");
        hr = S_OK;  // a stop that throws counts as stopped
    }
    if (SUCCEEDED(hr)) SetDamnPosition(0);
}

void CEngineDS::Stop() {
    SettleSeek(true);
    loaded_ = false;
    if (opening_) {
        CancelOpen();
        SetStatus(event_names::kStopped, 0);
        return;
    }
    if (!graph_ || !graph_->control) return;
    if (status_ == event_names::kStopped || status_ == event_names::kCompleted) return;
    // A read of an address that waits for a stalled server would hold the stop up.
    if (source_) source_->Probe()->InterruptReads();
    StopTimer(kPositionTimerId);
    StopAndRewind();
    if (graph_->videoWindow) {
        graph_->videoWindow->put_Visible(OAFALSE);
        graph_->videoWindow->put_Owner(nullptr);
    }
    ReleaseEvents();
    ReleaseGraph();
    SetStatus(event_names::kStopped, 0);
}

void CEngineDS::Abort() {
    SettleSeek(true);
    loaded_ = false;
    StopTimer(kPositionTimerId);
    StopAndRewind();
    SetPosition(0.0);
    SetStatus(event_names::kAborted, PercentPlayed());
}

void CEngineDS::ReleaseEvents() {
    if (!graph_ || !graph_->events) return;
    graph_->events->SetNotifyWindow(nullptr, 0, 0);
    graph_->events.reset();
}

void CEngineDS::ReleaseGraph() {
    SettleSeek(true);
    if (graph_) {
        graph_->control.reset();
        graph_->seeking.reset();
        graph_->basicAudio.reset();
        graph_->basicVideo.reset();
        graph_->videoWindow.reset();
        graph_->builder.reset();
        // The event interface would keep a graph alive that nobody can stop any more, still
        // posting to the engine window: it goes as well, after its notifications are turned off.
        ReleaseEvents();
        source_ = nullptr;
        networkSource_ = false;
        graph_.reset();
        ShutdownSubtitles();
        // The graph's threads (decoders, demuxer, renderers) freed their pictures and packets in
        // glibc's arenas, which keep freed memory for reuse: after a storm of loads and seeks the
        // process would stay far above its start. Trimming gives the free pages back to the
        // system, once a storm is over.
        ScheduleMemoryTrim();
        return;
    }
    source_ = nullptr;
    ShutdownSubtitles();
}

void CEngineDS::ScheduleMemoryTrim() {
    if (!QCoreApplication::instance()) {
        GiveFreedMemoryBack();
        return;
    }
    if (!trimTimer_) {
        trimTimer_ = std::make_unique<QTimer>();
        trimTimer_->setSingleShot(true);
        trimTimer_->setInterval(kMemoryTrimDelayMs);
        QObject::connect(trimTimer_.get(), &QTimer::timeout, trimTimer_.get(), [] { GiveFreedMemoryBack(); });
    }
    trimTimer_->start();
}

void CEngineDS::GiveFreedMemoryBack() {
#ifdef __GLIBC__
    // On a thread of its own: the walk over the arenas must not hold up the user-interface
    // thread. One trim at a time; a release while one runs is covered by the next release.
    static std::atomic<bool> trimming{false};
    if (trimming.exchange(true)) return;
    std::thread([] {
        ::malloc_trim(0);
        trimming.store(false);
    }).detach();
#endif
}

void CEngineDS::SetPosition(double seconds) {
    if (!graph_ || !graph_->seeking) return;
    const int whole = static_cast<int>(seconds);
    SetDamnPosition(whole);
    Notify(event_names::kPositionChanged, whole, static_cast<EventArg>(static_cast<long long>(GetDuration())));
}

HRESULT CEngineDS::SetDamnPosition(int seconds) {
    return SetPositionTime(static_cast<REFERENCE_TIME>(seconds) * UNITS);
}

HRESULT CEngineDS::SetPositionTime(REFERENCE_TIME target) {
    // The last request wins: a seek that runs is waited for and its report dropped.
    SettleSeek(false);
    if (graph_ && graph_->seeking) {
        try {
            LONGLONG current = target;
            const HRESULT hr = graph_->seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                             AM_SEEKING_NoPositioning);
            if (SUCCEEDED(hr)) seekFloor_ = std::max<REFERENCE_TIME>(0, target);
            return hr;
        } catch (...) {
            LogCaughtException("CEngineDS::SetDamnPosition", "the graph's SetPositions");
        }
    }
    Print(LogSite("CEngineDS::SetDamnPosition", LogLevel::Info), "Could not seek to desired position: %lld",
          static_cast<long long>(target));
    return E_FAIL;
}

void CEngineDS::SeekTime(REFERENCE_TIME position) {
    if (!graph_ || !graph_->seeking) return;
    SetPositionTime(position);
    Notify(event_names::kPositionChanged, static_cast<EventArg>(position / UNITS),
           static_cast<EventArg>(GetDurationTime() / UNITS));
}

bool CEngineDS::BeginSeek(REFERENCE_TIME position) {
    if (!graph_ || !graph_->seeking || seekInFlight_ || !window_) return false;
    const unsigned serial = ++seekSerial_;
    if (!seekRunner_.Start(graph_->seeking, position, serial)) return false;
    seekInFlight_ = true;
    seekInFlightTarget_ = position;
    return true;
}

void CEngineDS::OnSeekDone() {
    const std::optional<CSeekRunner::Result> result = seekRunner_.TakeResult();
    if (!result || !seekInFlight_ || result->serial != seekSerial_) return;  // settled meanwhile
    seekInFlight_ = false;
    REFERENCE_TIME landed = result->target;
    REFERENCE_TIME fileEnd = -1;
    if (const auto shortfall = source_ ? source_->TakeSeekShortfall() : std::nullopt;
        shortfall && SUCCEEDED(result->hr)) {
        landed = shortfall->landed;
        fileEnd = shortfall->readable_end;
    }
    if (SUCCEEDED(result->hr)) seekFloor_ = std::max<REFERENCE_TIME>(0, landed);
    if (volumePending_) ApplyVolume(mute_ ? 0 : volume_);
    if (ratePending_) ApplyRate();
    Notify(event_names::kPositionChanged, static_cast<EventArg>(landed / UNITS),
           static_cast<EventArg>(GetDurationTime() / UNITS));
    if (seekDone_) seekDone_(landed, fileEnd);
}

void CEngineDS::SettleSeek(bool abandon) {
    if (!seekInFlight_ && !seekRunner_.Busy()) return;
    if (abandon && source_) source_->AbandonSeek();
    seekRunner_.WaitIdle();
    seekRunner_.TakeResult();
    ++seekSerial_;
    seekInFlight_ = false;
    if (volumePending_) ApplyVolume(mute_ ? 0 : volume_);
    if (ratePending_) ApplyRate();
}

REFERENCE_TIME CEngineDS::GetPositionTime() {
    if (seekInFlight_) return seekInFlightTarget_;
    if (!graph_ || !graph_->seeking) return 0;
    LONGLONG current = 0;
    if (FAILED(graph_->seeking->GetCurrentPosition(&current))) return 0;
    // Sample times count from the source's audio start, which a seek moves to its target.
    auto video = graph_->videoRenderer.lock();
    if (!video || !source_) return current;
    const CVideoRenderer::Stats stats = video->GetStats();
    if (!stats.last_presented || stats.ended) return current;
    // The first picture after a seek or load stands for its target (it may begin a little before
    // or after it, e.g. a video that starts 46 ms in); later ones are where playback is.
    const bool firstShown = stats.first_presented && stats.first_start == stats.last_start;
    REFERENCE_TIME shown = firstShown ? seekFloor_ : std::max(stats.last_start + source_->AudioStart(), seekFloor_);
    const REFERENCE_TIME duration = GetDurationTime();
    if (duration > 0) shown = std::min(shown, duration);
    return std::max<REFERENCE_TIME>(0, shown);
}

REFERENCE_TIME CEngineDS::GetDurationTime() {
    if (seekInFlight_) return durationKnown_;
    if (!graph_ || !graph_->seeking) return 0;
    LONGLONG duration = 0;
    if (FAILED(graph_->seeking->GetDuration(&duration))) return 0;
    durationKnown_ = duration;
    return duration;
}

double CEngineDS::GetPosition() { return static_cast<double>(GetPositionTime() / UNITS); }

double CEngineDS::GetDuration() { return GetDurationTime() / static_cast<double>(UNITS); }

int CEngineDS::PercentPlayed() {
    const long long d = static_cast<long long>(GetDuration());
    if (d == 0) return 0;
    return static_cast<int>(static_cast<long long>(GetPosition()) * 100 / d);
}

void CEngineDS::OnTimer(int timerId) {
    if (timerId != kPositionTimerId) return;
    Notify(event_names::kPositionChanged, static_cast<EventArg>(static_cast<long long>(GetPosition())),
           static_cast<EventArg>(static_cast<long long>(GetDuration())));
    // An address whose demux read has waited on the network for a while: the player waits for
    // data (the queues are read from on demand, so their fill alone says nothing).
    if (networkSource_ && source_ && status_ == event_names::kPlaying &&
        source_->Probe()->ReadWaitingMs() >= kBufferingAfterMs)
        Notify(CEngineDS::kBufferingEvent, source_->BufferPercent(), 0);
}

void CEngineDS::OnGraphNotify() {
    const unsigned generation = generation_;
    for (;;) {
        // A handler below may have stopped this graph or built the next one: this loop only
        // drains the graph it was posted for.
        if (!graph_ || !graph_->events || generation != generation_) return;
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(graph_->events->GetEvent(&code, &p1, &p2, 0))) return;
        switch (code) {
            case EC_COMPLETE: {
                const EventArg d = static_cast<EventArg>(static_cast<long long>(GetDuration()));
                Notify(event_names::kPositionChanged, d, d);
                Stop();
                SetStatus(event_names::kCompleted, 100);
                break;
            }
            case EC_USERABORT:
                Stop();
                SetStatus(event_names::kUserAbort, 0);
                SetStatus(event_names::kCompleted, 100);
                break;
            case EC_ERRORABORT:
                Print(LogSite("CEngineDS::OnGraphNotify", LogLevel::Error), "Graph aborted: %08x",
                      static_cast<unsigned>(p1));
                Stop();
                SetStatus(event_names::kErrorAbort, 0);
                SetStatus(event_names::kCompleted, 100);
                break;
            default: break;  // EC_PAUSED and everything else
        }
        if (graph_ && graph_->events && generation == generation_) graph_->events->FreeEventParams(code, p1, p2);
    }
}

void CEngineDS::OnWindowResized(int width, int height) {
    if (!graph_) return;
    // Straight to the renderer: the graph's lock may be held by a seek that runs.
    if (auto video = graph_->videoRenderer.lock())
        video->SetWindowPosition(0, 0, width, height);
    else if (graph_->videoWindow && !seekInFlight_)
        graph_->videoWindow->SetWindowPosition(0, 0, width, height);
}

int CEngineDS::VolumeToDecibels(int volume) {
    if (volume <= 0) return -10000;
    if (volume >= 100) return 0;
    return static_cast<int>(3000.0 * std::log10(volume / 100.0));  // truncates toward zero
}

void CEngineDS::ApplyVolume(int volume) {
    if (seekInFlight_) {
        volumePending_ = true;  // applied when the seek is over (the graph's lock is held)
        return;
    }
    volumePending_ = false;
    if (graph_ && graph_->basicAudio) graph_->basicAudio->put_Volume(VolumeToDecibels(volume));
}

void CEngineDS::ApplyRate() {
    if (seekInFlight_) {
        ratePending_ = true;  // applied when the seek is over (the graph's lock is held)
        return;
    }
    ratePending_ = false;
    if (graph_ && graph_->seeking) graph_->seeking->SetRate(rate_);
}

void CEngineDS::SetRate(double rate) {
    rate_ = ClampPlaybackRate(rate);
    ApplyRate();
}

void CEngineDS::SetVolume(int volume) {
    volume_ = volume;
    if (!mute_) ApplyVolume(volume);
    Notify(event_names::kVolumeChanged, volume, 0);
}

void CEngineDS::SetMute(int flag) {
    mute_ = flag;
    ApplyVolume(flag ? 0 : volume_);
    Notify(event_names::kMuteChanged, flag, 0);
}

void CEngineDS::SeekBackward() {
    const int pos = static_cast<int>(GetPosition());
    SetPosition(pos - 10 < 0 ? 0 : pos - 10);
}

void CEngineDS::SeekForward() {
    const int pos = static_cast<int>(GetPosition());
    const int duration = static_cast<int>(GetDuration());
    SetPosition(pos + 10 > duration ? duration : pos + 10);
}

void CEngineDS::VolumeDown() { SetVolume(volume_ - 5 < 0 ? 0 : volume_ - 5); }
void CEngineDS::VolumeUp() { SetVolume(volume_ + 5 > 100 ? 100 : volume_ + 5); }

bool CEngineDS::AudioStreams(std::vector<int>& list, int& current) {
    if (!source_) return false;
    current = source_->Probe()->AudioStreams(list);
    return true;
}

bool CEngineDS::SubtitleStreams(std::vector<int>& list, int& current) {
    if (!source_) return false;
    current = source_->Probe()->SubtitleStreams(list);
    return true;
}

bool CEngineDS::OpenAudioStream(int index) {
    if (!source_ || index < 0) return false;
    return source_->Probe()->OpenStream(CPlaybackInfo::kAudio, index);
}

bool CEngineDS::OpenSubtitleStream(int index) {
    if (!source_ || index < 0) return false;
    return source_->Probe()->OpenStream(CPlaybackInfo::kSubtitle, index);
}

bool CEngineDS::CloseSubtitleStream() {
    if (!source_) return false;
    source_->Probe()->DisableStream(CPlaybackInfo::kSubtitle);
    ResetSubtitles(kSubtitleBitmap);
    ResetSubtitles(kSubtitleAss);
    return true;
}

void CEngineDS::SetAudioDevice(const std::string& name) {
    CAudioRenderer::SetOutputDevice(name);
    if (!graph_) return;
    if (auto audio = graph_->audioRenderer.lock()) audio->ReopenOutput();
}

std::string CEngineDS::PlayingAudioDevice() {
    if (!graph_) return std::string();
    auto audio = graph_->audioRenderer.lock();
    return audio ? audio->OpenedDevice() : std::string();
}

CPlaybackInfo* CEngineDS::GetPlaybackInfo() { return source_ ? source_->Probe() : nullptr; }

bool CEngineDS::LoadSubtitleFile(const std::wstring& path, bool remember) {
    if (!source_) return false;
    if (!FileExists(path)) return false;
    SubmitSubtitle(kSubtitleExternalFile, 0, path.c_str());
    if (remember) RememberSubtitleFile(path);
    return true;
}

void CEngineDS::HideSubtitleFile() {
    if (!source_) return;
    ResetSubtitles(kSubtitleExternalFile);
}

IMediaEventSink* CEngineDS::GetGraphEventSink() {
    if (!graph_) return nullptr;
    return graph_->manager.lock().get();  // the interfaces held in graph_ keep it alive
}

std::shared_ptr<CVideoRenderer> CEngineDS::GetVideoRenderer() {
    return graph_ ? graph_->videoRenderer.lock() : nullptr;
}

void CEngineDS::SetAudioDelay(REFERENCE_TIME delay) {
    audioDelay_ = delay;
    if (auto video = GetVideoRenderer()) video->SetAudioDelay(delay);
}

CEngineDS::RendererStats CEngineDS::GetRendererStats() {
    RendererStats stats;
    if (!graph_) return stats;
    if (auto video = graph_->videoRenderer.lock()) {
        const CVideoRenderer::Stats s = video->GetStats();
        stats.framesPresented = s.presented;
        stats.framesDropped = s.dropped;
        stats.latenessMsMean = s.mean_lateness / 10000.0;
        stats.latenessMsMax = s.max_lateness / 10000.0;
        // Sample times count from the source's audio start, which a seek moves to its target.
        if (s.first_presented && source_) {
            stats.hasFirstPicture = true;
            stats.firstPictureTime100ns = s.first_start + source_->AudioStart();
            stats.firstPictureSystem100ns = s.first_system;
        }
    }
    if (source_ && source_->AudioPin()) {
        const REFERENCE_TIME first = source_->AudioPin()->FirstSoundTime();
        if (first != kNoSeekTarget) {
            stats.hasFirstSound = true;
            stats.firstSoundTime100ns = first;
        }
    }
    if (auto audio = graph_->audioRenderer.lock()) {
        REFERENCE_TIME now = 0;
        if (SUCCEEDED(audio->GetTime(&now))) {
            stats.hasAudio = true;
            stats.audioClock100ns = now;
        }
        stats.audioOutputChannels = audio->OpenedChannels();
    }
    if (graph_->basicAudio && !seekInFlight_) {
        long v = 0;
        if (SUCCEEDED(graph_->basicAudio->get_Volume(&v))) {
            stats.hasBasicAudio = true;
            stats.appliedVolume = static_cast<int>(v);
        }
    }
    return stats;
}
