#pragma once

// A local server speaking the cloud services' transcription protocol on 127.0.0.1, for
// tests and benchmarks that run the real program against it (through openai_base_url).
// Users must link PkgConfig::HTTPLIB.
#include <QString>

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace talvo::test {

class FakeTranscriptionServer {
public:
    using Clock = std::chrono::steady_clock;

    FakeTranscriptionServer() {
        server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            headersAt_ = now;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Post("/v1/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            bodyAt_ = now;
            ++requests_;
            lastAuthorization_ = req.get_header_value("Authorization");
            lastHadFile_ = req.has_file("file") && req.get_file_value("file").filename == "audio.wav" &&
                           req.get_file_value("file").content.size() > 44;
            res.status = status_;
            res.set_content(reply_, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would leave it running.
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~FakeTranscriptionServer() {
        server_.stop();
        thread_.join();
    }
    FakeTranscriptionServer(const FakeTranscriptionServer&) = delete;
    FakeTranscriptionServer& operator=(const FakeTranscriptionServer&) = delete;

    void answer(int status, std::string reply) {
        std::lock_guard lock(mutex_);
        status_ = status;
        reply_ = std::move(reply);
    }
    int requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string lastAuthorization() {
        std::lock_guard lock(mutex_);
        return lastAuthorization_;
    }
    // Whether the last request carried a WAV file under the expected name.
    bool lastHadFile() {
        std::lock_guard lock(mutex_);
        return lastHadFile_;
    }
    // When the last request's headers, and its whole body, had arrived.
    Clock::time_point headersAt() {
        std::lock_guard lock(mutex_);
        return headersAt_;
    }
    Clock::time_point bodyAt() {
        std::lock_guard lock(mutex_);
        return bodyAt_;
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    int status_ = 200;
    std::string reply_ = "Hallo wereld.";
    int requests_ = 0;
    std::string lastAuthorization_;
    bool lastHadFile_ = false;
    Clock::time_point headersAt_, bodyAt_;
};

}  // namespace talvo::test
