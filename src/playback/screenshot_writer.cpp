/*
 * Pictures queued by Save pass through a deque to one worker thread, which turns each into a PNG
 * on disk and posts the outcome back. Run takes a job under mutex_ but calls Write with the lock
 * released, so Save never waits for encoding or the disk. Write keeps no state between calls and
 * reports a failure in its result. Answers are queued to context_, so they run on the thread that
 * constructed the writer, which needs a running event loop.
 */
#include "playback/screenshot_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "app/translation.h"
#include "platform/graph/picture_converter.h"

namespace {

// Writes all of `bytes` to a new file; false (and nothing left behind) when it cannot.
bool WriteNewFile(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // One write may take fewer bytes than asked: with 10000 left and 4096 taken, p advances by
    // 4096 and the loop goes round for the other 5904. A call interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

// thread_ is declared last in the class, so the mutex, the queue and the stop flag exist before
// Run can touch them.
CScreenshotWriter::CScreenshotWriter() : context_(std::make_unique<QObject>()), thread_([this] { Run(); }) {}

CScreenshotWriter::~CScreenshotWriter() {
    {
        // Setting the flag under the lock keeps the wake-up from falling between Run's test of its
        // condition and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The join comes before context_ goes, because Run still posts to it while emptying the queue.
    thread_.join();
    // Answers still posted die with their receiver.
    context_.reset();
}

void CScreenshotWriter::Save(CVideoRenderer::NativePicture picture, std::wstring folder, std::wstring fileName,
                             Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({std::move(picture), std::move(folder), std::move(fileName), std::move(done)});
    }
    wake_.notify_one();
}

void CScreenshotWriter::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left to write
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const ScreenshotResult result = Write(job.picture, job.folder, job.fileName);
        if (job.done)
            QMetaObject::invokeMethod(
                context_.get(), [done = std::move(job.done), result] { done(result); }, Qt::QueuedConnection);
    }
}

ScreenshotResult CScreenshotWriter::Write(const CVideoRenderer::NativePicture& picture, const std::wstring& folder,
                                          const std::wstring& fileName) {
    static const char* const kFn = "CScreenshotWriter::Write";
    ScreenshotResult result;
    CPictureConverter::Picture input;
    QImage image;
    CPictureConverter converter;
    if (!CVideoRenderer::DescribePicture(picture, input) ||
        !converter.Convert(input, QSize(input.width, input.height), image)) {
        result.error = TvxTr("Screenshot", "the picture could not be converted");
        return result;
    }
    // The converter pads rows and keeps an even number of them: the file holds the picture alone.
    const QImage shown = image.copy(0, 0, input.width, input.height).convertToFormat(QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!shown.save(&buffer, "PNG")) {
        result.error = TvxTr("Screenshot", "the picture could not be encoded");
        return result;
    }
    if (folder.empty()) {
        result.error = TvxTr("Screenshot", "no pictures folder");
        return result;
    }
    std::error_code ec;
    // ec is not examined: if the folder could not be made, the open below fails and supplies the
    // error text.
    std::filesystem::create_directories(ToFsPath(folder), ec);
    for (int n = 1; n <= 9999; ++n) {
        const std::wstring path = folder + NumberedScreenshotName(fileName, n);
        const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A taken name moves on to the next number; another error ends the search at once.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            result.error = FromAnsi(std::strerror(errno));
            Print(LogSite(kFn, LogLevel::Info), "Screenshot not written: %s (%s)", ToThreadAnsi(path).c_str(),
                  std::strerror(errno));
            return result;
        }
        const bool written = WriteNewFile(fd, png);
        // errno is kept before close can change it. When all bytes went out but close failed, EIO
        // is reported instead.
        const int error = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(ToFsPath(path).c_str());
            result.error = FromAnsi(std::strerror(written ? EIO : error));
            return result;
        }
        result.saved = true;
        result.path = path;
        Print(LogSite(kFn, LogLevel::Info), "Screenshot written: %s", ToThreadAnsi(path).c_str());
        return result;
    }
    result.error = TvxTr("Screenshot", "no free file name");
    return result;
}
