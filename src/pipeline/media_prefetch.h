#pragma once
// Media prefetch: opens and probes one file on a thread of its own while the program starts, so
// the load that follows finds the demuxer context ready instead of opening the file on the
// user-interface thread. FFmpeg decodes the first pictures while it probes (tens of milliseconds
// for a 1080p file), which then runs beside the window's creation on the other core.
//
// Use: the start-up calls StartMediaPrefetch with the file the command line will play; the media
// probe asks TakePrefetchedMedia for each file it opens. A guess that turns out wrong costs only
// the work done beside the start-up: the context is closed and the file opened as usual.
//
// Ownership: the prefetched context belongs to this module until TakePrefetchedMedia hands it to
// the caller (who then owns it and closes it with avformat_close_input). DiscardMediaPrefetch
// (and a new start) joins the thread and closes what nobody took.
// Threads: every function may be called from any thread but the prefetch's own; one mutex guards
// the state, and the functions that wait for the prefetch to end wait without holding it.
#include <atomic>
#include <string>

struct AVFormatContext;

// Opens `file` with FFmpeg and reads its stream information exactly as the media probe does:
// demuxer context with generated presentation times, streams probed. `io` (optional, not freed
// on close) reads the bytes instead of the file system. Null on failure; `probe_failed` then
// tells whether the file opened but its stream information could not be read, and `reason` (when
// given) says why in a few words for the user ("invalid data", "file not found"; empty on success).
//
// Without `io`, `file` is a local path, never a URL: only a regular file is opened (a FIFO, a
// folder, a socket or a device fails at once, with a log line), and FFmpeg gets it as
// LocalMediaUrl(file) with the protocol whitelist "file", so a name with a colon
// ("Part2: The End.mp4") is not read as a protocol and nothing inside the file can make FFmpeg
// open another protocol. Addresses (http and the like) need their own way in, with their own
// whitelist, should the player ever play them.
AVFormatContext* OpenAndProbeMedia(const std::string& file, struct AVIOContext* io, bool* probe_failed,
                                   std::string* reason = nullptr);

// A few words for the user on why FFmpeg could not open something, from its error code: "invalid
// data", "file not found", "permission denied", "unknown format", else FFmpeg's own text.
std::string MediaErrorReason(int averror);

// The protocols an address may reach, nested opens included: HLS reads its playlists and segments
// over http(s), https needs tls over tcp, encrypted segments crypto. Nothing else (no file, no
// pipe, no other scheme a hostile list or playlist could name).
inline constexpr char kNetworkProtocolWhitelist[] = "http,https,tcp,tls,crypto,hls";

// Opens an http or https address (`url`, HLS playlists included) and reads its stream information
// as OpenAndProbeMedia does, limited to kNetworkProtocolWhitelist. A read or connection that makes
// no progress for `timeoutMs` fails; a `cancel` flag set from any thread ends every wait within
// FFmpeg's poll step (a tenth of a second). The returned context keeps `cancel` as its interrupt
// callback, so the flag must live as long as the context (it also ends reads made later while
// playing). Null on failure, with a short reason in `why` ("Connection refused", "timed out",
// "cancelled", or the read of the stream information). Blocks: never call it on the
// user-interface thread.
AVFormatContext* OpenAndProbeNetworkMedia(const std::string& url, const std::atomic<bool>* cancel, int timeoutMs,
                                          std::string* why);

// Closes a context OpenAndProbeNetworkMedia returned that nobody adopted.
void CloseOpenedMedia(AVFormatContext* format);

// "file:" and the absolute form of a local path (a relative one is taken from the current folder,
// nothing else of it is changed). Empty when the current folder cannot be read.
std::string LocalMediaUrl(const std::string& path);

// FFmpeg's log settings for the whole process (warnings and worse, repeated lines folded), set once
// before the first thread that could log through FFmpeg starts.
void ConfigureFfmpegLog();

// Starts probing `file` (a path as the media probe gets it) on a new thread. Any earlier
// prefetch is discarded first.
void StartMediaPrefetch(const std::string& file);

// The prefetched context when `file` is the file it was made from (same device, inode, size and
// modification time as when the prefetch began, whatever the spelling of the path), after waiting
// for the prefetch to end; null when there was none, it failed, or it was of another file (then
// it is discarded).
AVFormatContext* TakePrefetchedMedia(const std::string& file);

// Waits for a running prefetch and closes what it opened.
void DiscardMediaPrefetch();
