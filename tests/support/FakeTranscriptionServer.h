#pragma once

// A local server speaking the cloud services' transcription protocol on 127.0.0.1, for
// tests and benchmarks that run the real program against it (through openai_base_url).
// Users must link PkgConfig::HTTPLIB.
#include "LocalHttpServer.h"

#include <QString>

#include <chrono>
#include <mutex>
#include <string>

namespace talvo::test {

class FakeTranscriptionServer {
public:
    using Clock = std::chrono::steady_clock;

    FakeTranscriptionServer() {
        httplib::Server& server = http_.server();
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            headersAt_ = now;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Post("/v1/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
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
        http_.start();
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
    QString baseURL() const { return http_.url(); }

private:
    std::mutex mutex_;
    int status_ = 200;
    std::string reply_ = "Hallo wereld.";
    int requests_ = 0;
    std::string lastAuthorization_;
    bool lastHadFile_ = false;
    Clock::time_point headersAt_, bodyAt_;
    // Last, so it stops serving before the members its handlers use go.
    LocalHttpServer http_;
};

}  // namespace talvo::test
