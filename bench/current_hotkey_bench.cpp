// currentHotkey() runs for every key event of the desktop, on the settings in force. This
// measures that, and checks it never asks the secret store.
#include "base/Paths.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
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
    SecretLookup find(const QString&, const QString&) override {
        ++calls;
        return {};
    }
    bool mayBlock() const override { return false; }
    void clear(const QString&, const QString&) override { ++calls; }
    void store(const QString&, const QString&, const QByteArray&) override { ++calls; }
    int calls = 0;
};

CountingStore gStore;
Settings* gSettings = nullptr;

void BM_CurrentHotkey(benchmark::State& state) {
    for (auto _ : state) {
        HotkeyOption option = currentHotkey(gSettings->config());
        benchmark::DoNotOptimize(option);
    }
}
BENCHMARK(BM_CurrentHotkey)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    QCoreApplication app(argc, argv);
    const Paths paths = Paths::inDataFolder(home.path() + QStringLiteral("/Talvo"));
    QDir().mkpath(paths.dataFolder);
    Keychain keychain(gStore);
    Settings settings(paths.config, keychain);
    settings.load();
    settings.update({{QStringLiteral("hotkey"), QStringLiteral("custom")},
                     {QStringLiteral("custom_keycode"), std::int64_t{96}},
                     {QStringLiteral("custom_label"), QStringLiteral("F5")}});
    gSettings = &settings;
    gStore.calls = 0;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("secret store calls during the benchmark: %d\n", gStore.calls);
    return gStore.calls == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
