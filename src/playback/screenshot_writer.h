#pragma once
// CScreenshotWriter: turns pictures into PNG files off the user-interface thread. Each job is a
// picture at the video's own size as the video renderer last showed it (its bytes copied, so the
// renderer goes on); the writer's thread converts it to RGB, encodes the PNG and writes it into
// the folder (made when missing) under the first free name (NumberedScreenshotName: an existing
// file is never replaced; the name is taken with O_EXCL, so two writers cannot race for it).
// The answer is posted to the user-interface thread.
//
// Ownership: the playback controller owns one (made on the first screenshot).
// Threads: Save and the destructor on the user-interface thread; one worker thread of its own,
// which finishes the jobs already queued before the destructor returns. An answer is dropped when
// the writer is destroyed before the event loop delivers it.
// Lock: mutex_ guards the queue and the stop flag (leaf).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/graph/video_renderer.h"
#include "playback/screenshot.h"

class QObject;

class CScreenshotWriter {
public:
    using Done = std::function<void(const ScreenshotResult&)>;

    CScreenshotWriter();
    ~CScreenshotWriter();
    CScreenshotWriter(const CScreenshotWriter&) = delete;
    CScreenshotWriter& operator=(const CScreenshotWriter&) = delete;

    // Queues the picture for `folder` + a free form of `fileName`; `done` runs on the
    // user-interface thread afterwards (may be empty).
    void Save(CVideoRenderer::NativePicture picture, std::wstring folder, std::wstring fileName, Done done);

    // The work of one job, on the calling thread: convert, encode, write. For the worker and tests.
    static ScreenshotResult Write(const CVideoRenderer::NativePicture& picture, const std::wstring& folder,
                                  const std::wstring& fileName);

private:
    struct Job {
        CVideoRenderer::NativePicture picture;
        std::wstring folder;
        std::wstring fileName;
        Done done;
    };
    void Run();

    std::unique_ptr<QObject> context_;  // the answers' receiver on the user-interface thread
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};
