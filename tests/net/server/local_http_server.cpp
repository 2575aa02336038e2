/*
 * Runs an accept thread that hands each connection to a worker thread, which reads one request,
 * records it and answers from the route table. Waits for input go through WaitReadable, which also
 * polls a wake pipe, so Stop can end threads that are idle or stalled. Routes, recorded requests
 * and the worker list are shared under one mutex, while the counters are atomic. Start has to
 * succeed before the base URL carries a usable port.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tvx::test {

namespace {

bool SendAll(int fd, const char* data, std::size_t size, std::atomic<std::uint64_t>* counter) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Counted after each partial send, so bytes sent before a client hangs up are still
        // included.
        if (counter) *counter += static_cast<std::uint64_t>(n);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

HttpRoute HttpRoute::Ok(std::string body, std::string contentType) {
    HttpRoute r;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

HttpRoute HttpRoute::Redirect(const std::string& location, int status) {
    HttpRoute r;
    r.status = status;
    r.headers.emplace_back("Location", location);
    return r;
}

// Destroying a std::thread that is still joinable calls std::terminate, so the threads have to be
// joined here.
CLocalHttpServer::~CLocalHttpServer() { Stop(); }

bool CLocalHttpServer::Start() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it chose.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    if (::listen(listen_fd_, 16) != 0) return false;
    socklen_t len = sizeof addr;
    if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket is listening and port_ is set. A client connecting right after
    // Start returns waits in the backlog until accepted.
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void CLocalHttpServer::Stop() {
    // The flag is never reset, so later calls return at once and an object serves one Start and
    // Stop cycle.
    if (stopping_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char c = 'x';
        (void)!::write(wake_[1], &c, 1);
    }
    // The acceptor goes first, because it is what adds to workers_; after this join the list can't
    // grow.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but joined without it: a worker in Serve may still need mutex_,
        // and joining while holding it would deadlock.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    listen_fd_ = -1;
}

std::string CLocalHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::wstring CLocalHttpServer::BaseUrlW() const {
    const std::string s = BaseUrl();
    // Widening char by char is enough because the URL is plain ASCII.
    return std::wstring(s.begin(), s.end());
}

// Replaces an existing entry, so a target occurs at most once in routes_.
void CLocalHttpServer::SetRoute(const std::string& target, HttpRoute route) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& r : routes_) {
        if (r.first == target) {
            r.second = std::move(route);
            return;
        }
    }
    routes_.emplace_back(target, std::move(route));
}

std::vector<HttpRequestSeen> CLocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> CLocalHttpServer::Targets() const {
    std::vector<std::string> targets;
    for (const auto& r : Requests()) targets.push_back(r.target);
    return targets;
}

// True when fd has something to read (or was closed); false when the server is stopping.
bool CLocalHttpServer::WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        // The wake byte is never read, so the pipe stays readable for every thread that polls it.
        // Checking it first lets a stop win over pending data.
        if (n < 0 || (fds[1].revents & POLLIN)) return false;
        // Any event counts, including hang-up and error; the caller's next recv or accept4 reports
        // what happened.
        if (fds[0].revents) return true;
    }
}

void CLocalHttpServer::AcceptLoop() {
    for (;;) {
        if (!WaitReadable(listen_fd_)) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Finished threads stay in the list until Stop joins them.
        workers_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

void CLocalHttpServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    // Headers may arrive in pieces, so the whole text is searched after each read. The size limit
    // ends the loop for a client that never sends a blank line.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (!WaitReadable(fd)) return;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequestSeen seen;
    const std::size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t s1 = line.find(' ');
    const std::size_t s2 = line.find(' ', s1 == std::string::npos ? 0 : s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) return;
    seen.method = line.substr(0, s1);
    // For "GET /a HTTP/1.1", s1 is 3 and s2 is 6, so the target is the 2 characters from index 4:
    // "/a".
    seen.target = line.substr(s1 + 1, s2 - s1 - 1);
    seen.headers = request.substr(lineEnd + 2, request.find("\r\n\r\n") - lineEnd - 2);

    HttpRoute route;
    route.status = 404;
    route.body = "not found";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any reply goes out, so a client that has its response can already find
        // the request in Requests().
        requests_.push_back(seen);
        for (const auto& r : routes_) {
            // Copied so that sending needs no lock and a later SetRoute can't alter this response.
            if (r.first == seen.target) route = r.second;
        }
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
    for (const auto& h : route.headers) head += h.first + ": " + h.second + "\r\n";
    if (route.mode != HttpRoute::Mode::NoLength)
        head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size(), nullptr)) return;
    if (seen.method == "HEAD") return;
    const bool cutShort = route.mode == HttpRoute::Mode::TruncateAfter || route.mode == HttpRoute::Mode::StallAfter;
    // With a 10-byte body and a cut of 4, the header declares 10 but 4 are sent; a cut of 20 is
    // limited to 10.
    const std::size_t count = cutShort ? std::min(route.cut, route.body.size()) : route.body.size();
    if (!SendAll(fd, route.body.data(), count, &body_bytes_sent_)) return;
    if (route.mode == HttpRoute::Mode::StallAfter) {
        // Send nothing more; wait until the client gives up (or the server stops).
        while (WaitReadable(fd)) {
            // Input is discarded; zero or an error means the client has gone.
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        }
    }
}

}  // namespace tvx::test

namespace tvx::test {
void ClearProxyEnvironment() {
    // Variable names are case-sensitive, so both spellings are removed.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}
}  // namespace tvx::test
