#include "platform/sys/instance_checker.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/file_path.h"
#include "app/logger.h"

namespace {

constexpr char kSocketSuffix[] = ".sock";
constexpr char kActivateMessage[] = "activate";
constexpr int kRequestTimeoutMs = 1000;  // a peer gets this long to send its request
constexpr int kConnectTimeoutMs = 1000;  // a second start waits at most this long to be heard
// How long a starting player keeps retrying while only shared (probing) locks stand in its way.
constexpr int kSharedContentionLimitMs = 2000;

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A name is used as a single path component: no separators, not "." or "..".
bool ValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.size() + sizeof kSocketSuffix < 200;
}

// Opens an existing file inside the guard folder without following links and checks that it is
// ours and of the expected kind. `create` makes a missing regular file with mode 0600.
int OpenOwnedFile(int dirFd, const std::string& name, bool create) {
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (create) flags |= O_CREAT;
    int fd = ::openat(dirFd, name.c_str(), flags, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        Print(LogSite("CInstanceChecker::Open", LogLevel::Error),
              "Guard file %s is not a regular file of this user; ignored", name.c_str());
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    // Clear O_NONBLOCK (used only so that opening a planted FIFO cannot hang).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Builds an address for a socket inside the folder open as dirFd. The /proc/self/fd form binds
// and connects inside the very folder we checked, and stays short however long the folder path
// is (sun_path holds only 108 bytes); without /proc the full path is used when it fits.
bool SocketAddress(int dirFd, const std::string& folderPath, const std::string& socketName, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    char viaProc[64 + 256];
    std::snprintf(viaProc, sizeof viaProc, "/proc/self/fd/%d/%s", dirFd, socketName.c_str());
    std::string chosen;
    char probe[64];
    std::snprintf(probe, sizeof probe, "/proc/self/fd/%d", dirFd);
    if (::access(probe, F_OK) == 0)
        chosen = viaProc;
    else
        chosen = folderPath + socketName;
    if (chosen.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, chosen.c_str(), chosen.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

// The activation handler: allocated once and never freed, so that a listener thread of a holder
// that is never destroyed can still use it while static objects are torn down at exit.
struct HandlerSlot {
    std::mutex lock;
    CInstanceChecker::ActivationHandler handler;
    CInstanceChecker::OpenHandler open;
};
HandlerSlot& Handler() {
    static HandlerSlot* slot = new HandlerSlot;
    return *slot;
}

void CallActivationHandler(const std::vector<std::string>& files) {
    HandlerSlot& slot = Handler();
    std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.handler) {
        slot.handler();
    } else {
        Print(LogSite("CInstanceChecker::Listen", LogLevel::Info),
              "Activation request before a window was registered; nothing to activate");
    }
    if (files.empty()) return;
    if (slot.open)
        slot.open(files);
    else
        Print(LogSite("CInstanceChecker::Listen", LogLevel::Info), "%zu handed-over files dropped: nothing opens them",
              files.size());
}

std::mutex& HolderLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
CInstanceGuardHolder* g_holder = nullptr;  // guarded by HolderLock()

}  // namespace

// ---------------------------------------------------------------------------------------------
// Guard folder

namespace tvx::guard_detail {

std::string FallbackGuardFolder() {
    // $XDG_CACHE_HOME/tvx, or ~/.cache/tvx: a folder under the user's own home. A name in the
    // shared /tmp could be taken first by another user, who would then switch the guard off.
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/')
            home = h;
        else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
        if (home.empty()) return std::string();
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        cache = home + "/.cache";
    }
    while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
    return cache + "/tvx";
}

int OpenGuardFolder(const char* runtimeDir, const std::string& fallbackBase, bool create, std::string& path) {
    const uid_t uid = ::getuid();
    if (runtimeDir && runtimeDir[0] == '/') {
        int fd = ::open(runtimeDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == uid && (st.st_mode & 077) == 0) {
            path = runtimeDir;
            if (path.back() != '/') path += '/';
            return fd;
        }
        if (fd >= 0) ::close(fd);
        Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Info),
              "XDG_RUNTIME_DIR %s is not a private folder of this user; using %s", runtimeDir, fallbackBase.c_str());
    }
    const std::size_t slash = fallbackBase.rfind('/');
    if (fallbackBase.empty() || fallbackBase[0] != '/' || slash == std::string::npos ||
        slash + 1 >= fallbackBase.size())
        return -1;
    const std::string parent = slash == 0 ? std::string("/") : fallbackBase.substr(0, slash);
    const std::string leaf = fallbackBase.substr(slash + 1);
    // The parent (~/.cache) may be a link the user made; what it leads to must be the user's own
    // (or the system's), so nobody else can swap the guard folder inside it.
    if (create) CreateFolders(FromFsPath(parent + "/"));
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        if (errno != ENOENT)
            Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Error), "Cannot open %s (%s)", parent.c_str(),
                  std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(parentFd, &st) != 0 || (st.st_uid != uid && st.st_uid != 0) ||
        ((st.st_mode & 022) != 0 && st.st_uid != uid && (st.st_mode & S_ISVTX) == 0)) {
        Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Error),
              "Folder %s is not this user's own; no guard folder in it", parent.c_str());
        ::close(parentFd);
        return -1;
    }
    if (create && ::mkdirat(parentFd, leaf.c_str(), 0700) != 0 && errno != EEXIST) {
        ::close(parentFd);
        return -1;
    }
    // Never through a link, and only a folder of this user: what another user made under that
    // name is refused rather than used.
    const int fd = ::openat(parentFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    if (fd < 0) {
        if (errno != ENOENT)
            Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Error), "Cannot open guard folder %s (%s)",
                  fallbackBase.c_str(), std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || st.st_uid != uid) {
        Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Error),
              "Guard folder %s belongs to another user; refused", fallbackBase.c_str());
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0700) {
        // Ours but too open (or odd): repair through the descriptor we checked.
        if (::fchmod(fd, 0700) != 0) {
            ::close(fd);
            return -1;
        }
        Print(LogSite("CInstanceChecker::GuardFolder", LogLevel::Info), "Guard folder %s repaired to mode 0700",
              fallbackBase.c_str());
    }
    path = fallbackBase;
    if (path.back() != '/') path += '/';
    return fd;
}

}  // namespace tvx::guard_detail

