#pragma once
// CSource and CSourceStream: the base of a source filter whose output pins each push samples
// from a delivery thread of their own.
//
// Ownership. CSource owns its pins: a CSourceStream registers itself with the filter in its
// constructor (AddPin) and the filter deletes the remaining pins in its destructor. A pin's
// destructor removes it from the filter.
//
// Lifecycle of a pin's delivery thread (only for a connected pin):
//   filter Pause from Stopped -> Active(): commit the allocator, create the thread, Init, Pause;
//   the thread then runs DoBufferProcessingLoop until it sees Stop;
//   filter Stop -> Inactive(): decommit the allocator (a GetDeliveryBuffer waiting returns
//   VFW_E_NOT_COMMITTED), Stop, Exit, join.
//   Pause/Run while active send nothing to the thread.
// A filter must be stopped before it is destroyed: the pins' threads call into the derived
// classes (FillBuffer), which are gone by the time ~CSource runs. The graph manager stops every
// filter before it lets one go.
//
// Commands (CAMThread request values): CMD_INIT 0, CMD_PAUSE 1, CMD_RUN 2, CMD_STOP 3, CMD_EXIT 4.
// Init/Pause/Run/Stop/Exit send one and wait for the answer; on a thread that no longer exists
// they return E_FAIL at once.
//
// Threads and locks.
//   application thread: Active/Inactive (under the filter lock, m_cStateLock), Init..Exit;
//   delivery thread: ThreadProc, DoBufferProcessingLoop, FillBuffer, OnThread* hooks,
//   GetDeliveryBuffer/Deliver/DeliverEndOfStream.
// The delivery thread must not take the filter lock (Stop holds it while waiting for the thread).
#include <mutex>
#include <vector>

#include "platform/graph/am_thread.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/base_pin.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const wchar_t* name, const CLSID& clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // The filter lock (re-entrant). Held by Stop/Pause/Run and by seeks of the derived filter.
    std::recursive_mutex* pStateLock() { return &m_cStateLock; }

    // Pin list management (the pin's constructor and destructor call these).
    HRESULT AddPin(CSourceStream* stream);
    HRESULT RemovePin(CSourceStream* stream);
    HRESULT FindPin(const wchar_t* id, IPin** pin) override;
    int FindPinNumber(IPin* pin);

protected:
    int m_iPins = 0;
    std::vector<CSourceStream*> m_paStreams;  // owned
    std::recursive_mutex m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    CSourceStream(const wchar_t* objectName, HRESULT* phr, CSource* filter, const wchar_t* pinName);
    ~CSourceStream() override;

    enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    using CBaseOutputPin::Run;  // the filter's Run(tStart) notification

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Media types: by default one type, from the single-type GetMediaType; CheckMediaType accepts
    // exactly that type.
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    virtual HRESULT GetMediaType(CMediaType* /*mt*/) { return E_UNEXPECTED; }

protected:
    // Fill one sample. S_OK: deliver it; S_FALSE: end of stream; failure: error abort.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* command);

    // Init handshake, then the command loop: Pause/Run answer and run DoBufferProcessingLoop,
    // Stop answers, Exit answers and ends the thread.
    DWORD ThreadProc() override;
    // Get a buffer, FillBuffer, Deliver, until a Stop is pending (left for the thread proc to
    // answer), FillBuffer reports the end (S_FALSE -> end of stream) or fails (end of stream and
    // EC_ERRORABORT).
    virtual HRESULT DoBufferProcessingLoop();

    CSource* m_pFilter;
};
