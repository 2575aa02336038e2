/*
 * Plays PCM audio through SDL and derives the graph's reference time from what the output has
 * consumed. Receive queues sample bytes and blocks when about two seconds are waiting; Pull,
 * called by SDL's audio thread or by a timed null output, takes them out, through the tempo chain
 * when the rate is not 1, applies the volume and tells CAudioClock how much media time it handed
 * over. mutex_ guards the queue and stream state, clock_mutex_ the clock; they are taken one after
 * the other, not nested. Outputs are closed with mutex_ released, since Pull needs it.
 */
#include "platform/graph/audio_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "app/logger.h"
#include "platform/graph/reference_clock.h"
#include "platform/graph/renderer_pin.h"

namespace {
// Volumes are hundredths of a decibel, from this floor (-100 dB, treated as silence) up to 0,
// which is full level.
constexpr long kMinVolume = -10000;
constexpr int kNullOutputPeriodMs = 10;
}  // namespace

// ---- Input pin ---------------------------------------------------------------------------------

class CAudioRendererInputPin final : public CRendererInputPin<CAudioRenderer> {
public:
    CAudioRendererInputPin(CAudioRenderer* renderer, std::recursive_mutex* lock)
        : CRendererInputPin(L"CAudioRendererInputPin", renderer, lock, L"Audio Input pin (rendered)") {}
};

// ---- The program's hold on SDL's audio -----------------------------------------------------------

namespace {

// The thread that initialises SDL's audio for the program, and whether it succeeded (written by
// that thread, read after it has been joined). The mutex guards the thread object only.
struct AudioOutputHold {
    std::mutex mutex;
    std::thread preparing;
    bool held = false;
};

AudioOutputHold& Hold() {
    static AudioOutputHold hold;
    return hold;
}

// Joins the preparing thread if it still runs: no other SDL call may overlap its initialisation.
void WaitForAudioOutput() {
    std::thread preparing;
    {
        std::lock_guard<std::mutex> lock(Hold().mutex);
        // The thread object is moved out under the lock and joined after it is released, so the
        // mutex is not held for the length of SDL's initialisation.
        preparing.swap(Hold().preparing);
    }
    if (preparing.joinable()) preparing.join();
}

std::mutex g_device_mutex;
std::string g_device;  // g_device_mutex

}  // namespace

// Only stores the name, for the whole program; an output that is already open keeps its device
// until OpenOutput runs again, for instance through ReopenOutput. An empty name means the default
// device.
void CAudioRenderer::SetOutputDevice(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_device_mutex);
    g_device = name;
}

std::string CAudioRenderer::OutputDevice() {
    std::lock_guard<std::mutex> lock(g_device_mutex);
    return g_device;
}

std::vector<std::string> CAudioRenderer::OutputDevices() {
    WaitForAudioOutput();
    std::vector<std::string> names;
    // SDL counts the initialisations of a subsystem, so this one only borrows it: the matching
    // quit below leaves audio running for a renderer or for the program's own hold. When audio
    // cannot be initialised the list is empty.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0); name && name[0]) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

CAudioRenderer::OutputLimits CAudioRenderer::ChosenDeviceLimits() {
    static std::mutex mutex;
    static std::map<std::string, OutputLimits> known;  // by device name ("" = the default)
    std::string name = OutputDevice();
    WaitForAudioOutput();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return OutputLimits();
    int index = -1;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count && !name.empty(); ++i)
        if (const char* listed = SDL_GetAudioDeviceName(i, 0); listed && name == listed) index = i;
    if (index < 0) name.clear();  // gone: the default plays
    std::lock_guard<std::mutex> lock(mutex);
    // Answers are kept by device name for the life of the process, so a device is queried, and
    // perhaps opened, only the first time. A chosen name that SDL no longer lists was cleared
    // above and shares the entry of the default device.
    if (auto it = known.find(name); it != known.end()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return it->second;
    }
    SDL_AudioSpec spec{};
    char* default_name = nullptr;
    const bool reported = (index >= 0 ? SDL_GetAudioDeviceSpec(index, 0, &spec)
                                      : SDL_GetDefaultAudioInfo(&default_name, &spec, 0)) == 0 &&
                          spec.channels > 0;
    SDL_free(default_name);
    if (!reported) {
        // The driver says nothing of its devices: ask the device itself what it would take.
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 8;
        want.samples = 1024;
        const SDL_AudioDeviceID dev =
            SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have,
                                SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE);
        if (dev != 0) {
            spec = have;
            SDL_CloseAudioDevice(dev);
        }
    }
    OutputLimits limits;
    if (spec.channels > 0) {
        // Eight is also the most CheckMediaType accepts. A device reporting 16 channels of 32-bit
        // integers gives 8 channels and float_samples true, because more than 16 bits per sample
        // counts as enough to justify float input. If neither query gave a channel count, the
        // defaults of OutputLimits stand.
        limits.channels = std::min<int>(spec.channels, 8);
        limits.float_samples = SDL_AUDIO_ISFLOAT(spec.format) || SDL_AUDIO_BITSIZE(spec.format) > 16;
    }
    known[name] = limits;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Print(LogSite("CAudioRenderer::ChosenDeviceLimits", LogLevel::Info), "Audio device \"%s\": %d channels%s",
          name.empty() ? "default" : name.c_str(), limits.channels, limits.float_samples ? ", float" : "");
    return limits;
}

