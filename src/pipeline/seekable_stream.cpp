/*
 * Drives an output pin's delivery thread and stops and restarts it around a seek. The loop takes
 * an empty sample, has FillBuffer fill it and delivers it downstream, checking for commands
 * between samples; besides its result, FillBuffer reports through two flags that the end was
 * reached or its wait was cut short. BeginSeek needs a matching EndSeek, since it leaves a flag
 * set that makes the loop return. The seeking values are shared with the application thread under
 * the shared-state lock.
 */
#include "pipeline/seekable_stream.h"

#include <chrono>
#include <exception>
#include <thread>

#include "app/logger.h"
#include "app/misc_func.h"
#include "pipeline/caught_exception.h"
#include "pipeline/playback_info.h"

// Bases are built before members, so the seeking base receives the address of a mutex that is not
// yet constructed and may only store it.
CSeekableStream::CSeekableStream(const wchar_t* objectName, HRESULT* phr, CSource* filter, IOrvikPacketSource* source,
                                 const wchar_t* pinName)
    : CSourceStream(objectName, phr, filter, pinName),
      CSourceSeeking(objectName, phr, &shared_state_),
      source_(source),
      name_ansi_(ToThreadAnsi(pinName ? std::wstring(pinName) : std::wstring())) {}

CSeekableStream::~CSeekableStream() = default;

HRESULT CSeekableStream::SetRate(double rate) {
    if (rate <= 0.0) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(shared_state_);
    m_dRateSeeking = rate;
    return S_OK;
}

// The start is copied and this lock released before Seek, because a seek waits for the delivery
// thread, and FillBuffer may want the same lock.
HRESULT CSeekableStream::ChangeStart() {
    REFERENCE_TIME start = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(shared_state_);
        start = m_rtStart;
    }
    return source_->Seek(start, this);
}

void CSeekableStream::SetStartPosition(REFERENCE_TIME position) {
    std::lock_guard<std::recursive_mutex> lock(shared_state_);
    m_rtStart = position;
}

HRESULT CSeekableStream::OnThreadStartPlay() {
    first_sample_.store(1);
    return S_OK;
}

bool CSeekableStream::SeekPaused() {
    std::lock_guard<std::mutex> lock(pause_lock_);
    return seek_paused_;
}

void CSeekableStream::MarkFirstSample(IMediaSample* sample) {
    if (first_sample_.load() != 0) {
        sample->SetDiscontinuity(TRUE);
        first_sample_.store(0);
    }
}

// Order matters: the flag makes the loop return once it has a buffer, the flush frees a delivery
// blocked downstream, and input is resumed only after Stop, when the thread can no longer go back
// to waiting for packets.
void CSeekableStream::BeginSeek() {
    {
        std::lock_guard<std::mutex> lock(pause_lock_);
        seek_paused_ = true;
    }
    DeliverBeginFlush();
    // The delivery thread may be waiting for a packet; end that wait so the Stop below is seen.
    AbortInput();
    Stop();
    ResumeInput();
}

// The flag has to be cleared before Run; otherwise the restarted loop could return at its
// SeekPaused check without filling a sample.
void CSeekableStream::EndSeek() {
    {
        std::lock_guard<std::mutex> lock(pause_lock_);
        seek_paused_ = false;
    }
    Run();
    DeliverEndFlush();
}

// An unknown duration leaves both stop and duration at 0. Otherwise seconds become 100-ns units:
// 12.5 s is 125,000,000.
void CSeekableStream::SetSeekingDuration() {
    MediaDuration duration;
    REFERENCE_TIME total = 0;
    if (source_->Probe()->Duration(duration)) {
        total = static_cast<REFERENCE_TIME>(duration.seconds * static_cast<double>(UNITS));
    }
    std::lock_guard<std::recursive_mutex> lock(shared_state_);
    m_rtDuration = total;
    m_rtStop = total;
    m_rtStart = 0;
}

HRESULT CSeekableStream::DoBufferProcessingLoop() {
    static const char* const kFn = "CSeekableStream::DoBufferProcessingLoop";
    OnThreadStartPlay();
    end_delivered_.store(false);

    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            if (command == CMD_RUN || command == CMD_PAUSE) {
                Reply(static_cast<DWORD>(S_OK));
            } else if (command != CMD_STOP) {
                Print(LogSite(kFn, LogLevel::Error), "%s: Unexpected command!!", name_ansi_.c_str());
                Reply(static_cast<DWORD>(E_UNEXPECTED));
            }
            // CMD_STOP gets no Reply here; the loop returns with that request still open.
            if (command == CMD_STOP) return S_FALSE;
            continue;
        }

        IMediaSample* raw = nullptr;
        if (FAILED(GetDeliveryBuffer(&raw, nullptr, nullptr, 0)) || !raw) {
            // The short sleep keeps a missing buffer from turning into a busy loop, and going back
            // to the top lets a stop through.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        CMediaSamplePtr sample(raw);

        // Checked after the buffer wait, as a seek may have begun during it.
        if (SeekPaused()) return S_OK;

        end_reached_ = false;
        interrupted_ = false;
        HRESULT hr = S_OK;
        try {
            hr = FillBuffer(sample.get());
        } catch (...) {
            // Contained: hr keeps its value.
            LogCaughtException(kFn, "FillBuffer");
        }

        if (interrupted_) {
            // A stop or seek ended the decoder's wait: nothing to deliver, no end of stream.
            return S_OK;
        }

        if (hr == S_OK) {
            HRESULT delivered = S_OK;
            // At the end the sample still carries what was decoded before it (audio): deliver
            // it before the end of stream, so the last PCM is not lost; an empty one is dropped.
            if (!end_reached_ || sample->GetActualDataLength() > 0) {
                try {
                    delivered = Deliver(sample.get());
                } catch (...) {
                    LogCaughtException(kFn, "Deliver");
                    delivered = S_OK;
                }
            }
            sample.reset();
            if (end_reached_) {
                // Everything decoded has been handed on; now the end, then idle until a seek or
                // stop restarts the loop.
                DeliverEndOfStream();
                LogEndOfStream();
                end_delivered_.store(true);
                return S_OK;
            }
            // Only these two results end the loop; after any other, failures included, the next
            // pass looks for a command first.
            if (delivered == VFW_E_SAMPLE_REJECTED_EOS || delivered == E_UNEXPECTED) {
                Print(LogSite(kFn, LogLevel::Info), "%s - Deliver() returned %08x; stopping.", name_ansi_.c_str(),
                      static_cast<unsigned>(delivered));
                return S_OK;
            }
            continue;
        }

        sample.reset();
        if (hr == S_FALSE) {
            DeliverEndOfStream();
            end_delivered_.store(true);
            return S_OK;
        }

        // Any result but S_OK and S_FALSE comes here. Downstream gets its end of stream before the
        // filter is told of the abort.
        Print(LogSite(kFn, LogLevel::Error), "%s: Error!! No:%08lx", name_ansi_.c_str(),
              static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        DeliverEndOfStream();
        end_delivered_.store(true);
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
}
