#include "platform/linux/SwayFocusedWindow.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace talvo {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kGetTree = 4;
constexpr std::size_t kHeaderSize = sizeof(kMagic) + 8;

QStringList classOf(const nlohmann::json& node) {
    if (const auto appId = node.find("app_id"); appId != node.end() && appId->is_string()) {
        const QString id = QString::fromStdString(appId->get<std::string>());
        return {id, id};
    }
    if (const auto props = node.find("window_properties"); props != node.end() && props->is_object()) {
        return {QString::fromStdString(props->value("instance", std::string())),
                QString::fromStdString(props->value("class", std::string()))};
    }
    return {};
}

bool findFocused(const nlohmann::json& node, QStringList& found) {
    if (!node.is_object()) return false;
    if (node.value("focused", false)) {
        found = classOf(node);
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const auto list = node.find(children);
        if (list == node.end() || !list->is_array()) continue;
        for (const auto& child : *list)
            if (findFocused(child, found)) return true;
    }
    return false;
}

// Reads exactly size bytes before the deadline.
bool readAll(int fd, char* out, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

QStringList focusedClassInSwayTree(const QByteArray& tree) {
    const nlohmann::json root = nlohmann::json::parse(tree.begin(), tree.end(), nullptr, false);
    QStringList found;
    if (!root.is_discarded()) findFocused(root, found);
    return found;
}

QStringList swayFocusedWindowClass(const QString& socketPath, int timeoutMs) {
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QStringList result;
    // The magic, then the payload's length (none) and the message type, in host order.
    QByteArray header(kMagic, sizeof(kMagic));
    const std::uint32_t length = 0;
    header.append(reinterpret_cast<const char*>(&length), 4);    // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    header.append(reinterpret_cast<const char*>(&kGetTree), 4);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, header.constData(), static_cast<std::size_t>(header.size()), MSG_NOSIGNAL) == header.size()) {
        char reply[kHeaderSize];
        if (readAll(fd, reply, sizeof(reply), deadline) && std::memcmp(reply, kMagic, sizeof(kMagic)) == 0) {
            std::uint32_t size = 0;
            std::memcpy(&size, reply + sizeof(kMagic), 4);
            QByteArray tree(static_cast<qsizetype>(size), '\0');
            if (readAll(fd, tree.data(), size, deadline)) result = focusedClassInSwayTree(tree);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace talvo