// Starts SDL's audio on a thread of its own so the caller does not wait for it. A success keeps
// one count on the subsystem until ReleaseAudioOutput, so renderers that come and go do not shut
// it down and start it again. After a failed attempt has been joined, a later call tries once
// more.
void CAudioRenderer::PrepareAudioOutput() {
    std::lock_guard<std::mutex> lock(Hold().mutex);
    if (Hold().preparing.joinable() || Hold().held) return;
    Hold().preparing = std::thread([] {
        Hold().held = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        // SDL keeps per-thread data (its error text) for every thread that calls it and frees it
        // only for threads it made itself.
        SDL_TLSCleanup();
    });
}

void CAudioRenderer::ReleaseAudioOutput() {
    WaitForAudioOutput();
    // Quits only for an initialisation that succeeded, which keeps SDL's count balanced; clearing
    // held makes a second call harmless to that count.
    if (Hold().held) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Hold().held = false;
}

// ---- CAudioRenderer ----------------------------------------------------------------------------

CAudioRenderer::CAudioRenderer()
    : CBaseFilter(L"Audio Renderer", &m_InterfaceLock, CLSID_DSoundRender),
      pin_(std::make_unique<CAudioRendererInputPin>(this, &m_InterfaceLock)) {
    WaitForAudioOutput();
    sdl_initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!sdl_initialised_)
        Print(LogSite("CAudioRenderer::CAudioRenderer", LogLevel::Info),
              "SDL audio is not available (%s); audio will be consumed silently.", SDL_GetError());
}

