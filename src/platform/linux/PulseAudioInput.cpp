#include "platform/linux/PulseAudioInput.h"

#include "base/Language.h"
#include "platform/MainQueue.h"
#include "platform/linux/PulseConnection.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace talvo {

namespace {

// What the server sends at a time: a short fragment leaves little of the recording's end
// on the server when the user stops.
constexpr std::uint32_t kFragmentsPerSecond = 50;
// The longest a finish() waits for the end of the recording to arrive (a stalled server).
// Nobody waits on it but the worker: generous, so a loaded machine loses nothing.
constexpr pa_usec_t kDrainLimit = 1000 * PA_USEC_PER_MSEC;

}  // namespace

// One recording's source and stream, on a connection that may have served recordings
// before. The event thread touches it only with the connection's lock held, and only to
// assemble blocks and to raise a notice.
struct PulseAudioInput::Session {
    Session(std::shared_ptr<PulseConnection> c, bool isFresh) : connection(std::move(c)), fresh(isFresh) {}

    std::shared_ptr<PulseConnection> connection;
    bool fresh = true;  // not yet connected
    std::uint64_t generation = 0;
    std::function<void()> notify;  // posts the notice to the main thread

    std::string sourceName;
    // Recording the system default: a new default ends the capture. A chosen source only
    // ends it by going away.
    bool followsDefault = true;
    std::uint32_t sourceIndex = PA_INVALID_INDEX;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
    bool found = false;

    pa_stream* stream = nullptr;
    BlockHandler onBlock;
    std::vector<float> block;
    std::size_t filledBytes = 0;
    std::size_t fragmentBytes = 0;
    std::size_t bytesRead = 0;  // all the stream has delivered
    bool drainTimedOut = false;

    bool streaming = false;     // the stream has been ready
    bool changedEarly = false;  // something changed before it was
    bool stopping = false;
    bool noticed = false;
    bool subscribed = false;
    // finish() asked for the recording up to drainTarget bytes, until drainUntil at the latest.
    bool finishing = false;
    std::size_t drainTarget = 0;
    pa_usec_t drainUntil = 0;

    std::size_t frameBytes() const { return pa_frame_size(&sampleSpec); }

    void notice() {
        // A recording being finished is no longer watched: what came is kept.
        if (stopping || finishing || noticed) return;
        if (!streaming) {
            changedEarly = true;
            return;
        }
        noticed = true;
        notify();
    }

    void feed(const char* data, std::size_t bytes) {
        const std::size_t blockBytes = block.size() * sizeof(float);
        auto* target = reinterpret_cast<char*>(block.data());
        while (bytes > 0) {
            const std::size_t n = std::min(bytes, blockBytes - filledBytes);
            std::memcpy(target + filledBytes, data, n);
            filledBytes += n;
            data += n;
            bytes -= n;
            if (filledBytes == blockBytes) {
                filledBytes = 0;
                onBlock(block.data(), kBlockFrames);
            }
        }
    }

