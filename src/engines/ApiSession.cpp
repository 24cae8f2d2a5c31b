#include "engines/ApiSession.h"

#include "engines/CurlGlobal.h"
#include "engines/EngineErrors.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace talvo {

namespace {

using Clock = std::chrono::steady_clock;

CURLM* asMulti(void* p) { return static_cast<CURLM*>(p); }

}  // namespace

struct ApiSession::Transfer {
    HttpRequest request;
    std::function<void(HttpOutcome)> completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QByteArray received;
    char errorText[CURL_ERROR_SIZE] = {};
    std::chrono::milliseconds idleLimit{0};
    curl_off_t lastMoved = -1;  // bytes up + down at the last check
    Clock::time_point lastActivity = Clock::now();
    bool idleTimedOut = false;
    qsizetype maxBody = 0;
    bool tooLarge = false;
    // Where the upload is in request.body: the piece and the offset in it.
    std::size_t sendPart = 0;
    qsizetype sendOffset = 0;

    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t->maxBody > 0 && t->received.size() + static_cast<qsizetype>(n) > t->maxBody) {
            t->tooLarge = true;
            return CURL_WRITEFUNC_ERROR;  // aborts the transfer
        }
        t->received.append(data, static_cast<qsizetype>(n));
        return n;
    }

    // The body goes out from its pieces as libcurl asks for it, so the request starts
    // without the pieces ever being joined.
    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const auto& parts = t->request.body.parts;
        const size_t room = size * count;
        size_t filled = 0;
        while (filled < room && t->sendPart < parts.size()) {
            const QByteArray& part = parts[t->sendPart];
            const size_t n = std::min(room - filled, static_cast<size_t>(part.size() - t->sendOffset));
            std::memcpy(buffer + filled, part.constData() + t->sendOffset, n);
            filled += n;
            t->sendOffset += static_cast<qsizetype>(n);
            if (t->sendOffset == part.size()) {
                ++t->sendPart;
                t->sendOffset = 0;
            }
        }
        return filled;
    }

    // libcurl rewinds the body when it sends it again, as on a kept-alive connection the
    // server had closed.
    static int onSeek(void* self, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(self);
        if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
        const auto& parts = t->request.body.parts;
        t->sendPart = 0;
        t->sendOffset = 0;
        auto left = static_cast<qsizetype>(offset);
        while (t->sendPart < parts.size() && left >= parts[t->sendPart].size()) {
            left -= parts[t->sendPart].size();
            ++t->sendPart;
        }
        if (t->sendPart == parts.size() && left > 0) return CURL_SEEKFUNC_FAIL;
        t->sendOffset = left;
        return CURL_SEEKFUNC_OK;
    }

    // The inactivity limit: libcurl's own low-speed check averages over several seconds,
    // so a stall right after a burst would be noticed late. This counts from the last byte.
    static int onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(self);
        const auto now = Clock::now();
        if (dlnow + ulnow != t->lastMoved) {
            t->lastMoved = dlnow + ulnow;
            t->lastActivity = now;
            return 0;
        }
        if (now - t->lastActivity >= t->idleLimit) {
            t->idleTimedOut = true;
            return 1;  // aborts the transfer
        }
        return 0;
    }
};

ApiSession::ApiSession(Timeouts timeouts) : timeouts_(timeouts) {
    ensureCurlGlobalInit();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
}

ApiSession::~ApiSession() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(asMulti(multi_));
    worker_.join();
    curl_multi_cleanup(asMulti(multi_));
}

void ApiSession::send(HttpRequest request, std::function<void(HttpOutcome)> completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(asMulti(multi_));
}

void ApiSession::begin(std::unique_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        t.completion(curlError(CURLE_OUT_OF_MEMORY, nullptr));
        return;
    }
    for (const std::string& line : t.request.headers) t.headers = curl_slist_append(t.headers, line.c_str());
    // libcurl would otherwise announce large bodies with "Expect: 100-continue" and wait.
    t.headers = curl_slist_append(t.headers, "Expect:");

    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &t);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.request.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.resource.count()));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    t.idleLimit = timeouts_.request;
    t.maxBody = timeouts_.maxBodyBytes;
    t.lastActivity = Clock::now();
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);

    if (curl_multi_add_handle(asMulti(multi_), e) != CURLM_OK) {
        t.completion(curlError(CURLE_FAILED_INIT, nullptr));
        return;
    }
    active_.push_back(std::move(transfer));
}

void ApiSession::complete(Transfer& t, int curlCode) {
    const auto code = static_cast<CURLcode>(curlCode);
    if (t.idleTimedOut) {
        const QString text = QStringLiteral("Operation timed out: no data for %1 ms").arg(t.idleLimit.count());
        t.completion(Error{QStringLiteral("curl"), CURLE_OPERATION_TIMEDOUT, text, ErrorKind::TimedOut});
    } else if (t.tooLarge) {
        const QString text = QStringLiteral("Reply body larger than %1 bytes").arg(t.maxBody);
        t.completion(Error{QStringLiteral("curl"), t.maxBody, text, ErrorKind::TooLarge});
    } else if (code != CURLE_OK) {
        t.completion(curlError(code, t.errorText));
    } else {
        HttpResponse response;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(t.received);
        t.completion(std::move(response));
    }
}

void ApiSession::run() {
    CURLM* multi = asMulti(multi_);
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> fresh;
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            fresh.swap(incoming_);
            stop = stopping_;
        }
        if (stop) {
            for (auto& t : active_) {
                curl_multi_remove_handle(multi, t->easy);
                t->completion(curlError(CURLE_ABORTED_BY_CALLBACK, "cancelled"));
            }
            active_.clear();
            for (auto& t : fresh) t->completion(curlError(CURLE_ABORTED_BY_CALLBACK, "cancelled"));
            return;
        }
        for (auto& t : fresh) begin(std::move(t));

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode result = msg->data.result;
            curl_multi_remove_handle(multi, easy);
            auto it = std::find_if(active_.begin(), active_.end(), [easy](const auto& t) { return t->easy == easy; });
            if (it == active_.end()) continue;
            std::unique_ptr<Transfer> done = std::move(*it);
            active_.erase(it);
            complete(*done, result);
        }
        // Idle: sleep until send() or the destructor wakes us. Busy: come back often
        // enough for the inactivity check to be punctual.
        curl_multi_poll(multi, nullptr, 0, active_.empty() ? 60000 : 100, nullptr);
    }
}

}  // namespace talvo
