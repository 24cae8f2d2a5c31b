// currentHotkey() runs for every key event of the desktop: it reads and parses
// config.json each time. This measures that, and checks it never asks the secret store.
#include "base/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace talvo;

namespace {

class CountingStore final : public SecretStore {
public:
    std::optional<QByteArray> lookup(const QString&, const QString&) override {
        ++calls;
        return std::nullopt;
    }
    void clear(const QString&, const QString&) override { ++calls; }
    void store(const QString&, const QString&, const QByteArray&) override { ++calls; }
    int calls = 0;
};

CountingStore gStore;

void BM_CurrentHotkey(benchmark::State& state) {
    for (auto _ : state) {
        HotkeyOption option = currentHotkey();
        benchmark::DoNotOptimize(option);
    }
}
BENCHMARK(BM_CurrentHotkey)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    setUpPaths();
    buildHotkeyTables();
    QDir().mkpath(kAppSupportDir);
    Config::writeTemplateIfMissing();
    Config::update(QStringLiteral("hotkey"), "custom");
    Config::update(QStringLiteral("custom_keycode"), 96);
    Config::update(QStringLiteral("custom_label"), "F5");
    Keychain::setBackend(&gStore);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("secret store calls during the benchmark: %d\n", gStore.calls);
    return gStore.calls == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