CAudioRenderer::~CAudioRenderer() {
    // The order matters: the output calls Pull on this object, so it has to be closed before the
    // members go, and the device before this renderer gives up its count on SDL's audio.
    Stop();
    CloseOutput();
    if (sdl_initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

CBasePin* CAudioRenderer::GetPin(int n) { return n == 0 ? pin_.get() : nullptr; }

bool CAudioRenderer::IsConnected() { return pin_->IsConnected(); }

double CAudioRenderer::GainForVolume(long volume) {
    if (volume <= kMinVolume) return 0.0;
    if (volume >= 0) return 1.0;
    // Converts hundredths of a decibel to an amplitude factor: -2000 is -20 dB and gives 0.1, -600
    // gives about 0.501. The floor would give 0.00001 by this formula, so it is handled above as
    // exact silence.
    return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

HRESULT CAudioRenderer::put_Volume(long volume) {
    if (volume < kMinVolume || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    return S_OK;
}

HRESULT CAudioRenderer::get_Volume(long* volume) {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (*mt->Type() != MEDIATYPE_Audio || *mt->Subtype() != MEDIASUBTYPE_PCM ||
        *mt->FormatType() != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wfx = mt->FormatAs<WAVEFORMATEX>();
    if (!wfx) return VFW_E_TYPE_NOT_ACCEPTED;
    const bool pcm16 = wfx->wFormatTag == WAVE_FORMAT_PCM && wfx->wBitsPerSample == 16;
    const bool float32 = wfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wfx->wBitsPerSample == 32;
    if (!pcm16 && !float32) return VFW_E_TYPE_NOT_ACCEPTED;
    if (wfx->nChannels < 1 || wfx->nChannels > 8) return VFW_E_TYPE_NOT_ACCEPTED;
    if (wfx->nSamplesPerSec < 1000 || wfx->nSamplesPerSec > 384000) return VFW_E_TYPE_NOT_ACCEPTED;
    // A frame must be packed without padding, for example 6 channels of 16 bits in 12 bytes. The
    // copying and timing code turns bytes into frames with nBlockAlign alone, so a wrong value
    // would shift channels and falsify the clock.
    if (wfx->nBlockAlign != wfx->nChannels * wfx->wBitsPerSample / 8) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAudioRenderer::SetMediaType(const CMediaType* mt) {
    const auto* wfx = mt->FormatAs<WAVEFORMATEX>();
    if (!wfx) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = *wfx;
    // Computed here because CheckMediaType does not check the field and Receive sizes its queue
    // limit from it: 48000 Hz stereo with 16 bits gives 4 * 48000 = 192000 bytes per second.
    format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
    return S_OK;
}

long long CAudioRenderer::QueuedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_bytes_;
}

// ---- State -------------------------------------------------------------------------------------

HRESULT CAudioRenderer::Stop() {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    std::deque<std::vector<std::uint8_t>> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_state_ = State_Stopped;
        output_running_ = false;
        // The buffers are swapped into a local queue and freed when the function returns, so an
        // audio callback waiting for mutex_ is not held up by their release. Setting the state
        // before the notify lets a blocked Receive leave with VFW_E_WRONG_STATE.
        drop.swap(queue_);
        queued_bytes_ = 0;
        head_offset_ = 0;
        eos_received_ = eos_drained_ = complete_sent_ = false;
        DropTempoLocked();
        cond_.notify_all();
    }
    ClockPause();
    // Must run without mutex_: closing waits for a running Pull, and Pull takes that mutex. The
    // clock is discarded only afterwards, when no pull can hand it more audio.
    CloseOutput();
    {
        std::lock_guard<std::mutex> clock(clock_mutex_);
        clock_.Discard();
    }
    return CBaseFilter::Stop();
}

HRESULT CAudioRenderer::Pause() {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    bool fromStopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fromStopped = stream_state_ == State_Stopped;
    }
    // The output is opened only on the way out of the stopped state; pausing from running keeps
    // it. SDL opens a device paused, so its callback stays quiet until Run starts it.
    if (fromStopped && pin_->IsConnected()) OpenOutput();
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_state_ = State_Paused;
        output_running_ = false;
        paused_ready_sent_ = false;
        // Audio left in the queue, or an end already received, means the renderer is ready at
        // once. Otherwise the first Receive or EndOfStream while paused sends the notice, and
        // paused_ready_sent_ limits it to one for each Pause.
        if (!queue_.empty() || eos_received_) NotifyPausedReadyLocked();
        cond_.notify_all();
    }
    SetOutputRunning(false);
    ClockPause();
    return S_OK;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_state_ = State_Running;
        output_running_ = true;
        cond_.notify_all();
    }
    // The clock resumes before the device starts, because OnPlayed ignores pulls while the clock
    // is paused and the first buffer would otherwise go uncounted.
    ClockResume();
    SetOutputRunning(true);
    return S_OK;
}

void CAudioRenderer::NotifyPausedReadyLocked() {
    if (paused_ready_sent_) return;
    paused_ready_sent_ = true;
    NotifyEvent(EC_TVX_RENDERER_PAUSED, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

// ---- Streaming ---------------------------------------------------------------------------------

HRESULT CAudioRenderer::Receive(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
    std::unique_lock<std::mutex> lock(mutex_);
    if (eos_received_) return VFW_E_SAMPLE_REJECTED_EOS;
    const long block = std::max<long>(1, format_.nBlockAlign);
    // Rounds down to whole frames: with 4-byte frames, 4098 bytes become 4096. A partial frame in
    // the queue would shift the channels of everything after it.
    const long length = std::max<long>(0, sample->GetActualDataLength()) / block * block;
    if (length == 0) return S_OK;
    // Two seconds of audio ahead of the output is plenty; the wait ends on stop, flush or
    // destruction as well.
    const long long limit = std::max<long long>(2LL * format_.nAvgBytesPerSec, 65536);
    // The wait gives up mutex_ so that Pull can drain the queue, and Pull notifies whenever the
    // queue has shrunk. The limit is tested before the sample is added, so the queue may exceed it
    // by one sample. For 48000 Hz stereo with 16 bits it is 384000 bytes; very low rates get the
    // 65536 minimum.
    cond_.wait(lock, [&] { return quit_ || flushing_ || stream_state_ == State_Stopped || queued_bytes_ < limit; });
    if (stream_state_ == State_Stopped) return VFW_E_WRONG_STATE;
    if (quit_ || flushing_) return S_FALSE;
    queue_.emplace_back(data, data + length);
    queued_bytes_ += length;
    if (stream_state_ == State_Paused) NotifyPausedReadyLocked();
    return S_OK;
}

HRESULT CAudioRenderer::EndOfStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (flushing_) return S_FALSE;
    // Only marks the end: the audio still queued plays on, and Pull sends EC_COMPLETE once it is
    // through. A stream that ends while paused without any audio still reports ready, so the pause
    // can complete.
    eos_received_ = true;
    if (stream_state_ == State_Paused) NotifyPausedReadyLocked();
    cond_.notify_all();
    return S_OK;
}

HRESULT CAudioRenderer::BeginFlush() {
    std::deque<std::vector<std::uint8_t>> drop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the queue is emptied and under the same lock, so a Receive woken here returns
        // S_FALSE instead of adding old audio to the new queue. Clearing the end flags lets the
        // stream start again after EndFlush.
        flushing_ = true;
        drop.swap(queue_);
        queued_bytes_ = 0;
        head_offset_ = 0;
        eos_received_ = eos_drained_ = complete_sent_ = false;
        DropTempoLocked();
        cond_.notify_all();
    }
    std::lock_guard<std::mutex> clock(clock_mutex_);
    clock_.EndFreeRunning();
    return S_OK;
}

HRESULT CAudioRenderer::EndFlush() {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = false;
    cond_.notify_all();
    return S_OK;
}

// Fills the whole buffer the output asked for and pads with silence whatever the queue cannot
// supply. Bytes are copied under mutex_; volume and clock follow with it released. While
// output_running_ is false nothing is consumed, so a null output that keeps pulling during a pause
// loses no audio.
void CAudioRenderer::Pull(std::uint8_t* out, int bytes) {
    int written = 0;
    int block = 1;
    REFERENCE_TIME media = 0;  // media time of what this pull hands out
    bool drained = false;
    bool float_samples = false;
    double speed = 1.0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block = std::max<int>(1, format_.nBlockAlign);
        float_samples = format_.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        speed = tempo_.IsOpen() ? tempo_.Tempo() : 1.0;
        if (output_running_) {
            // The end is reported on the pull after the one that handed out the last audio,
            // when the device has played it.
            const bool drainedBefore = eos_drained_;
            const long long queuedBefore = queued_bytes_;
            // What the chain made earlier plays first; then the chain, or the queue itself at 1.
            written += CopyFilteredLocked(out, bytes, media);
            if (written < bytes) {
                FillFilteredLocked(bytes - written);
                written += CopyFilteredLocked(out + written, bytes - written, media);
            }
            // The queue is read directly only when the chain is closed and its earlier output used
            // up: that output comes before the queued bytes in the stream, and skipping ahead
            // would play audio out of order.
            if (written < bytes && !tempo_.IsOpen() && filtered_.empty())
                written += CopyQueuedLocked(out + written, bytes - written, media);
            if (queued_bytes_ != queuedBefore) cond_.notify_all();
            played_frames_ += written / block;
            // If pull 7 hands out the last bytes it sets eos_drained_, and pull 8 finds it set on
            // entry and sends EC_COMPLETE. complete_sent_ keeps pull 9 and later ones from
            // repeating it.
            if (AllPlayedLocked() && eos_received_) eos_drained_ = true;
            if (drainedBefore && !complete_sent_) {
                complete_sent_ = true;
                NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
            }
            drained = eos_drained_;
            // Read again because filling may have opened, drained or closed the chain. With the
            // chain closed, leftover output still carries the rate it was made at.
            speed = tempo_.IsOpen() ? tempo_.Tempo() : (filtered_.empty() ? 1.0 : filtered_.front().rate);
        }
    }
    if (written < bytes) std::memset(out + written, 0, static_cast<std::size_t>(bytes - written));

    // The volume is applied here and not in Receive, so a change is heard from the next pull and
    // not after the queued audio. The factor is at most 1, so a 16-bit result cannot overflow:
    // 10000 at -600 becomes 5012.
    const double gain = GainForVolume(volume_);
    if (gain < 1.0) {
        if (gain <= 0.0) {
            std::memset(out, 0, static_cast<std::size_t>(written));
        } else if (float_samples) {
            auto* s = reinterpret_cast<float*>(out);
            const int count = written / 4;
            for (int i = 0; i < count; ++i) s[i] = static_cast<float>(s[i] * gain);
        } else {
            auto* s = reinterpret_cast<std::int16_t*>(out);
            const int count = written / 2;
            for (int i = 0; i < count; ++i) s[i] = static_cast<std::int16_t>(std::lround(s[i] * gain));
        }
    }

    std::lock_guard<std::mutex> clock(clock_mutex_);
    // Called for silent pulls as well: with nothing handed over, the clock catches up with the
    // earlier audio and then stands still until more arrives, unless the stream has drained and it
    // runs on freely.
    clock_.OnPlayed(media, speed, drained, CSystemClock::Now());
}

