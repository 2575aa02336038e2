#pragma once
// A small HTTP/1.1 server for the tests, on 127.0.0.1 and an ephemeral port, in this process.
// Each connection gets its own thread and one response, then "Connection: close". Routes are
// matched on the exact request target (a path, or an absolute URL when we are used as a proxy);
// anything else gets 404. Stop() (or the destructor) wakes every stalled connection and joins all
// threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tvx::test {

struct HttpRoute {
    enum class Mode {
        Normal,         // status, headers, Content-Length and the whole body
        NoLength,       // no Content-Length: the body, then the connection closes
        TruncateAfter,  // declares the whole length, sends `cut` bytes, closes
        StallAfter,     // declares the whole length, sends `cut` bytes, then sends nothing more
    };
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Mode mode = Mode::Normal;
    std::size_t cut = 0;

    static HttpRoute Ok(std::string body, std::string contentType = "application/octet-stream");
    static HttpRoute Redirect(const std::string& location, int status = 302);
};

struct HttpRequestSeen {
    std::string method;
    std::string target;
    std::string headers;  // the header lines as received
};

class CLocalHttpServer {
public:
    CLocalHttpServer() = default;
    ~CLocalHttpServer();
    CLocalHttpServer(const CLocalHttpServer&) = delete;
    CLocalHttpServer& operator=(const CLocalHttpServer&) = delete;

    bool Start();
    void Stop();

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    std::wstring BaseUrlW() const;

    void SetRoute(const std::string& target, HttpRoute route);
    std::vector<HttpRequestSeen> Requests() const;
    std::vector<std::string> Targets() const;
    int Connections() const { return connections_.load(); }
    // Body bytes this server managed to send, over all connections.
    std::uint64_t BodyBytesSent() const { return body_bytes_sent_.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);
    bool WaitReadable(int fd);

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<std::uint64_t> body_bytes_sent_{0};
    mutable std::mutex mutex_;  // guards routes_, requests_, workers_
    std::vector<std::pair<std::string, HttpRoute>> routes_;
    std::vector<HttpRequestSeen> requests_;
    std::vector<std::thread> workers_;
};

}  // namespace tvx::test

namespace tvx::test {
// Clears every proxy variable of the environment, so a test's requests go straight to the local
// server whatever the machine's set-up. Call before any thread of the test starts.
void ClearProxyEnvironment();
}  // namespace tvx::test
