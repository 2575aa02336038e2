#include "platform/graph/video_renderer.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/logger.h"
#include "platform/graph/reference_clock.h"
#include "platform/graph/renderer_pin.h"
#include "platform/graph/video_color.h"

namespace {

// The converter's view of a picture's bytes: BGR24 rows (bottom-up when so connected), or our
// decoders' YV12 layout: Y (w x h), V then U, each (w/2) x (h/2) at w*h and w*h + w*h/4. Odd
// sizes lose their last column/row so every read stays in the buffer. False when the bytes are
// too few for the size.
bool DescribeBytes(const BYTE* data, long long length, int width, int height, bool rgb, bool bottomUp,
                   const VideoColor& color, CPictureConverter::Picture& picture) {
    picture = CPictureConverter::Picture();
    picture.width = width;
    picture.height = height;
    picture.color = color;
    if (rgb) {
        const int row = DibRowBytes(width, 24);
        if (length < static_cast<long long>(row) * height) return false;
        picture.bgr24 = true;
        picture.planes[0] = bottomUp ? data + static_cast<std::ptrdiff_t>(row) * (height - 1) : data;
        picture.strides[0] = bottomUp ? -row : row;
        return true;
    }
    const long long luma = static_cast<long long>(width) * height;
    if (length < luma + 2 * (luma / 4)) return false;
    picture.width = width & ~1;
    picture.height = height & ~1;
    picture.planes[0] = data;
    picture.planes[1] = data + luma + luma / 4;  // U
    picture.planes[2] = data + luma;             // V
    picture.strides[0] = width;
    picture.strides[1] = picture.strides[2] = width / 2;
    return true;
}

// Pictures the decoder may work ahead of the presentation. Each holds one of the pin's buffers
// (a 1080p YV12 picture is 3 MB, a 4K one 12 MB), so the queue starts short: kMinQueued pictures
// (100 ms at 30 fps) where the decoder keeps up. Each time it ran dry while playing, after
// kSettledPictures shown since the last start, flush or step, the limit grows by kQueueStep, up to
// kMaxQueued (about a third of a second at 30 fps), so a decoder that keeps up on average rides
// out the moments a busy machine does not run it. The allocator grants kMaxQueued buffers and one
// more for the picture kept on screen, but a buffer never taken out is never written and costs no
// memory (zeroed pages from the system, the most recently freed one reused first).
constexpr std::size_t kMinQueued = 3;
constexpr std::size_t kMaxQueued = 10;
constexpr std::size_t kQueueStep = 2;
constexpr long long kSettledPictures = 15;
constexpr REFERENCE_TIME kDefaultFrameDuration = 333333;
constexpr REFERENCE_TIME kMaxWaitSlice = 100000;       // 10 ms: re-read the clock this often
constexpr REFERENCE_TIME kShowAtLeastEvery = 2500000;  // 250 ms of wall time
constexpr REFERENCE_TIME kPosterWindow = 2500000;      // 250 ms of stream time
constexpr int kMaxDimension = 16384;
}  // namespace

// The picture handed from the presentation thread to the widget.
struct VideoFrameSlot {
    std::mutex mutex;
    QImage image;
    QWidget* widget = nullptr;  // alive widget, or null
    QSize target;               // the widget's size (UI thread writes it)
};

namespace {

class CVideoWidget final : public QWidget {
public:
    CVideoWidget(QWidget* parent, std::shared_ptr<VideoFrameSlot> slot) : QWidget(parent), slot_(std::move(slot)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->widget = this;
        slot_->target = size();
    }
    ~CVideoWidget() override {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->widget = nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Painted under the slot's lock: the picture is never shared with the presentation thread
        // outside it (QImage's reference count is not a hand-over the thread checker can see, and
        // the presentation thread frees the picture it replaces). It waits at most one paint.
        std::lock_guard<std::mutex> lock(slot_->mutex);
        const QImage& image = slot_->image;
        if (image.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        if (image.size() == size()) {
            painter.drawImage(0, 0, image);
        } else {
            // The window changed size since this picture was made; the next one fits.
            painter.fillRect(rect(), Qt::black);
            painter.drawImage(rect(), image);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->target = event->size();
    }

private:
    std::shared_ptr<VideoFrameSlot> slot_;
};

}  // namespace

// ---- Input pin ---------------------------------------------------------------------------------

class CVideoRendererInputPin final : public CRendererInputPin<CVideoRenderer> {
public:
    CVideoRendererInputPin(CVideoRenderer* renderer, std::recursive_mutex* lock)
        : CRendererInputPin(L"CVideoRendererInputPin", renderer, lock, L"VMR Input0") {}