static int OpenGuardFolderForProcess(bool create, std::string& path) {
    return tvx::guard_detail::OpenGuardFolder(std::getenv("XDG_RUNTIME_DIR"), tvx::guard_detail::FallbackGuardFolder(),
                                              create, path);
}

std::string CInstanceChecker::GuardFolder(bool create) {
    std::string path;
    int fd = OpenGuardFolderForProcess(create, path);
    if (fd < 0) return std::string();
    ::close(fd);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Process holder

struct CInstanceGuardHolder::State {
    std::mutex lock;  // guards the fields below against HoldsGuard() from other threads
    int dirFd = -1;
    int lockFd = -1;
    int listenFd = -1;
    int wakeFd = -1;  // eventfd: wakes the listener for shutdown
    std::string socketName;
    std::string folderPath;
    std::thread listener;

    void Listen();
    void ServeOne(int fd);
    bool StartListening();
    void Shutdown();
};

void CInstanceGuardHolder::State::ServeOne(int fd) {
    if (!PeerIsSameUser(fd)) {
        Print(LogSite("CInstanceChecker::Listen", LogLevel::Error), "Activation request from another user refused");
        return;
    }
    // One byte more than a request may have: reading it tells a request that is too long.
    std::string request(CInstanceChecker::kMaxActivationRequestBytes + 1, '\0');
    size_t got = 0;
    bool ended = false;
    const long long deadline = NowMs() + kRequestTimeoutMs;
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = ::recv(fd, request.data() + got, request.size() - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n == 0) ended = true;  // end of the request: the client closed
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == request.size()) break;
    }
    request.resize(got);
    if (got > CInstanceChecker::kMaxActivationRequestBytes) {
        Print(LogSite("CInstanceChecker::Listen", LogLevel::Error),
              "Activation request longer than %zu bytes refused", CInstanceChecker::kMaxActivationRequestBytes);
        return;
    }
    bool valid = false;
    std::vector<std::string> files = CInstanceChecker::ParseActivationRequest(request, valid);
    if (!valid) {
        Print(LogSite("CInstanceChecker::Listen", LogLevel::Error),
              "Unknown request on the activation socket ignored (%zu bytes)", got);
        return;
    }
    if (!ended && !files.empty()) {
        // Cut off by the time-out: the last path may be cut short.
        files.pop_back();
    }
    Print(LogSite("CInstanceChecker::Listen", LogLevel::Info), "Activation requested (%zu files)", files.size());
    CallActivationHandler(files);
}

