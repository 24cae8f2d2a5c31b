#include "engines/WhisperThreads.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <sched.h>

#include <algorithm>
#include <thread>

namespace talvo {

namespace {

QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(64).trimmed();
}

}  // namespace

int whisperThreadCount(int usableCpus, int physicalCores) {
    int n = usableCpus;
    if (physicalCores > 0) n = std::min(n, physicalCores);
    return std::clamp(n, 1, kMaxWhisperThreads);
}

int whisperThreadCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int usable = 0;
    QSet<QByteArray> cores;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set)) continue;
            ++usable;
            const QString topology = QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/").arg(cpu);
            const QByteArray package = readSmall(topology + QStringLiteral("physical_package_id"));
            const QByteArray core = readSmall(topology + QStringLiteral("core_id"));
            if (!core.isEmpty()) cores.insert(package + ':' + core);
        }
    }
    if (usable == 0) usable = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    return whisperThreadCount(usable, static_cast<int>(cores.size()));
}

}  // namespace talvo
