#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (a port the system chooses) for tests of network loads.
// Each path maps to a response: a body served whole (200, Content-Length, no ranges, so FFmpeg
// reads it as a stream it cannot seek), or a stall (the connection is accepted, the request read,
// and nothing is ever answered until the server goes). Unknown paths answer 404. Requests are
// counted per path.
//
// Threads: one accepting thread and one thread per connection; the destructor closes every socket
// and joins them all.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHttpTestServer {
public:
    CHttpTestServer();
    ~CHttpTestServer();
    CHttpTestServer(const CHttpTestServer&) = delete;
    CHttpTestServer& operator=(const CHttpTestServer&) = delete;

    void Serve(const std::string& path, std::string body, const std::string& contentType = "application/octet-stream");
    void Stall(const std::string& path);
    // Announces the whole body, sends its first `bytes`, then says nothing more (a server that
    // stalls in the middle of a stream).
    void ServeThenStall(const std::string& path, std::string body, std::size_t bytes);
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    int Requests(const std::string& path);
    // The number of connections accepted so far.
    int Connections() const { return connections_.load(); }

    // A port on 127.0.0.1 that nobody listens on (bound, then closed): connecting is refused.
    static int RefusingPort();

private:
    struct Response {
        bool stall = false;
        std::string body;
        std::string type;
        std::size_t stallAfter = std::string::npos;
    };
    void AcceptLoop();
    void Handle(int fd);

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::map<std::string, Response> responses_;
    std::map<std::string, int> requests_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// The bytes of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);