int CAudioRenderer::CopyQueuedLocked(std::uint8_t* out, int bytes, REFERENCE_TIME& media) {
    int written = 0;
    while (written < bytes && !queue_.empty()) {
        auto& front = queue_.front();
        const std::size_t available = front.size() - head_offset_;
        const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(bytes - written));
        std::memcpy(out + written, front.data() + head_offset_, n);
        written += static_cast<int>(n);
        head_offset_ += n;
        queued_bytes_ -= static_cast<long long>(n);
        if (head_offset_ == front.size()) {
            queue_.pop_front();
            head_offset_ = 0;
        }
    }
    const int block = std::max<int>(1, format_.nBlockAlign);
    // Queued audio plays at normal speed, so its media time is its duration: 1920 bytes of 4-byte
    // frames at 48000 Hz are 480 frames, or 100000 units (10 ms).
    if (format_.nSamplesPerSec) media += static_cast<REFERENCE_TIME>(written / block) * UNITS / format_.nSamplesPerSec;
    return written;
}

int CAudioRenderer::CopyFilteredLocked(std::uint8_t* out, int bytes, REFERENCE_TIME& media) {
    int written = 0;
    const int block = std::max<int>(1, format_.nBlockAlign);
    while (written < bytes && !filtered_.empty()) {
        Filtered& front = filtered_.front();
        const std::size_t n =
            std::min<std::size_t>(front.bytes.size() - front.offset, static_cast<std::size_t>(bytes - written));
        std::memcpy(out + written, front.bytes.data() + front.offset, n);
        written += static_cast<int>(n);
        front.offset += n;
        if (format_.nSamplesPerSec)
            media += std::llround(static_cast<double>(n / block) * front.rate * UNITS / format_.nSamplesPerSec);
        if (front.offset == front.bytes.size()) filtered_.pop_front();
    }
    return written;
}