    HRESULT BreakConnect() override {
        renderer_->BreakConnect();
        return CBaseInputPin::BreakConnect();
    }

protected:
    // Room to decode ahead while a picture waits for its time (see kMaxQueued), and the picture
    // kept on screen.
    LONG MinimumBuffers() const override { return static_cast<LONG>(kMaxQueued) + 1; }
};

// ---- CVideoRenderer ----------------------------------------------------------------------------

CVideoRenderer::CVideoRenderer()
    : CBaseFilter(L"Video Renderer", &m_InterfaceLock, CLSID_VideoMixingRenderer),
      pin_(std::make_unique<CVideoRendererInputPin>(this, &m_InterfaceLock)),
      slot_(std::make_shared<VideoFrameSlot>()) {
    queue_limit_ = kMinQueued;
    thread_ = std::thread(&CVideoRenderer::PresentationLoop, this);
}

CVideoRenderer::~CVideoRenderer() {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        cond_.notify_all();
    }
    thread_.join();
    if (widget_) {
        if (QThread::currentThread() == widget_->thread())
            delete widget_.data();
        else
            widget_->deleteLater();
    }
}

CBasePin* CVideoRenderer::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (*mt->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mt->Subtype() != MEDIASUBTYPE_YV12 && *mt->Subtype() != MEDIASUBTYPE_RGB24) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* bih = mt->VideoBitmapHeader();
    if (!bih) return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG h = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    if (bih->biWidth < 2 || bih->biWidth > kMaxDimension || h < 2 || h > kMaxDimension) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* mt) {
    const BITMAPINFOHEADER* bih = mt->VideoBitmapHeader();
    if (!bih) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> lock(mutex_);
    rgb_ = *mt->Subtype() == MEDIASUBTYPE_RGB24;
    width_ = bih->biWidth;
    height_ = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    bottom_up_ = rgb_ && bih->biHeight > 0;
    REFERENCE_TIME avg = 0;
    if (*mt->FormatType() == FORMAT_VideoInfo) avg = mt->FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame;
    if (*mt->FormatType() == FORMAT_VideoInfo2) avg = mt->FormatAs<VIDEOINFOHEADER2>()->AvgTimePerFrame;
    frame_duration_ = avg > 0 ? avg : kDefaultFrameDuration;
    return S_OK;
}

void CVideoRenderer::BreakConnect() {
    CMediaSamplePtr held;  // released after the locks
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = height_ = 0;
    std::lock_guard<std::mutex> lastLock(last_picture_mutex_);
    held = DetachLastSampleLocked();
}

HRESULT CVideoRenderer::Stop() {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    std::deque<CMediaSamplePtr> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_state_ = State_Stopped;
        drop.swap(queue_);
        eos_received_ = eos_rendered_ = complete_sent_ = false;
        shown_since_start_ = false;
        presented_since_step_ = 0;
        stats_.first_presented = false;
        stats_.last_presented = false;
        ++flush_generation_;
        cond_.notify_all();
    }
    drop.clear();
    {
        // Stopped, the picture stays for a screenshot as a copy of its own: the pin's buffers
        // are all given back, so the allocator can free them.
        CMediaSamplePtr held;
        std::lock_guard<std::mutex> lastLock(last_picture_mutex_);
        held = DetachLastSampleLocked();
    }
    return CBaseFilter::Stop();
}

HRESULT CVideoRenderer::Pause() {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stream_state_ == State_Stopped) {
        eos_received_ = eos_rendered_ = complete_sent_ = false;
        shown_since_start_ = false;
        presented_since_step_ = 0;
    }
    stream_state_ = State_Paused;
    paused_ready_sent_ = false;
    if (!queue_.empty() || eos_received_) NotifyPausedReadyLocked();
    cond_.notify_all();
    return S_OK;
}

HRESULT CVideoRenderer::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    stream_state_ = State_Running;
    cond_.notify_all();
    return S_OK;
}

