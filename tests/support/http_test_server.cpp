/*
 * Runs a small HTTP server on the loopback interface, with one thread accepting and one thread per
 * connection. Serve, Stall and ServeThenStall register what a path answers; Handle reads a
 * request, counts it and copies the matching response under the same mutex, then sends without
 * holding it. The waiting loops poll for at most 50 ms between looks at stopping_, and client
 * sockets stay open until the destructor closes them.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Port 0 lets the kernel pick a free port, which getsockname then reads back. The port argument is
// written only on success; the result is the listening socket, or -1.
int ListenOnLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a vanished client into an error return; otherwise SIGPIPE could end
        // the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CHttpTestServer::CHttpTestServer() {
    listen_ = ListenOnLoopback(&port_);
    if (listen_ >= 0) acceptor_ = std::thread([this] { AcceptLoop(); });
}

CHttpTestServer::~CHttpTestServer() {
    stopping_.store(true);
    if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
    // The acceptor goes first, so clients_ and threads_ can no longer grow. Shutting the client
    // sockets down wakes handlers blocked in them, and the joins run without the mutex because
    // Handle needs it. Descriptors are closed last, when no handler can still use their numbers.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    for (int fd : clients_) ::close(fd);
    if (listen_ >= 0) ::close(listen_);
}

void CHttpTestServer::Serve(const std::string& path, std::string body, const std::string& contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = Response{false, std::move(body), contentType};
}

void CHttpTestServer::Stall(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = Response{true, {}, {}};
}

void CHttpTestServer::ServeThenStall(const std::string& path, std::string body, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = Response{false, std::move(body), "application/octet-stream", bytes};
}

std::string CHttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int CHttpTestServer::Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

// Closing the socket at once leaves a port number where nobody listens, so a connection there is
// refused as long as nothing else takes the port.
int CHttpTestServer::RefusingPort() {
    int port = 0;
    const int fd = ListenOnLoopback(&port);
    if (fd >= 0) ::close(fd);
    return port;
}

void CHttpTestServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(fd);
        threads_.emplace_back([this, fd] { Handle(fd); });
    }
}

void CHttpTestServer::Handle(int fd) {
    // One request per connection (Connection: close).
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (stopping_.load()) return;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string path;
    const std::size_t space = request.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 6 - 3 - 1 = 2 characters from
    // position 4: "/a".
    if (space != std::string::npos) path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    Response response;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[path];
        auto it = responses_.find(path);
        if (it != responses_.end()) {
            response = it->second;
            known = true;
        }
    }
    // Says nothing more until the server goes (or the client leaves).
    auto hang = [&] {
        while (!stopping_.load()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
        }
    };
    if (known && response.stall) {
        hang();
        return;
    }
    std::string head;
    if (!known) {
        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        head = "HTTP/1.1 200 OK\r\nContent-Type: " + response.type +
               "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    }
    if (!SendAll(fd, head.data(), head.size()) || !known) {
        ::shutdown(fd, SHUT_WR);
        return;
    }
    // A 100-byte body with stallAfter 10 announces 100, sends 10 and then hangs, so the client
    // waits for the other 90.
    const std::size_t sent = std::min(response.stallAfter, response.body.size());
    if (!SendAll(fd, response.body.data(), sent)) return;
    if (sent < response.body.size()) {
        hang();
        return;
    }
    ::shutdown(fd, SHUT_WR);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