void CAudioRenderer::FillFilteredLocked(int bytes) {
    const double rate = rate_.load();
    // A new rate first empties the old chain into filtered_, so audio already pushed is not lost.
    // If the new rate is 1 no chain is opened, and Pull returns to the queue once that tail is
    // gone. tempo_failed_ stops a failed open from being tried on every pull; the audio then plays
    // at normal speed.
    if (tempo_.IsOpen() && tempo_.Tempo() != rate) DrainTempoLocked();
    if (!tempo_.IsOpen() && rate != 1.0 && !tempo_failed_) {
        CAudioTempo::Format f;
        f.sampleRate = static_cast<int>(format_.nSamplesPerSec);
        f.channels = format_.nChannels;
        f.floatSamples = format_.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        tempo_failed_ = !tempo_.Open(f, rate);
    }
    if (!tempo_.IsOpen()) return;
    const int block = std::max<int>(1, format_.nBlockAlign);
    std::size_t waiting = 0;
    for (const Filtered& f : filtered_) waiting += f.bytes.size() - f.offset;
    // Input for about what is wanted at this rate, in pieces of at most one queued buffer.
    while (waiting < static_cast<std::size_t>(bytes)) {
        if (queue_.empty()) {
            // An empty queue before the end of the stream is a shortage, and Pull pads with
            // silence. At the end the chain is told once, so that it gives out what it still
            // holds.
            if (!eos_received_ || tempo_.Ended()) break;
            tempo_.PushEnd();
        } else {
            auto& front = queue_.front();
            // Scales the missing output to input: 3840 bytes wanted at rate 1.5 need 5760 bytes.
            // Rounding keeps whole frames, and the minimum of one frame guarantees progress. The
            // loop repeats when the chain returns less than was wanted.
            const long long want = std::max<long long>(block, std::llround((bytes - waiting) * rate) / block * block);
            const std::size_t n = std::min<std::size_t>(front.size() - head_offset_, static_cast<std::size_t>(want));
            tempo_.Push(front.data() + head_offset_, static_cast<int>(n));
            head_offset_ += n;
            queued_bytes_ -= static_cast<long long>(n);
            if (head_offset_ == front.size()) {
                queue_.pop_front();
                head_offset_ = 0;
            }
        }
        Filtered made;
        made.rate = tempo_.Tempo();
        tempo_.Take(made.bytes);
        waiting += made.bytes.size();
        if (!made.bytes.empty()) filtered_.push_back(std::move(made));
        if (queue_.empty() && tempo_.Ended()) break;
    }
}