void CVideoRenderer::NotifyPausedReadyLocked() {
    if (paused_ready_sent_) return;
    paused_ready_sent_ = true;
    NotifyEvent(EC_TVX_RENDERER_PAUSED, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT CVideoRenderer::Receive(IMediaSample* sample) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (eos_received_) return VFW_E_SAMPLE_REJECTED_EOS;
    cond_.wait(lock,
               [&] { return quit_ || flushing_ || stream_state_ == State_Stopped || queue_.size() < queue_limit_; });
    if (stream_state_ == State_Stopped) return VFW_E_WRONG_STATE;
    if (quit_ || flushing_) return S_FALSE;
    queue_.push_back(CMediaSamplePtr::Share(sample));
    ++stats_.received;
    if (stream_state_ == State_Paused) NotifyPausedReadyLocked();
    cond_.notify_all();
    return S_OK;
}

HRESULT CVideoRenderer::EndOfStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (flushing_) return S_FALSE;
    eos_received_ = true;
    if (stream_state_ == State_Paused) NotifyPausedReadyLocked();
    cond_.notify_all();
    return S_OK;
}

HRESULT CVideoRenderer::BeginFlush() {
    std::deque<CMediaSamplePtr> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flushing_ = true;
        drop.swap(queue_);
        eos_received_ = eos_rendered_ = complete_sent_ = false;
        shown_since_start_ = false;
        presented_since_step_ = 0;
        stats_.first_presented = false;
        stats_.last_presented = false;
        ++flush_generation_;
        cond_.notify_all();
    }
    {
        // Every sample goes back to the allocator at a flush; the picture stays on screen, so
        // its bytes stay for a screenshot as a copy of their own.
        CMediaSamplePtr held;
        std::lock_guard<std::mutex> lastLock(last_picture_mutex_);
        held = DetachLastSampleLocked();
    }
    return S_OK;
}

HRESULT CVideoRenderer::EndFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = false;
    cond_.notify_all();
    return S_OK;
}

void CVideoRenderer::PresentationLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (stream_state_ == State_Stopped || flushing_) {
            cond_.wait(lock);
            continue;
        }
        if (stream_state_ == State_Paused) {
            if (shown_since_start_ || queue_.empty()) {
                cond_.wait(lock);
                continue;
            }
            // Nothing shown since the start or the last flush: show the first picture now.
        } else if (queue_.empty()) {
            if (!eos_received_) NoteUnderrunLocked();
            if (eos_received_) eos_rendered_ = true;
            if (eos_rendered_ && !complete_sent_) {
                complete_sent_ = true;
                NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
            }
            cond_.wait(lock);
            continue;
        }

        IMediaSample* head = queue_.front().get();
        REFERENCE_TIME start = 0, stop = 0;
        const HRESULT timeResult = head->GetTime(&start, &stop);
        const bool hasTime = SUCCEEDED(timeResult);
        // When the picture is due on the stream clock: the audio delay moves it against the sound
        // (a positive delay shows it earlier, so the sound comes later). Its own time stays the
        // position reported (stats_.last_start).
        const REFERENCE_TIME due = PictureDueTime(start, audio_delay_.load());
        REFERENCE_TIME now = 0;
        const bool hasClock = SUCCEEDED(StreamTime(now));
        bool timed = false;
        REFERENCE_TIME lateness = 0;
        // The first picture since a start from stopped or a flush (a seek) is shown as soon as it
        // is there when it is due within kPosterWindow, as a pause would show it: the audio clock
        // stands still until the device has played the first sound, which comes long after the
        // first picture is decoded (the audio pin delivers its first second in one block), and
        // until then the window would stay black.
        const bool poster = !shown_since_start_ && hasTime && hasClock && now < due && due - now <= kPosterWindow;
        if (stream_state_ == State_Running && hasTime && hasClock && !poster) {
            if (now < due) {
                // The clock runs at the playback rate: stream time to go passes that much faster.
                REFERENCE_TIME wait = std::min(due - now, kMaxWaitSlice);
                if (IReferenceClock* clock = m_pClock.load()) {
                    const double rate = clock->ClockRate();
                    if (rate > 0 && rate != 1.0) wait = static_cast<REFERENCE_TIME>(static_cast<double>(wait) / rate);
                }
                cond_.wait_for(lock, std::chrono::microseconds(wait / 10));
                continue;
            }
            const REFERENCE_TIME duration = (timeResult == S_OK && stop > start) ? stop - start : frame_duration_;
            lateness = now - due;
            const bool starving = CSystemClock::Now() - last_present_system_ > kShowAtLeastEvery;
            if (lateness > duration && !starving) {
                queue_.pop_front();
                ++stats_.dropped;
                cond_.notify_all();
                continue;
            }
            timed = true;
        }

        CMediaSamplePtr sample = std::move(queue_.front());
        queue_.pop_front();
        cond_.notify_all();
        const unsigned generation = flush_generation_;
        lock.unlock();
        const bool shown = Present(sample.get(), generation);
        sample.reset();
        lock.lock();
        if (generation != flush_generation_) continue;  // flushed meanwhile: not shown
        shown_since_start_ = true;
        if (!shown) {
            ++stats_.dropped;
            continue;
        }
        ++stats_.presented;
        ++presented_since_step_;
        last_present_system_ = CSystemClock::Now();
        if (!stats_.first_presented && hasTime) {
            stats_.first_presented = true;
            stats_.first_start = start;
            stats_.first_system = last_present_system_;
        }
        if (hasTime) {
            stats_.last_presented = true;
            stats_.last_start = start;
        }
        // Lateness counts from the due time to the moment the converted picture was handed to
        // the user-interface thread, conversion included.
        REFERENCE_TIME handedOver = 0;
        if (timed && stream_state_ == State_Running && SUCCEEDED(StreamTime(handedOver)))
            lateness = std::max(lateness, handedOver - due);
        if (timed) {
            ++lateness_count_;
            lateness_sum_ += static_cast<long double>(lateness);
            stats_.max_lateness = std::max(stats_.max_lateness, lateness);
            stats_.mean_lateness = static_cast<REFERENCE_TIME>(lateness_sum_ / lateness_count_);
        }
    }
}