void CInstanceGuardHolder::State::Listen() {
    for (;;) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;  // shutdown
        if (p[0].revents & (POLLERR | POLLNVAL)) return;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        ServeOne(fd);
        ::close(fd);
    }
}

bool CInstanceGuardHolder::State::StartListening() {
    // We hold the lock: whatever socket file is there was left by a player that ended.
    ::unlinkat(dirFd, socketName.c_str(), 0);
    sockaddr_un addr;
    if (!SocketAddress(dirFd, folderPath, socketName, addr)) return false;
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) return false;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 8) != 0) {
        Print(LogSite("CInstanceChecker::RegisterFirstInstance", LogLevel::Error),
              "Activation socket %s%s unavailable (%s)", folderPath.c_str(), socketName.c_str(), std::strerror(errno));
        CloseFd(listenFd);
        return false;
    }
    ::fchmodat(dirFd, socketName.c_str(), 0600, 0);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        CloseFd(listenFd);
        return false;
    }
    listener = std::thread([this] {
        pthread_setname_np(pthread_self(), "tvx-activate");
        Listen();
    });
    return true;
}

void CInstanceGuardHolder::State::Shutdown() {
    if (listener.joinable()) {
        uint64_t one = 1;
        ssize_t w = ::write(wakeFd, &one, sizeof one);
        (void)w;
        listener.join();
    }
    if (listenFd >= 0) {
        ::unlinkat(dirFd, socketName.c_str(), 0);
        CloseFd(listenFd);
    }
    CloseFd(wakeFd);
    // Closing the last descriptor of the lock file drops the lock.
    CloseFd(lockFd);
    CloseFd(dirFd);
}

CInstanceGuardHolder::CInstanceGuardHolder() : state_(std::make_unique<State>()) {
    std::lock_guard<std::mutex> guard(HolderLock());
    if (!g_holder) g_holder = this;
}

CInstanceGuardHolder::~CInstanceGuardHolder() {
    {
        std::lock_guard<std::mutex> guard(HolderLock());
        if (g_holder == this) g_holder = nullptr;
    }
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->Shutdown();
}

bool CInstanceGuardHolder::HoldsGuard() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->lockFd >= 0;
}

CInstanceGuardHolder* CInstanceGuardHolder::Current() {
    std::lock_guard<std::mutex> guard(HolderLock());
    return g_holder;
}

// ---------------------------------------------------------------------------------------------
// Guard object

CInstanceChecker::CInstanceChecker() = default;

CInstanceChecker::~CInstanceChecker() { Close(); }

void CInstanceChecker::Close() {
    CloseFd(lock_fd_);
    CloseFd(dir_fd_);
    owns_lock_ = false;
}

bool CInstanceChecker::Open(const std::wstring& name, bool create) {
    std::string utf8 = ToFsPath(name);
    if (lock_fd_ >= 0 && utf8 == name_) return true;
    Close();
    if (!ValidName(utf8)) return false;
    std::string folder;
    dir_fd_ = OpenGuardFolderForProcess(create, folder);
    if (dir_fd_ < 0) return false;
    lock_fd_ = OpenOwnedFile(dir_fd_, utf8, create);
    if (lock_fd_ < 0) {
        CloseFd(dir_fd_);
        return false;
    }
    name_ = utf8;
    return true;
}