void CAudioRenderer::DrainTempoLocked() {
    if (!tempo_.IsOpen()) return;
    tempo_.PushEnd();
    Filtered tail;
    // The rate is noted and the tail taken before Close, since the tail must be timed at the old
    // rate.
    tail.rate = tempo_.Tempo();
    tempo_.Take(tail.bytes);
    if (!tail.bytes.empty()) filtered_.push_back(std::move(tail));
    tempo_.Close();
}

void CAudioRenderer::DropTempoLocked() {
    // Unlike DrainTempoLocked this throws the chain's audio away, as stop and flush need. It also
    // allows a fresh attempt to open the chain.
    tempo_.Close();
    filtered_.clear();
    tempo_failed_ = false;
}

bool CAudioRenderer::AllPlayedLocked() const {
    return queue_.empty() && filtered_.empty() && (!tempo_.IsOpen() || tempo_.Ended());
}

HRESULT CAudioRenderer::SetPlaybackRate(double rate) {
    // Written as a negation so that NaN is refused together with zero and negative rates. The
    // chain is not touched here; the next pull notices the new rate and switches.
    if (!(rate > 0)) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (rate_.load() == rate) return S_OK;
        rate_ = rate;
        tempo_failed_ = false;
    }
    std::lock_guard<std::mutex> clock(clock_mutex_);
    clock_.SetSpeed(rate, CSystemClock::Now());
    return S_OK;
}

void CAudioRenderer::SdlCallback(void* userdata, std::uint8_t* stream, int len) {
    static_cast<CAudioRenderer*>(userdata)->Pull(stream, len);
}

