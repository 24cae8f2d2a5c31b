#pragma once

// A one-connection-at-a-time HTTP server on 127.0.0.1 for the HTTP clients' tests. It keeps
// every request byte for byte and answers with exactly the bytes a test chooses (one
// answer for every connection, or one per connection in turn), or stalls, so tests see
// the request as the wire carries it, can starve the client, cut an answer short by
// closing the connection, or ignore what a request asks for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

struct RawRequest {
    std::string head;  // request line and header lines, without the blank line
    std::string body;

    std::vector<std::string> headerLines() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= head.size()) {
            const std::size_t end = head.find("\r\n", start);
            lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        return lines;
    }
    // The value of the one header called `name` (case-insensitive), empty when absent.
    std::string header(const std::string& name) const {
        for (const std::string& line : headerLines()) {
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                std::size_t v = name.size() + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                return line.substr(v);
            }
        }
        return {};
    }
};

class RawHttpServer {
public:
    enum class Mode {
        Respond,  // write `response` after the request has arrived
        Stall,    // read the request, then send nothing until stopped
        Trickle,  // send headers promising 1000 bytes, then one byte every 200 ms
    };

    explicit RawHttpServer(Mode mode = Mode::Respond, std::string response = {})
        : mode_(mode), responses_{std::move(response)} {
        listen();
    }
    // Connection i gets responses[i]; the connections after the last get the last.
    explicit RawHttpServer(std::vector<std::string> responses)
        : mode_(Mode::Respond), responses_(std::move(responses)) {
        listen();
    }

    ~RawHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<RawRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // An answer with a Content-Length, as the services send it.
    static std::string answer(int status, const std::string& body, const std::string& reason = "X") {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    bool waitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (!stop_) {
            if (!waitReadable(listener_)) return;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string data;
        char buf[65536];
        std::size_t headEnd = std::string::npos;
        std::size_t need = 0;
        while (!stop_) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + need) break;
            if (!waitReadable(c)) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                RawRequest probe{data.substr(0, headEnd), {}};
                const std::string length = probe.header("Content-Length");
                need = length.empty() ? 0 : std::stoul(length);
            }
        }
        if (stop_) return;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(RawRequest{data.substr(0, headEnd), data.substr(headEnd + 4, need)});
            index = std::min(requests_.size(), responses_.size()) - 1;
        }
        switch (mode_) {
            case Mode::Respond: sendAll(c, responses_[index]); break;
            case Mode::Stall:
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                break;
            case Mode::Trickle:
                sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                for (int i = 0; i < 1000 && !stop_; ++i) {
                    if (!sendAll(c, "x")) break;
                    for (int k = 0; k < 20 && !stop_; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                break;
        }
    }

    static bool sendAll(int c, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    Mode mode_;
    std::vector<std::string> responses_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};

}  // namespace talvo::test
