#include "LocalHttpServer.h"
#include "RawHttpServer.h"
#include "TestEnv.h"
#include "TestWav.h"
#include "TextResultChecks.h"

#include "base/AppLog.h"
#include "config/Config.h"
#include "engines/ApiSession.h"
#include "engines/CloudTranscription.h"

#include <QRegularExpression>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::errorOf;
using talvo::test::textOf;
using test::RawHttpServer;

namespace {

Config cloudConfig(const std::string& baseURL) {
    Config cfg;
    cfg.openaiBaseURL = QString::fromStdString(baseURL);
    cfg.groqBaseURL = QString::fromStdString(baseURL);
    cfg.apiKey = QStringLiteral("sk-test-0123456789");
    cfg.model = QStringLiteral("gpt-4o-transcribe");
    cfg.groqModel = QStringLiteral("whisper-large-v3-turbo");
    cfg.language = QStringLiteral("nl");
    return cfg;
}

struct Outcome {
    TextResult result;
    int calls = 0;
    bool onCallerThread = false;
};

// Runs one request and waits for its completion; also counts the completions that arrive
// within a short while after the first.
Outcome transcribe(const ByteChunks& wav, const Config& cfg, ApiSession& session) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto promise = std::make_shared<std::promise<std::pair<TextResult, std::thread::id>>>();
    auto future = promise->get_future();
    transcribeCloud(wav, cfg, session, [calls, promise](TextResult r) {
        if (calls->fetch_add(1) == 0) promise->set_value({std::move(r), std::this_thread::get_id()});
    });
    if (future.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "no completion within 20 s";
        return {Error{}, 0, false};
    }
    auto [result, thread] = future.get();
    std::this_thread::sleep_for(50ms);
    return {std::move(result), calls->load(), thread == std::this_thread::get_id()};
}

Outcome transcribe(const QByteArray& wav, const Config& cfg, ApiSession& session) {
    return transcribe(ByteChunks(wav), cfg, session);
}

std::string boundaryOf(const test::RawRequest& request) {
    const std::string type = request.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : std::string();
}

std::string part(const std::string& b, const std::string& name, const std::string& value) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

class CloudTranscriptionTest : public ::testing::Test {
protected:
    void SetUp() override { paths = test::useFreshDataFolder(); }
    Paths paths;
    ApiSession session{ApiSession::Timeouts{5s, 20s}};
};

struct LayoutCase {
    const char* provider;
    const char* language;
    const char* vocabulary;  // nullptr: empty
    const char* path;
    const char* model;
};

TEST_F(CloudTranscriptionTest, SendsTheFormByteForByteToTheProvidersEndpoint) {
    const LayoutCase cases[] = {
        {"openai", "nl", "Talvo, Kubernetes", "/v1/audio/transcriptions", "gpt-4o-transcribe"},
        {"groq", "en", nullptr, "/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"},
        {"", "", "  ", "/v1/audio/transcriptions", "gpt-4o-transcribe"},
        {"Groq", "de", "één\ntwee", "/v1/audio/transcriptions", "gpt-4o-transcribe"},
        // Automatic: no language field, the service detects it.
        {"openai", "auto", nullptr, "/v1/audio/transcriptions", "gpt-4o-transcribe"},
    };
    // Over a megabyte: libcurl would otherwise hold such a body back for "100 Continue".
    const QByteArray wav = test::testWav(600000);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string("provider '") + c.provider + "'");
        RawHttpServer server(RawHttpServer::Mode::Respond, RawHttpServer::answer(200, "ok"));
        Config cfg = cloudConfig(server.baseURL());
        cfg.provider = QString::fromUtf8(c.provider);
        cfg.language = QString::fromUtf8(c.language);
        cfg.vocabulary = c.vocabulary ? QString::fromUtf8(c.vocabulary) : QString();

        // In uneven pieces, as the recorder hands them over: the body is sent from them as is.
        const ByteChunks pieces(std::vector<QByteArray>{wav.left(44), wav.mid(44, 70001), wav.mid(70045)});
        EXPECT_EQ(textOf(transcribe(pieces, cfg, session).result), QStringLiteral("ok"));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const test::RawRequest& r = requests[0];
        EXPECT_EQ(r.headerLines().front(), std::string("POST ") + c.path + " HTTP/1.1");
        EXPECT_EQ(r.header("Authorization"), "Bearer sk-test-0123456789");
        EXPECT_EQ(r.header("Expect"), "");
        const std::string b = boundaryOf(r);
        ASSERT_FALSE(b.empty()) << r.head;

        std::string expected = part(b, "model", c.model);
        if (std::string(c.language) != "auto") expected += part(b, "language", c.language);
        expected += part(b, "response_format", "text");
        if (c.vocabulary) expected += part(b, "prompt", c.vocabulary);
        expected += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
                    "Content-Type: audio/wav\r\n\r\n" + wav.toStdString() + "\r\n--" + b + "--\r\n";
        EXPECT_TRUE(r.body == expected) << "body differs; head:\n" << r.head;
    }
}