void CVideoRenderer::NoteUnderrunLocked() {
    if (queue_limit_ >= kMaxQueued || presented_since_step_ < kSettledPictures) return;
    queue_limit_ = std::min(kMaxQueued, queue_limit_ + kQueueStep);
    presented_since_step_ = 0;
    cond_.notify_all();
}

std::size_t CVideoRenderer::QueueLimit() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_limit_;
}

bool CVideoRenderer::Present(IMediaSample* sample, unsigned flushGeneration) {
    int width = 0, height = 0;
    bool rgb = false, bottomUp = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        width = width_;
        height = height_;
        rgb = rgb_;
        bottomUp = bottom_up_;
    }
    if (width <= 0 || height <= 0) return false;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return false;
    const long long length = sample->GetActualDataLength();

    CPictureConverter::Picture picture;
    // The colour the source attached to the picture; a source that says nothing means BT.601.
    VideoColor color;
    if (const std::optional<VideoColor> attached = VideoColorOf(sample)) color = *attached;
    if (!DescribeBytes(data, length, width, height, rgb, bottomUp, color, picture)) return false;

    QSize target;
    {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        target = slot_->widget ? slot_->target : QSize(width, height);
    }
    // The picture is converted into the spare image, which then changes places with the one in
    // the slot: two images serve the whole stream instead of a new one (1.4 MB at 787x443, 8 MB
    // at 1080p, each page faulted in) for every picture.
    const bool convert = target.width() > 0 && target.height() > 0;
    if (convert && !converter_.Convert(picture, target, spare_)) return false;

    // Released after the locks below: the sample the shown one replaces.
    CMediaSamplePtr replaced = CMediaSamplePtr::Share(sample);
    std::lock_guard<std::mutex> lock(mutex_);
    if (flushGeneration != flush_generation_) return false;
    {
        // The picture at its own size, for a screenshot: the sample itself, no copy. Set under
        // mutex_ after the generation check, so a Stop (which detaches it) is never overtaken.
        std::lock_guard<std::mutex> lastLock(last_picture_mutex_);
        std::swap(last_sample_, replaced);
        last_picture_.data = std::vector<std::uint8_t>();
        last_picture_.width = width;
        last_picture_.height = height;
        last_picture_.bgr24 = rgb;
        last_picture_.bottomUp = bottomUp;
        last_picture_.color = color;
    }
    std::lock_guard<std::mutex> slotLock(slot_->mutex);
    if (convert) std::swap(slot_->image, spare_);
    if (QWidget* widget = slot_->widget)
        QMetaObject::invokeMethod(
            widget, [widget] { widget->update(); }, Qt::QueuedConnection);
    return true;
}

// ---- IVideoWindow / IBasicVideo ------------------------------------------------------------------

