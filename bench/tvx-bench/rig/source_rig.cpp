/*
 * Builds a source, joins it to one sink per pin and passes pause, run, seek and stop on to them.
 * Load has to come first, since those controls answer E_UNEXPECTED without a source, and loading
 * again tears the old source down. The two connected flags decide which sinks are paused, run and
 * waited for, while stopping reaches both.
 */
#include "rig/source_rig.h"

#include "pipeline/orvik_audio_stream.h"
#include "pipeline/orvik_video_stream.h"

CSourceRig::CSourceRig(std::optional<GUID> video_subtype)
    : video_sink_(L"Null Video", video_subtype), audio_sink_(L"Null Audio") {}

CSourceRig::~CSourceRig() {
    DestroySource();
    video_sink_.Stop();
    audio_sink_.Stop();
}

void CSourceRig::DestroySource() {
    if (!source_) return;
    source_->Stop();
    video_sink_.Stop();
    audio_sink_.Stop();
    source_.reset();
    video_connected_ = false;
    audio_connected_ = false;
}

HRESULT CSourceRig::Load(const std::wstring& path) {
    DestroySource();
    source_ = std::make_unique<COrvikSource>();
    // Joined before Load so that events raised while loading can reach the log too.
    source_->JoinFilterGraph(&events_, L"Source");
    HRESULT hr = source_->Load(path.c_str(), nullptr);
    if (FAILED(hr)) return hr;
    if (COrvikVideoStream* pin = source_->VideoPin()) {
        HRESULT c = pin->Connect(video_sink_.InputPin(), nullptr);
        if (FAILED(c)) return c;
        video_connected_ = true;
    }
    if (COrvikAudioStream* pin = source_->AudioPin()) {
        HRESULT c = pin->Connect(audio_sink_.InputPin(), nullptr);
        if (FAILED(c)) return c;
        audio_connected_ = true;
    }
    return hr;
}

HRESULT CSourceRig::Pause() {
    if (video_connected_) video_sink_.Pause();
    if (audio_connected_) audio_sink_.Pause();
    return source_ ? source_->Pause() : E_UNEXPECTED;
}

HRESULT CSourceRig::Run() {
    if (video_connected_) video_sink_.Run(0);
    if (audio_connected_) audio_sink_.Run(0);
    return source_ ? source_->Run(0) : E_UNEXPECTED;
}

HRESULT CSourceRig::Stop() {
    HRESULT hr = source_ ? source_->Stop() : E_UNEXPECTED;
    video_sink_.Stop();
    audio_sink_.Stop();
    return hr;
}

HRESULT CSourceRig::Seek(REFERENCE_TIME position) {
    if (!source_) return E_UNEXPECTED;
    HRESULT result = E_NOTIMPL;
    CSeekableStream* pins[2] = {source_->VideoPin(), source_->AudioPin()};
    for (CSeekableStream* pin : pins) {
        if (!pin) continue;
        LONGLONG current = position;
        HRESULT hr = pin->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        // One pin that carries out the seek is enough: a later failure doesn't overwrite its
        // result. E_NOTIMPL remains when no pin succeeds.
        if (SUCCEEDED(hr)) result = hr;
    }
    return result;
}

bool CSourceRig::WaitForEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both waits share one deadline: if video takes 700 of 1000 ms, audio gets the 300 left. Past
    // the deadline the wait is 0, which still checks whether the end has come.
    auto left = [&] {
        auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return d.count() > 0 ? d : std::chrono::milliseconds(0);
    };
    if (video_connected_ && !video_sink_.WaitForEndOfStream(left())) return false;
    if (audio_connected_ && !audio_sink_.WaitForEndOfStream(left())) return false;
    return true;
}
