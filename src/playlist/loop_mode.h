#pragma once
// Loop modes: which row becomes active next. Each mode is a process-wide singleton without data,
// created on first use and never destroyed; modes are compared by identity.
//
//   class                      keyword                First   Last    Previous      Next          HasPrev  HasNext
//   CLoopModeSingleFileOnce    "single_file_no_loop"  -       -       -             -             false    false
//   CLoopModeSingleFileLoop    "single_file_loop"     -       -       -             -             true     true
//   CLoopModePlaylistOnce      "playlist_no_loop"     row 0   row n-1 a-1, wrap     a+1, wrap     a > 0    a < n-1
//   CLoopModePlaylistLoop      "playlist_loop"        row 0   row n-1 a-1, wrap     a+1, wrap     true     true
//   CLoopModePlaylistShuffle   "playlist_shuffle"     -       -       random row    random row    true     true
// ("-": the active row does not change.) Every navigation returns the record of the active row
// afterwards. A random row is rand() % n; it may be the active row again.
//
// Threads: user-interface thread only (the modes act on the operator's adapter).
#include <string>

class CClipInfo;
class CPlaylistOperator;

class ILoopMode {
public:
    virtual std::wstring GetName() const = 0;
    virtual CClipInfo* GetCurrent(CPlaylistOperator& op);
    virtual CClipInfo* First(CPlaylistOperator& op);
    virtual CClipInfo* Last(CPlaylistOperator& op);
    virtual CClipInfo* Previous(CPlaylistOperator& op);
    virtual CClipInfo* Next(CPlaylistOperator& op);
    virtual bool HasPrevious(CPlaylistOperator& op);
    virtual bool HasNext(CPlaylistOperator& op);
    virtual ~ILoopMode() = default;
};

class CLoopModeSingleFileOnce : public ILoopMode {
public:
    static CLoopModeSingleFileOnce* Instance();
    std::wstring GetName() const override { return L"single_file_no_loop"; }
    bool HasPrevious(CPlaylistOperator&) override { return false; }
    bool HasNext(CPlaylistOperator&) override { return false; }
};

class CLoopModeSingleFileLoop : public ILoopMode {
public:
    static CLoopModeSingleFileLoop* Instance();
    std::wstring GetName() const override { return L"single_file_loop"; }
    bool HasPrevious(CPlaylistOperator&) override { return true; }
    bool HasNext(CPlaylistOperator&) override { return true; }
};

class CLoopModePlaylistOnce : public ILoopMode {
public:
    static CLoopModePlaylistOnce* Instance();
    std::wstring GetName() const override { return L"playlist_no_loop"; }
    CClipInfo* First(CPlaylistOperator& op) override;
    CClipInfo* Last(CPlaylistOperator& op) override;
    CClipInfo* Previous(CPlaylistOperator& op) override;
    CClipInfo* Next(CPlaylistOperator& op) override;
    bool HasPrevious(CPlaylistOperator& op) override;
    bool HasNext(CPlaylistOperator& op) override;
};

class CLoopModePlaylistLoop : public CLoopModePlaylistOnce {
public:
    static CLoopModePlaylistLoop* Instance();
    std::wstring GetName() const override { return L"playlist_loop"; }
    bool HasPrevious(CPlaylistOperator&) override { return true; }
    bool HasNext(CPlaylistOperator&) override { return true; }
};

class CLoopModePlaylistShuffle : public ILoopMode {
public:
    static CLoopModePlaylistShuffle* Instance();
    std::wstring GetName() const override { return L"playlist_shuffle"; }
    CClipInfo* Previous(CPlaylistOperator& op) override;
    CClipInfo* Next(CPlaylistOperator& op) override;
    bool HasPrevious(CPlaylistOperator&) override { return true; }
    bool HasNext(CPlaylistOperator&) override { return true; }
};