    static void read(pa_stream* stream, std::size_t, void* self) {
        auto* session = static_cast<Session*>(self);
        // Chunks come in any size; holes (no data) are dropped like the rest.
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
            if (data) session->feed(static_cast<const char*>(data), bytes);
            session->bytesRead += bytes;
            pa_stream_drop(stream);
        }
        session->connection->signal();  // a finish() draining the stream waits for this
    }

    static void drainTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* session = static_cast<Session*>(self);
        session->drainTimedOut = true;
        session->connection->signal();
    }

    // With the lock held, on the main thread: finish() was called. The server sends what it
    // records a fragment at a time, so at the stop the end of the recording is still on the
    // server: two more fragments (the one on its way and the one holding the stop moment)
    // bring it, some tens of milliseconds. A start that is still under way gives up.
    void beginFinish() {
        if (streaming && !noticed) {
            finishing = true;
            drainTarget = bytesRead + 2 * fragmentBytes;
            drainUntil = pa_rtclock_now() + kDrainLimit;
            return;
        }
        stopping = true;
        connection->cancel();
    }

    // With the lock held, on the worker, after beginFinish(): waits for the end of the
    // recording, or the limit, or the stream's end, and hands on the last block.
    void drainTail() {
        if (finishing && stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
            drainTimedOut = false;
            pa_time_event* timer =
                pa_context_rttime_new(connection->context(), drainUntil, &Session::drainTimeout, this);
            connection->waitUntil([&] {
                return bytesRead >= drainTarget || drainTimedOut || pa_stream_get_state(stream) != PA_STREAM_READY;
            });
            if (timer) connection->api()->time_free(timer);
        }
        flushBlock();
    }

    // With the lock held, once no more audio is wanted: the block being assembled is
    // handed on as it is. Nothing is assembled before the stream runs (and the format may
    // not be known).
    void flushBlock() {
        if (filledBytes == 0) return;
        const std::size_t frames = filledBytes / frameBytes();
        filledBytes = 0;
        if (frames > 0 && onBlock) onBlock(block.data(), frames);
    }

    // With the lock held: no callback of the server reaches this session any more, and
    // the connection sits quiet until the next recording.
    void detach() {
        dropStream();
        connection->onLost = nullptr;
        pa_context* context = connection->context();
        if (!context) return;
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        if (subscribed && connection->ready()) {
            if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
    }

    static void streamState(pa_stream* stream, void* self) {
        auto* session = static_cast<Session*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) session->notice();
        session->connection->signal();
    }

    static void streamMoved(pa_stream*, void* self) { static_cast<Session*>(self)->notice(); }

    static void defaultSource(pa_context*, const pa_server_info* info, void* self) {
        if (info && info->default_source_name) static_cast<Session*>(self)->sourceName = info->default_source_name;
    }

    static void serverChanged(pa_context*, const pa_server_info* info, void* self) {
        auto* session = static_cast<Session*>(self);
        if (!session->followsDefault) return;
        if (info && (!info->default_source_name || session->sourceName != info->default_source_name)) {
            session->notice();
        }
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* session = static_cast<Session*>(self);
        if (eol != 0 || !info) return;
        session->sampleSpec = info->sample_spec;
        session->channelMap = info->channel_map;
        session->sourceIndex = info->index;
        session->found = true;
    }

    static void event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
        auto* session = static_cast<Session*>(self);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
            // Something about the server changed; only a new default source matters.
            if (pa_operation* op = pa_context_get_server_info(context, &Session::serverChanged, session)) {
                pa_operation_unref(op);
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
                   index == session->sourceIndex) {
            session->notice();
        }
    }

    Error lastError() const {
        if (connection->timedOut()) {
            return Error{QStringLiteral("PulseAudio"), PA_ERR_TIMEOUT,
                         t(QStringLiteral("de geluidsserver antwoordt niet"),
                           QStringLiteral("the sound server is not answering")),
                         ErrorKind::TimedOut};
        }
        const int code = pa_context_errno(connection->context());
        return Error{QStringLiteral("PulseAudio"), code, QString::fromUtf8(pa_strerror(code))};
    }

    // On the start's thread: finds the source and its format; {0, 0} when there is none
    // or the server does not answer in time.
    InputFormat open(const std::string& source) {
        if (fresh && !connection->connect()) return {};
        bool defaultInstead = false;
        PulseConnection::Lock lock(*connection);
        pa_context* context = connection->context();
        if (!source.empty()) {
            // A name that is not there (any more) is no error of the server's: the default
            // takes its place.
            connection->wait(pa_context_get_source_info_by_name(context, source.c_str(), &Session::sourceInfo, this));
            if (found) {
                sourceName = source;
                followsDefault = false;
            } else {
                defaultInstead = true;
            }
        }
        if (followsDefault) {
            if (!connection->wait(pa_context_get_server_info(context, &Session::defaultSource, this)) ||
                sourceName.empty()) {
                return {};
            }
            if (!connection->wait(
                    pa_context_get_source_info_by_name(context, sourceName.c_str(), &Session::sourceInfo, this)) ||
                !found) {
                return {};
            }
        }
        return InputFormat{static_cast<double>(sampleSpec.rate), sampleSpec.channels, defaultInstead};
    }

    // On the start's thread, after open(): creates the stream and waits until it runs.
    std::optional<Error> startStream(BlockHandler handler) {
        PulseConnection::Lock lock(*connection);
        if (!connection->ready()) return lastError();
        pa_context* context = connection->context();

        // Watch for a new default source and for the source going away before capture
        // begins, so that no change slips between the two.
        pa_context_set_subscribe_callback(context, &Session::event, this);
        subscribed = true;
        connection->wait(pa_context_subscribe(
            context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr));

        // Float samples at the source's own rate and channels: the server converts nothing
        // but the sample type.
        const pa_sample_spec wanted{PA_SAMPLE_FLOAT32NE, sampleSpec.rate, sampleSpec.channels};
        sampleSpec = wanted;
        stream = pa_stream_new(context, "Opname", &wanted, &channelMap);
        if (!stream) return lastError();
        onBlock = std::move(handler);
        block.assign(kBlockFrames * wanted.channels, 0.0f);
        filledBytes = 0;
        pa_stream_set_read_callback(stream, &Session::read, this);
        pa_stream_set_state_callback(stream, &Session::streamState, this);
        pa_stream_set_moved_callback(stream, &Session::streamMoved, this);

        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        fragmentBytes = std::max<std::size_t>(1, wanted.rate / kFragmentsPerSecond) * frameBytes();
        bytesRead = 0;
        attr.fragsize = static_cast<std::uint32_t>(fragmentBytes);
        // A recording never silently continues on another device.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream, sourceName.c_str(), &attr, flags) < 0) {
            const Error error = lastError();
            dropStream();
            return error;
        }
        const bool isReady = connection->waitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }) && pa_stream_get_state(stream) == PA_STREAM_READY;
        // A stop() meanwhile: the stream goes with the session, nothing was asked for.
        if (stopping) return lastError();
        if (!isReady) {
            const Error error = lastError();
            stopping = true;
            dropStream();
            return error;
        }
        streaming = true;
        if (changedEarly) notice();
        return std::nullopt;
    }

    // With the lock held.
    void dropStream() {
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

PulseAudioInput::PulseAudioInput(MainQueue& mainQueue, double deadlineSeconds)
    : mainQueue_(mainQueue), deadlineSeconds_(deadlineSeconds) {}

PulseAudioInput::~PulseAudioInput() { stop(); }

void PulseAudioInput::setDeviceChangeHandler(std::function<void()> handler) {
    deviceChangeHandler_ = std::move(handler);
}

void PulseAudioInput::listSources(std::function<void(std::vector<AudioSource>)> done) {
    sources_.list(std::move(done));
}

void PulseAudioInput::deviceChanged(std::uint64_t generation) {
    // A notice of a capture that has ended since is no news.
    if (!session_ || session_->generation != generation) return;
    if (deviceChangeHandler_) deviceChangeHandler_();
}

void PulseAudioInput::start(const std::string& source, FormatHandler onFormat, BlockHandler onBlock,
                            StartHandler onStarted) {
    stop();
    // The connection of the recordings before, while it is good: no new event thread per
    // recording. One that was lost, ran out of time (a hung server) or was called off is
    // replaced; the new one connects on the worker.
    bool fresh = !connection_;
    if (connection_) {
        PulseConnection::Lock lock(*connection_);
        fresh = !connection_->reusable();
    }
    if (fresh) connection_ = std::make_shared<PulseConnection>("Talvo", deadlineSeconds_);
    auto session = std::make_unique<Session>(connection_, fresh);
    session->generation = ++generation_;
    session->notify = [this, &queue = mainQueue_, alive = std::weak_ptr<int>(alive_),
                       generation = session->generation] {
        queue.post([this, alive, generation] {
            if (alive.lock()) deviceChanged(generation);
        });
    };
    {
        PulseConnection::Lock lock(*connection_);
        connection_->onLost = [s = session.get()] { s->notice(); };
    }
    session_ = std::move(session);
    // Every wait for the server happens here, off the main thread; stop() cancels them,
    // so the worker is always quick to finish.
    worker_.async([s = session_.get(), source, onFormat = std::move(onFormat), onBlock = std::move(onBlock),
                   onStarted = std::move(onStarted)]() mutable {
        std::optional<Error> error = onFormat(s->open(source));
        if (!error) error = s->startStream(std::move(onBlock));
        onStarted(std::move(error));
    });
}

void PulseAudioInput::finish(std::function<void()> finished) {
    finished_ = std::move(finished);
    const std::uint64_t token = ++finishes_;
    finishing_ = token;
    auto announce = [this, &queue = mainQueue_, alive = std::weak_ptr<int>(alive_), token] {
        queue.post([this, alive, token] {
            // A stop() or start() since has called it off.
            if (!alive.lock() || finishing_ != token) return;
            finishing_ = 0;
            if (auto done = std::exchange(finished_, nullptr)) done();
        });
    };
    if (!session_) {
        announce();
        return;
    }
    {
        PulseConnection::Lock lock(*session_->connection);
        session_->beginFinish();
    }
    // The session goes to the worker, which waits for the end of the recording while the
    // main thread goes on; stop() can still reach it there to cut the wait short.
    Session* tail = session_.release();
    {
        std::lock_guard guard(tailLock_);
        tail_ = tail;
    }
    worker_.async([this, tail, announce] {
        std::unique_ptr<Session> session(tail);
        {
            PulseConnection::Lock lock(*session->connection);
            session->drainTail();
            session->stopping = true;
            session->detach();
        }
        {
            std::lock_guard guard(tailLock_);
            tail_ = nullptr;
        }
        session.reset();
        announce();
    });
}

void PulseAudioInput::stop() {
    finishing_ = 0;
    finished_ = nullptr;
    {
        std::lock_guard guard(tailLock_);
        if (tail_) {
            PulseConnection::Lock lock(*tail_->connection);
            tail_->connection->cancel();
        }
    }
    if (session_) {
        PulseConnection::Lock lock(*session_->connection);
        session_->flushBlock();
        session_->stopping = true;
        // A start still under way gives up at once; a running capture has nobody waiting,
        // and its connection stays good for the next.
        if (!session_->streaming) session_->connection->cancel();
    }
    // The start or the tail on the worker gives up at once.
    worker_.drain();
    if (!session_) return;
    {
        PulseConnection::Lock lock(*session_->connection);
        session_->detach();
    }
    session_.reset();
}

}  // namespace talvo
