#pragma once

#include "base/ByteChunks.h"
#include "base/Error.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace talvo {

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // complete "Name: value" lines
    ByteChunks body;                   // sent as the POST body, piece after piece
};

struct HttpResponse {
    long status = 0;  // 0 when no HTTP response came
    QByteArray body;
};

// The response, or the transport's own error (domain "curl", code = the CURLcode).
using HttpOutcome = std::variant<HttpResponse, Error>;

// The HTTP session of the cloud requests: keeps no cookies and no cache, gives up after
// `request` without any byte moving and after `resource` for the whole exchange, and
// never waits for connectivity (an unreachable host fails at once). TLS peers are
// verified. All transfers run on one worker thread driving a curl multi handle; the
// completions run on that thread.
class ApiSession {
public:
    struct Timeouts {
        std::chrono::milliseconds request{std::chrono::seconds(30)};
        std::chrono::milliseconds resource{std::chrono::seconds(90)};
        // A reply body longer than this ends the transfer with a "too large" error: a
        // transcript of hours is well under a megabyte.
        qsizetype maxBodyBytes = 4 * 1024 * 1024;
    };

    explicit ApiSession(Timeouts timeouts);
    ApiSession() : ApiSession(Timeouts{}) {}
    // Ends the worker; requests still under way complete with a cancellation error.
    ~ApiSession();
    ApiSession(const ApiSession&) = delete;
    ApiSession& operator=(const ApiSession&) = delete;

    // Starts a POST and returns at once; `completion` runs exactly once on the worker.
    void send(HttpRequest request, std::function<void(HttpOutcome)> completion);

private:
    struct Transfer;
    void run();
    void begin(std::unique_ptr<Transfer> transfer);
    void complete(Transfer& transfer, int curlCode);

    Timeouts timeouts_;
    void* multi_ = nullptr;  // CURLM*, kept out of the header
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Transfer>> active_;  // worker thread only
    std::thread worker_;
};

}  // namespace talvo
