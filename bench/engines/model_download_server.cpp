// Serves GET /model: a body of the given number of bytes made up on the fly, on a free
// port of 127.0.0.1, which it prints. Runs until it is sent SIGTERM.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
httplib::Server* gServer = nullptr;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BYTES\n", argv[0]);
        return 2;
    }
    const std::size_t total = std::strtoull(argv[1], nullptr, 10);
    static const std::string chunk(1 << 20, '\0');
    httplib::Server server;
    gServer = &server;
    server.Get("/model", [total](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(total, "application/octet-stream",
                                 [total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     const std::size_t n = std::min(chunk.size(), total - offset);
                                     return sink.write(chunk.data(), n);
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { gServer->stop(); });
    server.listen_after_bind();
    return 0;
}
