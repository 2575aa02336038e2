#pragma once
// Records the playback controller's typed media notifications into a CEventRecorder under the
// names the tests read them by, so a test counts and orders them beside every other event:
//   "MediaLoading" / "MediaLoadFailed"  (address of the item's record, 0)
//   "MediaLoaded"                       (address of the item's record, 0)
//   "MediaPlaying", "MediaPaused", "MediaStopped", "MediaAborted", "MediaCompleted"  (0, 0)
//   "MediaPositionChanged"              (whole seconds, whole seconds of the duration)
//   "MediaSeeked"                       (position in 100-ns units, 0)
// Only the names given to Listen are recorded. Declare it after the controller it listens to (it
// leaves the controller when it goes). User-interface thread only.
#include <algorithm>
#include <string>
#include <vector>

#include "playback/media_listener.h"
#include "playback/playback_controller.h"
#include "support/event_recorder.h"

class CMediaEventLog : public IMediaListener {
public:
    explicit CMediaEventLog(CEventRecorder& recorder) : recorder_(recorder) {}
    ~CMediaEventLog() override { Stop(); }
    CMediaEventLog(const CMediaEventLog&) = delete;
    CMediaEventLog& operator=(const CMediaEventLog&) = delete;

    void Listen(CPlaybackController& controller, std::vector<std::wstring> names) {
        Stop();
        names_ = std::move(names);
        controller_ = &controller;
        controller.AddMediaListener(this);
    }
    void Stop() {
        if (controller_) controller_->RemoveMediaListener(this);
        controller_ = nullptr;
    }

    static const wchar_t* StateName(MediaState state) {
        switch (state) {
            case MediaState::Loading: return L"MediaLoading";
            case MediaState::Playing: return L"MediaPlaying";
            case MediaState::Paused: return L"MediaPaused";
            case MediaState::Stopped: return L"MediaStopped";
            case MediaState::Aborted: return L"MediaAborted";
            case MediaState::Completed: return L"MediaCompleted";
            case MediaState::LoadFailed: return L"MediaLoadFailed";
        }
        return L"";
    }

    void OnMediaLoaded(CClipInfo& clip) override { Record(L"MediaLoaded", reinterpret_cast<EventArg>(&clip), 0); }
    void OnMediaState(MediaState state, CClipInfo* clip) override {
        Record(StateName(state), reinterpret_cast<EventArg>(clip), 0);
    }
    void OnMediaPosition(const MediaPosition& p) override {
        Record(L"MediaPositionChanged", static_cast<EventArg>(p.position / UNITS), static_cast<EventArg>(p.duration / UNITS));
    }
    void OnMediaSeeked(REFERENCE_TIME position) override { Record(L"MediaSeeked", static_cast<EventArg>(position), 0); }

private:
    void Record(const std::wstring& name, EventArg a1, EventArg a2) {
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) return;
        recorder_.Update(nullptr, name, 0, a1, a2);
    }

    CEventRecorder& recorder_;
    CPlaybackController* controller_ = nullptr;
    std::vector<std::wstring> names_;
};
