#pragma once
// The engine's transport interface. Implemented by CEngineDS; user-interface thread only.
class CClipInfo;

class IPlayback {
public:
    // True when the graph is ready, false on failure (a "LoadFailed" event has then been raised,
    // except for a null record or a missing engine window, which raise nothing).
    virtual bool Load(CClipInfo* clip) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Run() = 0;
    virtual void Stop() = 0;
    virtual void SetPosition(double seconds) = 0;
    // Current position in whole seconds.
    virtual double GetPosition() = 0;
    virtual void SetMute(int flag) = 0;
    virtual int GetMute() = 0;
    // 0 to 100.
    virtual void SetVolume(int volume) = 0;
    virtual int GetVolume() = 0;
    virtual ~IPlayback() = default;
};
