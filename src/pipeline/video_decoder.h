#pragma once
// COrvikVideoDecoder: turns one video packet into one picture in the video pin's sample buffer
// (YV12: Y plane, then V, then U; or RGB24: bottom-up rows of blue, green, red padded to 4 bytes),
// hands at most one pending embedded-subtitle packet per picture to the subtitle renderers and has
// every renderer draw onto the picture.
//
// Ownership: embedded in COrvikVideoStream. Everything it decodes comes from the filter
// (IOrvikPacketSource): the video and subtitle queues and the probe (decoder contexts, scratch
// picture, lock). Its own state is small: the end-of-file drain (below), the reused picture
// conversion context, the colour of the picture delivered last and the picture filter (turn,
// deinterlacing, tone mapping; video_decoder_filter.h), all touched only by the delivery thread.
// Pictures: converted with the colour matrix and range they carry (PictureColor), turned as the
// stream's display matrix says (the pin offers the turned size), deinterlaced one picture per
// field once the stream shows interlaced frames, and PQ/HLG tone-mapped to SDR BT.709.
// Thread: the video pin's delivery thread only.
// Locks: takes the probe's lock from before decoding to after subtitle drawing; peeks/takes the
// video and subtitle queues while holding it (probe lock -> queue lock, the only order used). The
// waits (for five queued packets, and Get on an empty queue) happen without the probe's lock and
// end early when the video queue is aborted (CPacketQueue2::Abort), so a pin can always stop it.
//
// FFmpeg 5.1: send/receive decoding. A packet the decoder accepts is consumed whole (consumed =
// its size); a rejected one is a decode error (consumed 0, the caller goes on with the next
// packet); an empty packet consumed nothing and ends the video. A frame still pending
// in the decoder when a packet is refused with EAGAIN is taken first. Decoding may run on several
// threads (the probe opens the decoder with FFmpeg's automatic thread count), so a picture can come
// out several packets after its own: each picture is stamped from the decoded frame's own
// best-effort time stamp (the packet's stamp, as the container wrote it, goes to FFmpeg with the
// packet), never from the packet just sent.
// End of file: decoders that reorder (B-frames) or look ahead (MPEG-2) hold their last pictures
// back until told that no packet follows. When the end marker is taken the decoder is drained
// (an empty packet sent), and each following call delivers one held picture, stamped one frame
// step after the previous one when it has no time stamp of its own, without touching the queue (its marker is consumed; a Get would
// wait for ever). Only when nothing is left does the call log the end line and return false.
// Draining state is the decoder's only state: Reset clears it, and it also ends by itself as soon
// as the video queue holds packets again or the (flushed) decoder asks for input, which is what a
// seek leaves behind.
// Embedded subtitles: before each picture (delivered or dropped) every queued subtitle packet whose
// time has come is decoded and handed to the renderers, in order.
// Embedded ASS subtitles: the decoder's "ReadOrder,Layer,Style,..." text is rebuilt into a full
// "Dialogue: Layer,Start,End,Style,...,Text" line from the packet's time and the subtitle's display
// times before it is handed over (see BuildDialogueLine).
// Hardening: the conversion writes only when the picture the header describes fits the buffer
// size the caller passes (a header larger than the buffer is an error, not an overflow).
#include <cstddef>
#include <cstdint>
#include <string>

#include "pipeline/packet_source.h"
#include "pipeline/video_decoder_filter.h"
#include "platform/graph/color_scaler.h"
#include "platform/graph/video_color.h"
#include "platform/hresult.h"

struct AVFrame;
struct AVCodecContext;
class CPlaybackInfo;

// The part of the destination's 40-byte bitmap header the decoder uses.
struct VideoBitmapHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative for a top-down bitmap
    std::uint16_t bit_count = 0;
};

// Which video format block a media type carries; decides where its bitmap header lies.
enum class VideoFormatKind { VideoInfo, MPEGVideo, VideoInfo2, MPEG2Video, Other };

class COrvikVideoDecoder {
public:
    COrvikVideoDecoder() = default;
    virtual ~COrvikVideoDecoder();
    COrvikVideoDecoder(const COrvikVideoDecoder&) = delete;
    COrvikVideoDecoder& operator=(const COrvikVideoDecoder&) = delete;
    // Forgets the end-of-file draining state. Delivery thread, or any thread while it is stopped.
    void Reset();
    // After an exact seek: pictures that end at or before `target` (100-ns media time) are
    // decoded but neither converted nor delivered, and frames no other frame refers to are not
    // decoded at all while their packets lie before it; kNoSeekTarget ends that. Set while the
    // delivery thread is stopped (the filter's seek).
    void SetDropBefore(REFERENCE_TIME target);
    REFERENCE_TIME DropBefore() const { return drop_before_; }

    // Bitmap header at byte 48 (VideoInfo, MPEGVideo) or 72 (VideoInfo2, MPEG2Video) of the format
    // block; all zero for other kinds or a block too short to hold it.
    static VideoBitmapHeader ReadBitmapHeader(VideoFormatKind kind, const std::uint8_t* block, std::size_t length);

    // One decode step. False: the video has ended (end marker, aborted queue, or nothing
    // consumed). When a picture was delivered (*picture_completed, *bytes_consumed > 0) start and
    // stop are its 100-ns times: start := the decoded frame's best-effort time stamp (the packet's
    // queue stamp when the frame has none), stop := start + the frame's duration (or the step
    // between the last two pictures).
    bool DecodeFrameToBuffer(IOrvikPacketSource* filter, const VideoBitmapHeader& header, std::uint8_t* buffer,
                             std::size_t buffer_size, int* bytes_consumed, bool* picture_completed,
                             REFERENCE_TIME* start, REFERENCE_TIME* stop, bool rgb);