bool CInstanceChecker::FindRunningInstance(const std::wstring& name) {
    if (owns_lock_ && ToFsPath(name) == name_) return false;
    if (!Open(name, true)) {
        Print(LogSite("CInstanceChecker::FindRunningInstance", LogLevel::Error),
              "No usable guard folder; running without the single-instance guard");
        return false;
    }
    const long long deadline = NowMs() + kSharedContentionLimitMs;
    for (int attempt = 0;; ++attempt) {
        if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
            owns_lock_ = true;
            return false;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            Print(LogSite("CInstanceChecker::FindRunningInstance", LogLevel::Error),
                  "flock failed (%s); running without the single-instance guard", std::strerror(errno));
            return false;
        }
        // Someone holds a lock. A shared lock we can get means only probes (Patchwell) are in
        // the way; they let go at once. A shared lock we cannot get means a player holds it.
        if (::flock(lock_fd_, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return true;
            if (errno != EINTR) return false;
            continue;
        }
        ::flock(lock_fd_, LOCK_UN);
        if (NowMs() > deadline) {
            Print(LogSite("CInstanceChecker::FindRunningInstance", LogLevel::Error),
                  "Guard kept busy by shared locks; treating it as held");
            return true;
        }
        // Spread the retries of two starts that meet here so that one of them wins.
        SleepMs(1 + static_cast<int>((::getpid() + attempt) % 5));
    }
}

pid_t CInstanceChecker::ActivateRunningInstance(const std::vector<std::string>& files) {
    if (lock_fd_ < 0 || owns_lock_) {
        Close();
        return 0;
    }
    // The process id the player stored; it is only reported, never signalled.
    char buf[32] = {};
    ssize_t n = ::pread(lock_fd_, buf, sizeof buf - 1, 0);
    long pid = 0;
    if (n > 0) {
        char* end = nullptr;
        pid = std::strtol(buf, &end, 10);
        if (end == buf || pid <= 0 || pid > 0x3fffffff) pid = 0;
    }
    const std::string socketName = name_ + kSocketSuffix;
    bool delivered = false;
    struct stat st;
    if (pid != 0 && ::fstatat(dir_fd_, socketName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == ::getuid()) {
        std::string folder;  // only needed when /proc is missing
        {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd_);
            char target[4096];
            ssize_t len = ::readlink(link, target, sizeof target - 1);
            if (len > 0)
                folder.assign(target, static_cast<size_t>(len)), folder += '/';
            else
                folder = GuardFolder(false);
        }
        sockaddr_un addr;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && SocketAddress(dir_fd_, folder, socketName, addr)) {
            // A local stream connect either completes at once or fails with EAGAIN while the
            // listener's backlog is full (a busy or hung player): retry until the time-out.
            const long long deadline = NowMs() + kConnectTimeoutMs;
            int r;
            while ((r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) != 0 &&
                   (errno == EAGAIN || errno == EINTR) && NowMs() < deadline)
                SleepMs(10);
            if (r == 0 && PeerIsSameUser(fd)) {
                const std::string request = ActivationRequest(files);
                std::size_t sent = 0;
                const long long sendDeadline = NowMs() + kConnectTimeoutMs;
                while (sent < request.size()) {
                    const long long left = sendDeadline - NowMs();
                    pollfd p{fd, POLLOUT, 0};
                    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) break;
                    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
                    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
                delivered = sent == request.size();
            }
        }
        if (fd >= 0) ::close(fd);
    }
    if (!delivered)
        Print(LogSite("CInstanceChecker::ActivateRunningInstance", LogLevel::Error),
              "The running player (pid %ld) could not be asked to come forward", pid);
    Close();
    return delivered ? static_cast<pid_t>(pid) : 0;
}