void CAudioRenderer::NullOutputLoop() {
    std::vector<std::uint8_t> buffer;
    REFERENCE_TIME last = CSystemClock::Now();
    long double carry = 0;  // fractional frames not yet consumed
    std::unique_lock<std::mutex> lock(mutex_);
    while (!null_quit_) {
        cond_.wait_for(lock, std::chrono::milliseconds(kNullOutputPeriodMs), [&] { return null_quit_; });
        if (null_quit_) break;
        const int block = std::max<int>(1, format_.nBlockAlign);
        const DWORD rate = format_.nSamplesPerSec;
        // Released because Pull locks mutex_ itself and the mutex is not recursive.
        lock.unlock();
        const REFERENCE_TIME now = CSystemClock::Now();
        // Consumption follows the time that really passed, so a late wake-up is made good in the
        // next pull. The fraction is carried on: at 11025 Hz, 10 ms are 110.25 frames, so three
        // pulls take 110 and the fourth 111.
        carry += static_cast<long double>(now - last) * rate / UNITS;
        last = now;
        const long long frames = static_cast<long long>(carry);
        carry -= frames;
        if (frames > 0) {
            buffer.resize(static_cast<std::size_t>(frames * block));
            Pull(buffer.data(), static_cast<int>(buffer.size()));
        }
        lock.lock();
    }
}

// ---- Output ------------------------------------------------------------------------------------

bool CAudioRenderer::OpenOutput() {
    CloseOutput();
    WAVEFORMATEX format;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        format = format_;
        // Cleared here because the previous CloseOutput may have set it, and a new null output
        // would then end at once.
        null_quit_ = false;
    }
    if (sdl_initialised_) {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(format.nSamplesPerSec);
        want.format = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? AUDIO_F32SYS : AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(format.nChannels);
        // About 20 ms per device buffer.
        Uint16 samples = 256;
        while (samples < 4096 && samples * 50u < format.nSamplesPerSec) samples = static_cast<Uint16>(samples * 2);
        // At 48000 Hz the doubling stops at 1024 frames, about 21 ms. At 384000 Hz the cap of 4096
        // applies, which is about 11 ms.
        want.samples = samples;
        want.callback = &CAudioRenderer::SdlCallback;
        want.userdata = this;
        // The chosen device while SDL still lists it; else (gone, or it refuses) the default.
        std::string chosen = OutputDevice();
        SDL_AudioDeviceID dev = 0;
        if (!chosen.empty()) {
            const std::vector<std::string> present = OutputDevices();
            if (std::find(present.begin(), present.end(), chosen) != present.end())
                dev = SDL_OpenAudioDevice(chosen.c_str(), 0, &want, &have, 0);
            if (dev == 0) {
                Print(LogSite("CAudioRenderer::OpenOutput", LogLevel::Info),
                      "The audio device \"%s\" is not available; playing on the default device.", chosen.c_str());
                chosen.clear();
            }
        }
        // No format changes are allowed, so SDL converts for the device if needed and Pull can
        // count on the stream's own format.
        if (dev == 0) dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev != 0) {
            device_ = dev;
            null_output_active_ = false;
            std::lock_guard<std::mutex> lock(mutex_);
            opened_device_ = chosen;
            opened_channels_ = have.channels;
            return true;
        }
        Print(LogSite("CAudioRenderer::OpenOutput", LogLevel::Info),
              "Cannot open an audio device (%s); playing into a null output.", SDL_GetError());
    }
    // Something must go on consuming audio without a device: otherwise Receive would block on a
    // full queue, the clock would stop and the end of the stream would not be reported.
    null_output_active_ = true;
    null_thread_ = std::thread(&CAudioRenderer::NullOutputLoop, this);
    return false;
}

void CAudioRenderer::CloseOutput() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback to return
        device_ = 0;
    }
    if (null_thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under mutex_ so that the loop cannot miss the notify between testing the flag
            // and going to sleep.
            null_quit_ = true;
            cond_.notify_all();
        }
        null_thread_.join();
    }
    null_output_active_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    opened_device_.clear();
    opened_channels_ = 0;
}

int CAudioRenderer::OpenedChannels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_channels_;
}

// Moves a stream to the device now chosen without stopping it. The clock is frozen, the old output
// closed and its unplayed part written off before the new one opens; queue and stream state are
// kept. A paused stream gets its new device but stays silent until Run.
void CAudioRenderer::ReopenOutput() {
    std::lock_guard<std::recursive_mutex> filterLock(m_InterfaceLock);
    bool running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stream_state_ == State_Stopped || !pin_->IsConnected()) return;
        running = output_running_;
    }
    ClockPause();
    CloseOutput();
    {
        std::lock_guard<std::mutex> clock(clock_mutex_);
        clock_.Discard();  // what the old device held is gone; the queue goes on from there
    }
    OpenOutput();
    if (running) {
        ClockResume();
        SetOutputRunning(true);
    }
}