    // Converts the decoded picture into the buffer as YV12 or RGB24 at the header's size, with the
    // picture's colour (PictureColor): RGB24 with its matrix and range; YV12 keeps both (the
    // sample says which) and pictures of more than 8 bits are dithered down to 8. With `scaler`
    // the conversion context is kept there and reused while sizes, formats and colour stay;
    // without, one is made and freed for this picture.
    static bool copy_buffer(std::uint8_t* buffer, std::size_t buffer_size, AVFrame* picture, AVCodecContext* codec,
                            const VideoBitmapHeader& header, bool rgb, CColorScaler* scaler = nullptr);

    // The colour a picture means: its own matrix and range tags, else the decoder's (the stream's),
    // else what peers assume for an untagged stream: BT.709 for HD (1280 wide or more than 576
    // lines), BT.601 below; limited range unless tagged full or a JPEG-range (yuvj) format.
    static VideoColor PictureColor(const AVFrame* picture, const AVCodecContext* codec);
    // The colour of the picture delivered last (delivery thread).
    VideoColor DeliveredColor() const { return delivered_color_; }

    // Bytes the picture the header describes takes in the buffer (0 when the header is unusable).
    static std::size_t DestinationSize(const VideoBitmapHeader& header, bool rgb);

    // "Dialogue: Layer,Start,End,Style,Name,MarginL,MarginR,MarginV,Effect,Text" from the
    // decoder's "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text". Times in ms.
    // A text that already starts with "Dialogue:" is returned unchanged.
    static std::string BuildDialogueLine(const char* decoder_text, std::int64_t start_ms, std::int64_t end_ms);

private:
    // Converts the picture in the probe's scratch frame, hands over a pending subtitle and draws
    // the renderers. Probe lock held.
    void DeliverPicture(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* picture,
                        const VideoBitmapHeader& header, std::uint8_t* buffer, std::size_t buffer_size,
                        REFERENCE_TIME start, bool rgb);
    // One step of the end-of-file drain: a picture, nothing left (end line logged), or the
    // decoder asks for input (it was flushed: decode packets again).
    enum class DrainResult { Picture, Ended, NotDraining };
    DrainResult DrainStep(IOrvikPacketSource* filter, const VideoBitmapHeader& header, std::uint8_t* buffer,
                          std::size_t buffer_size, int* bytes_consumed, bool* picture_completed, REFERENCE_TIME* start,
                          REFERENCE_TIME* stop, bool rgb);
    void NoteStart(REFERENCE_TIME start);
    // The picture's 100-ns time from its best-effort time stamp; `fallback` when it has none.
    REFERENCE_TIME PictureTime(CPlaybackInfo* probe, const AVFrame* picture, REFERENCE_TIME fallback) const;
    REFERENCE_TIME PictureDuration(CPlaybackInfo* probe, const AVFrame* picture) const;
    // True (and the subtitles up to `start` handed over) when an exact seek drops this picture;
    // false ends the dropping. Probe lock held.
    bool DropPicture(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* picture, REFERENCE_TIME start,
                     REFERENCE_TIME stop);
    // The picture to show for a decoded one: itself, or what the filter chain it needs (turn,
    // deinterlacing, tone mapping) makes of it; null while the filter holds it back.
    AVFrame* Prepare(CPlaybackInfo* probe, AVCodecContext* codec, AVFrame* picture);
    AVFrame* NextFiltered();  // the filter's next picture, or null
    // Times, the exact-seek drop and delivery of a picture to show.
    void Show(IOrvikPacketSource* filter, AVCodecContext* codec, AVFrame* shown, REFERENCE_TIME fallback,
              const VideoBitmapHeader& header, std::uint8_t* buffer, std::size_t buffer_size, bool* picture_completed,
              REFERENCE_TIME* start, REFERENCE_TIME* stop, bool rgb);

    // Delivery thread only (Reset: while it is stopped).
    bool draining_ = false;                       // the end marker was taken and the decoder told so
    REFERENCE_TIME last_start_ = 0;               // start of the last decoded packet
    REFERENCE_TIME frame_step_ = 0;               // distance between the last two pictures' starts
    REFERENCE_TIME drop_before_ = kNoSeekTarget;  // see SetDropBefore
    // The last picture an exact seek dropped (a reference, no copy): shown when the video ends
    // before the target, so a seek past the end still shows the last picture.
    AVFrame* held_ = nullptr;
    REFERENCE_TIME held_start_ = 0;
    // The picture conversion context, reused from picture to picture: making and freeing one per
    // picture cost about a tenth of the 1080p decode time (its buffers are mapped and unmapped
    // each time). Freed with the decoder.
    CColorScaler scaler_;
    VideoColor delivered_color_;
    // Pictures that need more than a conversion go through the filter (video_decoder_filter.h);
    // filtered_ holds the one being delivered. deinterlace_: the stream showed interlaced frames.
    CPictureFilter filter_;
    AVFrame* filtered_ = nullptr;
    bool deinterlace_ = false;
};

// Guarded subtitle decode: returns avcodec_decode_subtitle2's result, -1 (and the log line) when
// it throws.
struct AVSubtitle;
struct AVPacket;
int avcodec_decode_subtitle2_seh(AVCodecContext* codec, AVSubtitle* subtitle, int* got, AVPacket* packet);