HRESULT CVideoRenderer::put_Visible(long visible) {
    visible_ = visible ? OATRUE : OAFALSE;
    if (widget_) widget_->setVisible(visible_ == OATRUE && owner_ != nullptr);
    return S_OK;
}

HRESULT CVideoRenderer::get_Visible(long* visible) {
    if (!visible) return E_POINTER;
    *visible = visible_;
    return S_OK;
}

HRESULT CVideoRenderer::put_WindowStyle(long style) {
    style_ = style;
    return S_OK;
}

HRESULT CVideoRenderer::get_WindowStyle(long* style) {
    if (!style) return E_POINTER;
    *style = style_;
    return S_OK;
}

HRESULT CVideoRenderer::put_Owner(QWidget* owner) {
    owner_ = owner;
    if (!owner) {
        if (widget_) widget_->hide();
        return S_OK;
    }
    if (!widget_) {
        auto* w = new CVideoWidget(owner, slot_);
        w->setObjectName(QStringLiteral("TavixVideoWindow"));
        widget_ = w;
    } else if (widget_->parentWidget() != owner) {
        widget_->setParent(owner);
    }
    widget_->setGeometry(window_left_, window_top_, window_width_, window_height_);
    widget_->setVisible(visible_ == OATRUE);
    return S_OK;
}

HRESULT CVideoRenderer::get_Owner(QWidget** owner) {
    if (!owner) return E_POINTER;
    *owner = owner_;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    window_left_ = left;
    window_top_ = top;
    window_width_ = width;
    window_height_ = height;
    if (widget_) widget_->setGeometry(left, top, width, height);
    return S_OK;
}

HRESULT CVideoRenderer::GetWindowPosition(long* left, long* top, long* width, long* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = window_left_;
    *top = window_top_;
    *width = window_width_;
    *height = window_height_;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowForeground(long focus) {
    if (widget_) {
        widget_->raise();
        if (focus == OATRUE) widget_->setFocus();
    }
    return S_OK;
}

HRESULT CVideoRenderer::GetVideoSize(long* width, long* height) {
    if (!width || !height) return E_POINTER;
    if (!pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    std::lock_guard<std::mutex> lock(mutex_);
    *width = width_;
    *height = height_;
    return S_OK;
}

CVideoRenderer::Stats CVideoRenderer::GetStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    Stats stats = stats_;
    stats.ended = eos_rendered_;
    return stats;
}

void CVideoRenderer::ResetStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_ = Stats();
    lateness_count_ = 0;
    lateness_sum_ = 0;
}

QImage CVideoRenderer::LastFrame() {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    return slot_->image.copy();
}

QWidget* CVideoRenderer::VideoWidget() { return widget_.data(); }

namespace {
// The bytes of a sample as the renderer read them when it presented it.
bool SampleBytes(IMediaSample* sample, const BYTE*& data, long long& length) {
    BYTE* pointer = nullptr;
    if (!sample || FAILED(sample->GetPointer(&pointer)) || !pointer) return false;
    data = pointer;
    length = sample->GetActualDataLength();
    return length > 0;
}
}  // namespace

CMediaSamplePtr CVideoRenderer::DetachLastSampleLocked() {
    CMediaSamplePtr held = std::move(last_sample_);
    const BYTE* data = nullptr;
    long long length = 0;
    if (SampleBytes(held.get(), data, length)) last_picture_.data.assign(data, data + length);
    return held;
}

bool CVideoRenderer::CopyLastPicture(NativePicture& out) {
    std::lock_guard<std::mutex> lock(last_picture_mutex_);
    if (last_picture_.width <= 0 || last_picture_.height <= 0) return false;
    const BYTE* data = nullptr;
    long long length = 0;
    if (last_sample_) {
        if (!SampleBytes(last_sample_.get(), data, length)) return false;
    } else {
        if (last_picture_.data.empty()) return false;
        data = last_picture_.data.data();
        length = static_cast<long long>(last_picture_.data.size());
    }
    out.data.assign(data, data + length);
    out.width = last_picture_.width;
    out.height = last_picture_.height;
    out.bgr24 = last_picture_.bgr24;
    out.bottomUp = last_picture_.bottomUp;
    out.color = last_picture_.color;
    return true;
}

bool CVideoRenderer::DescribePicture(const NativePicture& p, CPictureConverter::Picture& out) {
    return DescribeBytes(p.data.data(), static_cast<long long>(p.data.size()), p.width, p.height, p.bgr24, p.bottomUp,
                         p.color, out);
}