std::string CAudioRenderer::OpenedDevice() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_device_;
}

void CAudioRenderer::SetOutputRunning(bool running) {
    // The null output has no device to pause; output_running_ alone makes its pulls silent.
    if (device_ != 0) SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

// ---- Clock -------------------------------------------------------------------------------------

void CAudioRenderer::ClockPause() {
    std::lock_guard<std::mutex> clock(clock_mutex_);
    clock_.Pause(CSystemClock::Now());
}

void CAudioRenderer::ClockResume() {
    std::lock_guard<std::mutex> clock(clock_mutex_);
    clock_.Resume(CSystemClock::Now());
}

HRESULT CAudioRenderer::GetTime(REFERENCE_TIME* time) {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> clock(clock_mutex_);
    *time = clock_.Time(CSystemClock::Now());
    return S_OK;
}

// ---- CAudioClock -------------------------------------------------------------------------------

REFERENCE_TIME CAudioClock::Current(REFERENCE_TIME now) const {
    // Between pulls the time is interpolated from the wall clock, but not past the audio handed
    // over. With base_ 0 and an allowance of 200000, 150000 units later the time is 150000, and
    // after 300000 it still reads 200000. Free running lifts that limit; at speed 1.5, 100000
    // elapsed units count as 150000.
    if (!running_) return base_;
    REFERENCE_TIME elapsed = std::max<REFERENCE_TIME>(0, now - anchor_);
    if (speed_ != 1.0) elapsed = static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(elapsed) * speed_));
    return base_ + (free_running_ ? elapsed : std::min(elapsed, allowance_));
}

void CAudioClock::OnPlayed(REFERENCE_TIME handed, double speed, bool drained, REFERENCE_TIME now) {
    if (!running_) return;
    const REFERENCE_TIME current = Current(now);
    // The output asks again once it has played what it held: all audio handed before this pull
    // counts as played, even when the pull came early or several came together.
    base_ = free_running_ ? current : std::max(current, handed_);
    handed_ = std::max(handed_, base_) + handed;
    anchor_ = now;
    allowance_ = handed_ - base_;
    if (speed > 0) speed_ = speed;
    if (drained) free_running_ = true;
}

void CAudioClock::SetSpeed(double speed, REFERENCE_TIME now) {
    if (!(speed > 0)) return;
    if (running_) {
        // The time so far is fixed at the old speed before the new one applies. After 100000 units
        // at speed 1, a change to 2 makes the next 50000 count as 100000, giving 200000; without
        // this step the whole span would be doubled to 300000.
        base_ = Current(now);
        anchor_ = now;
        allowance_ = std::max<REFERENCE_TIME>(0, handed_ - base_);
    }
    speed_ = speed;
}

void CAudioClock::Pause(REFERENCE_TIME now) {
    if (!running_) return;
    // Must come before running_ is cleared, since Current returns the old base_ for a stopped
    // clock.
    base_ = Current(now);
    running_ = false;
}

void CAudioClock::Resume(REFERENCE_TIME now) {
    // A new anchor keeps the time spent paused from counting. The allowance shrinks to what was
    // handed over but not yet played, because Pause moved base_ forward.
    anchor_ = now;
    allowance_ = std::max<REFERENCE_TIME>(0, handed_ - base_);
    running_ = true;
}

void CAudioClock::Discard() {
    // Forgets audio handed over but not played, so the next OnPlayed does not jump ahead by it.
    // Call it with the clock paused, when base_ holds the current time.
    handed_ = base_;
    allowance_ = 0;
    free_running_ = false;
}

REFERENCE_TIME CAudioClock::Time(REFERENCE_TIME now) {
    // Keeps the reported time from stepping back: if 300000 was returned and Current now gives
    // 280000, the answer stays 300000 until the clock has passed it. Discard leaves last_ alone,
    // so this holds across a stop or a change of device.
    last_ = std::max(Current(now), last_);
    return last_;
}
