/*
 * Keeps a source filter's list of output pins and runs a delivery thread for each connected one.
 * Active prepares the allocator, creates the thread and sends Init, then Pause; ThreadProc answers
 * and enters DoBufferProcessingLoop, which fills and delivers samples until Stop, end of stream or
 * a failure. Inactive takes this down again. The filter lock guards the pin list and these
 * transitions, while the two threads meet only through commands, each of which needs one Reply
 * before its sender can go on.
 */
#include "platform/graph/source.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/logger.h"
#include "app/misc_func.h"

// ---- CSource -----------------------------------------------------------------------------------

CSource::CSource(const wchar_t* name, const CLSID& clsid) : CBaseFilter(name, &m_cStateLock, clsid) {}

CSource::~CSource() {
    // Each pin's destructor removes it from the list.
    while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
    std::lock_guard<std::recursive_mutex> lock(m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_cStateLock);
    if (n < 0 || n >= m_iPins) return nullptr;
    return m_paStreams[static_cast<std::size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream* stream) {
    if (!stream) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_cStateLock);
    m_paStreams.push_back(stream);
    // m_iPins mirrors the size of the list and GetPin checks its index against it, so both must
    // change under the same lock.
    m_iPins = static_cast<int>(m_paStreams.size());
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream) {
    std::lock_guard<std::recursive_mutex> lock(m_cStateLock);
    auto it = std::find(m_paStreams.begin(), m_paStreams.end(), stream);
    if (it == m_paStreams.end()) return S_FALSE;
    m_paStreams.erase(it);
    m_iPins = static_cast<int>(m_paStreams.size());
    return S_OK;
}

HRESULT CSource::FindPin(const wchar_t* id, IPin** pin) { return CBaseFilter::FindPin(id, pin); }

// The number is the position in the list, so it drops by one when an earlier pin is removed. A pin
// that is not in the list gives -1.
int CSource::FindPinNumber(IPin* pin) {
    std::lock_guard<std::recursive_mutex> lock(m_cStateLock);
    for (int i = 0; i < m_iPins; ++i)
        if (static_cast<IPin*>(m_paStreams[static_cast<std::size_t>(i)]) == pin) return i;
    return -1;
}

// ---- CSourceStream -----------------------------------------------------------------------------

CSourceStream::CSourceStream(const wchar_t* objectName, HRESULT* phr, CSource* filter, const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pFilter(filter) {
    const HRESULT hr = filter->AddPin(this);
    // Written only on failure, so an error stored earlier in construction is not overwritten by
    // success.
    if (phr && FAILED(hr)) *phr = hr;
}

CSourceStream::~CSourceStream() {
    // The thread must be gone already (the filter was stopped); if it is not, tell it to leave.
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    // This erase is what lets the loop in ~CSource end, and it means the filter must outlive its
    // pins.
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::Active() {
    std::lock_guard<std::recursive_mutex> lock(*m_pFilter->pStateLock());
    if (m_pFilter->IsActive()) return S_FALSE;  // already running its thread
    // An unconnected pin counts as success, so it does not keep the filter's other pins from
    // starting.
    if (!IsConnected()) return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    if (!Create()) return E_FAIL;
    // ThreadProc replies to Init only after OnThreadCreate has run, so a failure of that hook
    // comes back here and no sample is requested.
    hr = Init();
    if (FAILED(hr)) return hr;
    // Pause and Run start the same loop, so samples already flow while the filter is paused.
    return Pause();
}

HRESULT CSourceStream::Inactive() {
    std::lock_guard<std::recursive_mutex> lock(*m_pFilter->pStateLock());
    if (!IsConnected()) return S_OK;
    // Decommit first: a GetDeliveryBuffer waiting for a sample fails now and the loop sees Stop.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        // Stop has to come before Exit: DoBufferProcessingLoop answers Exit with E_UNEXPECTED and
        // carries on, and only the outer loop in ThreadProc acts on it. Close then waits for the
        // thread to finish.
        Stop();
        Exit();
        Close();
    }
    return hr;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    CMediaType mine;
    // A derived pin that does not override the single-type GetMediaType gets E_UNEXPECTED from it,
    // and so refuses every type here.
    if (FAILED(GetMediaType(0, &mine))) return E_INVALIDARG;
    return mine == *mt ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(mt);
}

// Does not wait and leaves the request pending; the caller still has to answer it or let
// GetRequest pick it up.
BOOL CSourceStream::CheckRequest(Command* command) {
    DWORD request = 0;
    if (!CAMThread::CheckRequest(&request)) return FALSE;
    if (command) *command = static_cast<Command>(request);
    return TRUE;
}

DWORD CSourceStream::ThreadProc() {
    Command cmd;
    do {
        cmd = GetRequest();
        if (cmd != CMD_INIT) {
            Print(LogSite("CSourceStream::ThreadProc", LogLevel::Error), "%s: expected init command, got %u",
                  ToThreadAnsi(Name()).c_str(), static_cast<unsigned>(cmd));
            // Even a wrong command is answered, otherwise its sender would wait forever.
            Reply(static_cast<DWORD>(E_UNEXPECTED));
        }
    } while (cmd != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        // The cleanup hook runs before the reply, so it has finished by the time Init returns the
        // failure.
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    do {
        cmd = GetRequest();
        switch (cmd) {
            // The reply precedes OnThreadDestroy, so Exit can return while that hook is still
            // running.
            case CMD_EXIT: Reply(S_OK); break;
            case CMD_RUN:
            case CMD_PAUSE:
                // Answered before the loop starts, because the loop can last for the whole
                // playback and the sender would be held that long.
                Reply(S_OK);
                DoBufferProcessingLoop();
                break;
            case CMD_STOP: Reply(S_OK); break;
            default:
                Print(LogSite("CSourceStream::ThreadProc", LogLevel::Error), "%s: unknown command %u",
                      ToThreadAnsi(Name()).c_str(), static_cast<unsigned>(cmd));
                Reply(static_cast<DWORD>(E_NOTIMPL));
                break;
        }
    } while (cmd != CMD_EXIT);

    hr = OnThreadDestroy();
    return FAILED(hr) ? 1 : 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    Command cmd;
    do {
        while (!CheckRequest(&cmd)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted or flushing: a command is on its way.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            hr = FillBuffer(sample);
            if (hr == S_OK) {
                hr = Deliver(sample);
                sample->Release();
                if (hr != S_OK) {
                    // A rejected or failed delivery ends the loop (the receiver is at its end
                    // of stream or not streaming); the next command restarts it.
                    return S_OK;
                }
            } else if (hr == S_FALSE) {
                sample->Release();
                // The sample FillBuffer returned with S_FALSE is released undelivered, and the
                // loop ends without waiting for Stop. ThreadProc then blocks in GetRequest until
                // the next command.
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample->Release();
                Print(LogSite("CSourceStream::DoBufferProcessingLoop", LogLevel::Error), "%s: Error %08x",
                      ToThreadAnsi(Name()).c_str(), static_cast<unsigned>(hr));
                // End of stream goes downstream before the error event, so the receivers are told
                // that no more samples follow.
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Run or Pause during streaming is only acknowledged; filling resumes without calling
        // OnThreadStartPlay again.
        if (cmd == CMD_RUN || cmd == CMD_PAUSE) {
            Reply(S_OK);
        } else if (cmd != CMD_STOP) {
            Reply(static_cast<DWORD>(E_UNEXPECTED));
        }
    } while (cmd != CMD_STOP);
    // Stop is deliberately not answered here. ThreadProc fetches the same request and replies, so
    // Stop returns only once this loop has been left.
    return S_FALSE;
}
