#pragma once
// IOrvikPacketSource: what the output pins and the decoders know of the source filter. The source
// filter (COrvikSource) implements it and hands itself to the pins it creates; the decoder tests
// use a small stand-in. Knowing the source only through this interface keeps the pins and the
// decoders free of the filter's header (the filter includes the pins, never the reverse).
//
// Threads: the queue and probe accessors, VideoNotReady, TakeAudioPacket, VideoStart and
// AudioStart are called from the delivery threads; Seek from the application thread (a pin's
// ChangeStart). Ownership: the source owns everything handed out here; the pointers stay valid
// while the source lives.
#include "platform/hresult.h"

struct AVPacket;
class CPlaybackInfo;
class CPacketQueue2;
class CPacketQueueVideo;
class CPacketQueueSubtitle;
class CSeekableStream;

class IOrvikPacketSource {
public:
    virtual ~IOrvikPacketSource() = default;
    virtual CPlaybackInfo* Probe() = 0;
    virtual CPacketQueueVideo* VideoQueue() = 0;        // null without video
    virtual CPacketQueueSubtitle* SubtitleQueue() = 0;  // null without an embedded subtitle stream
    virtual CPacketQueue2* AudioQueue() = 0;            // null without audio
    // True while the video queue holds 1 to 4 packets and its oldest is a real packet.
    virtual bool VideoNotReady() = 0;
    // Takes the next audio packet, waiting as Get on the audio queue does. False at the end of
    // the audio and when the wait was aborted or flushed (the queue's WasInterrupted tells which).
    virtual bool TakeAudioPacket(AVPacket* packet) = 0;
    // Time of the first queued video packet and of the first audio packet after the last load or
    // seek (100-ns units). The audio start is the origin of every sample time.
    virtual REFERENCE_TIME VideoStart() const = 0;
    virtual REFERENCE_TIME AudioStart() const = 0;
    // Carries out a seek requested through `pin` (application thread). E_NOTIMPL unless `pin` is
    // the pin whose seeks the source carries out.
    virtual HRESULT Seek(REFERENCE_TIME position, CSeekableStream* pin) = 0;
};