TEST_F(CloudTranscriptionTest, AStandardFormParserReadsTheFieldsAndTheFile) {
    test::LocalHttpServer http;
    httplib::Server& server = http.server();
    httplib::Request seen;
    std::mutex m;
    server.Post("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        seen = req;
        res.set_content("  Hallo wereld, dit is een test.\n", "text/plain");
    });
    server.set_keep_alive_max_count(1);  // so stop() need not wait for the idle connection
    http.start();

    Config cfg = cloudConfig(http.url().toStdString());
    cfg.vocabulary = QStringLiteral("Talvo");
    const QByteArray wav = test::testWav(16000);
    const Outcome out = transcribe(wav, cfg, session);
    http.stop();

    EXPECT_EQ(textOf(out.result), QStringLiteral("Hallo wereld, dit is een test."));
    std::lock_guard lock(m);
    EXPECT_EQ(seen.get_file_value("model").content, "gpt-4o-transcribe");
    EXPECT_EQ(seen.get_file_value("language").content, "nl");
    EXPECT_EQ(seen.get_file_value("response_format").content, "text");
    EXPECT_EQ(seen.get_file_value("prompt").content, "Talvo");
    const auto file = seen.get_file_value("file");
    EXPECT_EQ(file.filename, "audio.wav");
    EXPECT_EQ(file.content_type, "audio/wav");
    EXPECT_TRUE(file.content == wav.toStdString());
    EXPECT_EQ(seen.files.size(), 5u);
}