bool CInstanceChecker::RegisterFirstInstance(const std::wstring& name) {
    if (!owns_lock_ || ToFsPath(name) != name_) {
        if (FindRunningInstance(name)) return false;
        if (!owns_lock_) return false;  // no usable guard
    }
    CInstanceGuardHolder* holder = CInstanceGuardHolder::Current();
    if (!holder) {
        // Nobody made a holder: keep the guard for the rest of the process in one that is never
        // destroyed; the kernel drops the lock at exit.
        holder = new CInstanceGuardHolder;
        if (CInstanceGuardHolder::Current() != holder) {
            delete holder;
            holder = CInstanceGuardHolder::Current();
        }
    }
    std::lock_guard<std::mutex> guard(holder->state_->lock);
    CInstanceGuardHolder::State& s = *holder->state_;
    if (s.lockFd >= 0) {
        Print(LogSite("CInstanceChecker::RegisterFirstInstance", LogLevel::Error), "The process already holds a guard");
        return false;
    }
    char pidText[32];
    int len = std::snprintf(pidText, sizeof pidText, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(lock_fd_, 0) != 0 || ::pwrite(lock_fd_, pidText, len, 0) != len)
        Print(LogSite("CInstanceChecker::RegisterFirstInstance", LogLevel::Error),
              "Cannot write the process id into the guard file (%s)", std::strerror(errno));
    s.lockFd = lock_fd_;
    s.dirFd = dir_fd_;
    s.socketName = name_ + kSocketSuffix;
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd_);
        char target[4096];
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        s.folderPath = n > 0 ? std::string(target, static_cast<size_t>(n)) + "/" : GuardFolder(false);
    }
    lock_fd_ = -1;
    dir_fd_ = -1;
    owns_lock_ = false;
    if (!s.StartListening())
        Print(LogSite("CInstanceChecker::RegisterFirstInstance", LogLevel::Error),
              "Holding the guard without activation");
    return true;
}

bool CInstanceChecker::IsInstanceRunning(const std::wstring& name) {
    const std::string utf8 = ToFsPath(name);
    if (!ValidName(utf8)) return false;
    std::string folder;
    int dirFd = OpenGuardFolderForProcess(false, folder);
    if (dirFd < 0) return false;
    int fd = OpenOwnedFile(dirFd, utf8, false);
    ::close(dirFd);
    if (fd < 0) return false;
    bool running = false;
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            break;
        }
        if (errno == EINTR) continue;
        running = errno == EWOULDBLOCK;
        break;
    }
    ::close(fd);
    return running;
}

std::string CInstanceChecker::ActivationRequest(const std::vector<std::string>& files) {
    std::string request = kActivateMessage;
    std::size_t count = 0;
    for (const std::string& file : files) {
        if (file.empty() || file[0] != '/' || file.size() > kMaxHandedOverPathBytes ||
            file.find('\0') != std::string::npos || count == kMaxHandedOverFiles ||
            request.size() + 1 + file.size() > kMaxActivationRequestBytes) {
            Print(LogSite("CInstanceChecker::ActivateRunningInstance", LogLevel::Error),
                  "Not handed over (not an absolute path, or too many or too long): %s", file.c_str());
            continue;
        }
        request += '\0';
        request += file;
        ++count;
    }
    return request;
}

std::vector<std::string> CInstanceChecker::ParseActivationRequest(const std::string& request, bool& valid) {
    std::vector<std::string> files;
    const std::size_t head = sizeof kActivateMessage - 1;
    valid = request == kActivateMessage || request == std::string(kActivateMessage) + "\n" ||
            (request.size() > head && request.compare(0, head, kActivateMessage) == 0 && request[head] == '\0');
    if (!valid || request.size() <= head + 1 || request[head] != '\0') return files;
    std::size_t start = head + 1;
    while (start <= request.size()) {
        std::size_t end = request.find('\0', start);
        if (end == std::string::npos) end = request.size();
        std::string file = request.substr(start, end - start);
        if (file.empty() || file[0] != '/' || file.size() > kMaxHandedOverPathBytes || files.size() == kMaxHandedOverFiles)
            Print(LogSite("CInstanceChecker::Listen", LogLevel::Error),
                  "Handed-over item dropped (not an absolute path, or too many or too long; %zu bytes)", file.size());
        else
            files.push_back(std::move(file));
        start = end + 1;
    }
    return files;
}

void CInstanceChecker::SetOpenHandler(OpenHandler handler) {
    HandlerSlot& slot = Handler();
    OpenHandler old;
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        old.swap(slot.open);
        slot.open = std::move(handler);
    }
}

void CInstanceChecker::SetActivationHandler(ActivationHandler handler) {
    HandlerSlot& slot = Handler();
    ActivationHandler old;
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        old.swap(slot.handler);
        slot.handler = std::move(handler);
    }
    // `old` (and whatever it captured) is destroyed outside the lock.
}