TEST_F(CloudTranscriptionTest, EveryRequestHasAFreshUpperCaseUuidBoundary) {
    RawHttpServer server(RawHttpServer::Mode::Respond, RawHttpServer::answer(200, ""));
    const Config cfg = cloudConfig(server.baseURL());
    transcribe(test::testWav(100), cfg, session);
    transcribe(test::testWav(100), cfg, session);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const QRegularExpression form(
        QStringLiteral("^Talvo-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    for (const auto& r : requests) EXPECT_TRUE(form.match(QString::fromStdString(boundaryOf(r))).hasMatch()) << r.head;
    EXPECT_NE(boundaryOf(requests[0]), boundaryOf(requests[1]));
}

TEST_F(CloudTranscriptionTest, AnswersBecomeTextsOrStatusErrors) {
    // 250 characters of which many take two or more bytes, and one letter with a combining
    // accent right at the cut: the cut counts characters as a reader sees them.
    std::string longBody = "{\"error\":{\"message\":\"Incorrect API key provided: ";
    while (longBody.size() < 180) longBody += "\xC3\xA9";  // é
    const auto kept = static_cast<std::size_t>(QString::fromStdString(longBody).size());
    std::string tail;
    for (std::size_t i = kept; i < 199; ++i) tail += "x";
    tail += "e\xCC\x81";  // e + combining acute: the 200th character
    tail += std::string(80, 'z') + "\"}}";
    longBody += tail;
    const QString fullBody = QString::fromStdString(longBody);
    const QString first200 = fullBody.left(fullBody.indexOf(QStringLiteral("e\u0301")) + 2);

    struct Case {
        const char* provider;
        std::string response;
        std::optional<QString> text;
        long status;
        QString description;
    } cases[] = {
        {"openai", RawHttpServer::answer(200, "  Dit is een zin.\n"), QStringLiteral("Dit is een zin."), 0, {}},
        {"openai", RawHttpServer::answer(200, ""), QString(), 0, {}},
        {"openai", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QString(), 0, {}},
        {"openai", RawHttpServer::answer(200, " \n\t "), QString(), 0, {}},
        {"openai", RawHttpServer::answer(200, "ok \xFF\xFE"), QString(), 0, {}},
        {"openai", RawHttpServer::answer(200, "ok \xC3"), QString(), 0, {}},  // cut off at the end
        {"openai", RawHttpServer::answer(401, longBody), std::nullopt, 401, QStringLiteral("OpenAI 401: ") + first200},
        {"groq", RawHttpServer::answer(429, "Rate limit"), std::nullopt, 429, QStringLiteral("Groq 429: Rate limit")},
        {"openai", RawHttpServer::answer(500, "\xFF\xFE"), std::nullopt, 500, QStringLiteral("OpenAI 500: ")},
        {"openai", RawHttpServer::answer(502, "Bad \xE2\x82"), std::nullopt, 502, QStringLiteral("OpenAI 502: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.substr(0, 40));
        RawHttpServer server(RawHttpServer::Mode::Respond, c.response);
        Config cfg = cloudConfig(server.baseURL());
        cfg.provider = QString::fromUtf8(c.provider);
        const Outcome out = transcribe(test::testWav(1600), cfg, session);
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.onCallerThread);
        if (c.text) {
            EXPECT_EQ(textOf(out.result), *c.text);
        } else {
            const Error e = errorOf(out.result);
            EXPECT_EQ(e.domain, QStringLiteral("Talvo"));
            EXPECT_EQ(e.code, c.status);
            EXPECT_EQ(e.localizedDescription, c.description);
            EXPECT_FALSE(e.localizedDescription.contains(cfg.apiKey));
        }
    }
    appLogFlush();
    EXPECT_FALSE(test::readFile(paths.log).contains("sk-test"));
}

TEST_F(CloudTranscriptionTest, ALineBreakInTheKeyCannotAddAHeader) {
    RawHttpServer server(RawHttpServer::Mode::Respond, RawHttpServer::answer(200, ""));
    Config cfg = cloudConfig(server.baseURL());
    cfg.apiKey = QStringLiteral("sk-a\r\nX-Injected: 1\n");
    transcribe(test::testWav(100), cfg, session);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("X-Injected"), "");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-aX-Injected: 1");
}

TEST_F(CloudTranscriptionTest, AServerThatGoesQuietTimesOut) {
    RawHttpServer server(RawHttpServer::Mode::Stall);
    ApiSession quick(ApiSession::Timeouts{1s, 30s});
    const auto started = std::chrono::steady_clock::now();
    const Error e = errorOf(transcribe(test::testWav(1600), cloudConfig(server.baseURL()), quick).result);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(e.domain, QStringLiteral("curl"));
    EXPECT_EQ(e.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
}

TEST_F(CloudTranscriptionTest, AnExchangeThatKeepsDrippingHitsTheOverallLimit) {
    RawHttpServer server(RawHttpServer::Mode::Trickle);
    ApiSession quick(ApiSession::Timeouts{1s, 1500ms});
    const auto started = std::chrono::steady_clock::now();
    const Error e = errorOf(transcribe(test::testWav(1600), cloudConfig(server.baseURL()), quick).result);
    EXPECT_EQ(e.domain, QStringLiteral("curl"));
    EXPECT_EQ(e.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(CloudTranscriptionTest, AReplyBodyPastTheLimitIsTooLargeWhateverItsStatus) {
    // Endless bodies, chunked: nothing tells the client the size before it arrives.
    test::LocalHttpServer server;
    for (const char* route : {"/ok/v1/audio/transcriptions", "/fail/v1/audio/transcriptions"}) {
        const int status = std::string(route).rfind("/ok", 0) == 0 ? 200 : 500;
        server.server().Post(route, [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                static const std::string block(65536, 'x');
                return sink.write(block.data(), block.size());
            });
        });
    }
    const qsizetype limit = ApiSession::Timeouts{}.maxBodyBytes;
    server.server().Post("/under/v1/audio/transcriptions", [limit](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(static_cast<std::size_t>(limit), 'y'), "text/plain");
    });
    server.start();

    ApiSession bounded(ApiSession::Timeouts{5s, 60s});
    for (const char* prefix : {"/ok", "/fail"}) {
        SCOPED_TRACE(prefix);
        const Error e =
            errorOf(transcribe(test::testWav(1600), cloudConfig(server.url().toStdString() + prefix), bounded).result);
        EXPECT_EQ(e.kind, ErrorKind::TooLarge);
        EXPECT_EQ(e.code, limit);
    }
    const QString text =
        textOf(transcribe(test::testWav(1600), cloudConfig(server.url().toStdString() + "/under"), bounded).result);
    EXPECT_EQ(text.size(), limit);
}

TEST_F(CloudTranscriptionTest, ARefusedConnectionGivesTheTransportError) {
    int port = 0;
    {
        RawHttpServer closed;  // a port that was ours a moment ago and now has no listener
        port = closed.port();
    }
    const Error e = errorOf(
        transcribe(test::testWav(1600), cloudConfig("http://127.0.0.1:" + std::to_string(port)), session).result);
    EXPECT_EQ(e.domain, QStringLiteral("curl"));
    EXPECT_EQ(e.code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(e.localizedDescription.isEmpty());
}

TEST_F(CloudTranscriptionTest, ASessionEndingMidRequestStillCompletesOnce) {
    RawHttpServer server(RawHttpServer::Mode::Stall);
    std::atomic<int> calls{0};
    std::optional<Error> error;
    {
        ApiSession doomed(ApiSession::Timeouts{30s, 90s});
        transcribeCloud(ByteChunks(test::testWav(1600)), cloudConfig(server.baseURL()), doomed, [&](TextResult r) {
            if (auto* e = std::get_if<Error>(&r)) error = *e;
            ++calls;
        });
        while (server.requests().empty()) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, QStringLiteral("curl"));
}

}  // namespace
