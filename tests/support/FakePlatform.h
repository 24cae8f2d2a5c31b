#pragma once

// Fakes for every platform service, and a PlatformServices built from them, so that a
// test can make a whole Application. Add the fake of a new service here.
#include "FakeSecretStore.h"
#include "ManualMainQueue.h"

#include "platform/AudioInput.h"
#include "platform/KeyMonitor.h"
#include "platform/KeySynthesizer.h"
#include "platform/LoginItem.h"
#include "platform/OutputVolume.h"
#include "platform/Pasteboard.h"
#include "platform/PlatformServices.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusItem.h"
#include "platform/UrlOpener.h"

#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talvo::test {

class FakeStatusItem final : public StatusItem {
public:
    void setAutosaveName(const QString& n) override { autosaveName = n; }
    void setImage(const QIcon& i) override { image = i; }
    void setMenu(QMenu* m) override { menu = m; }
    QString autosaveName;
    QIcon image;
    QPointer<QMenu> menu;
};

class FakeStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override {
        auto item = std::make_unique<FakeStatusItem>();
        last = item.get();
        return item;
    }
    bool isAvailable() const override { return available; }
    FakeStatusItem* last = nullptr;
    bool available = true;
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& name, float volume) override { played.emplace_back(name, volume); }
    std::vector<std::pair<QString, float>> played;
};

class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<Error> registerItem() override {
        if (failure) return failure;
        enabled = true;
        return std::nullopt;
    }
    std::optional<Error> unregisterItem() override {
        if (failure) return failure;
        enabled = false;
        return std::nullopt;
    }
    bool enabled = false;
    std::optional<Error> failure;
};

// A microphone the test feeds by hand.
class FakeAudioInput final : public AudioInput {
public:
    // Answers at once, from within start(), as an audio side may; with `answerLater`, on
    // answerStart() (a sound server that takes its time).
    void start(const std::string& source, FormatHandler onFormat, BlockHandler onBlock,
               StartHandler onStarted) override {
        if (answerLater) {
            openedSource = source;
            handler = nullptr;
            pending = [this, source, onFormat, onBlock, onStarted] { answerNow(source, onFormat, onBlock, onStarted); };
            return;
        }
        answerNow(source, std::move(onFormat), std::move(onBlock), std::move(onStarted));
    }
    // Answers the start held back; false when there is none (never made, or stopped).
    bool answerStart() {
        if (!pending) return false;
        auto answer = std::move(pending);
        pending = nullptr;
        answer();
        return true;
    }
    void answerNow(const std::string& source, const FormatHandler& onFormat, const BlockHandler& onBlock,
                   const StartHandler& onStarted) {
        openedSource = source;
        InputFormat opened = format;
        opened.defaultInstead = !source.empty() && std::find_if(sources.begin(), sources.end(), [&](const auto& s) {
                                                       return s.name == source;
                                                   }) == sources.end();
        handler = nullptr;
        std::optional<Error> error = onFormat(opened);
        if (!error) error = startError;
        if (!error) handler = onBlock;
        onStarted(error);
    }
    void stop() override {
        handler = nullptr;
        pending = nullptr;
        tail = nullptr;
    }
    // Ends at once, as if the sound system held nothing more; with `holdTail`, on
    // endTail(), and blocks fed meanwhile are the recording's last moments.
    void finish(std::function<void()> finished) override {
        pending = nullptr;
        tail = std::move(finished);
        if (!holdTail) endTail();
    }
    // Announces the end of the recording held back; false when there is none.
    bool endTail() {
        if (!tail) return false;
        handler = nullptr;
        std::exchange(tail, nullptr)();
        return true;
    }
    void setDeviceChangeHandler(std::function<void()> h) override { deviceChanged = std::move(h); }
    void listSources(std::function<void(std::vector<AudioSource>)> done) override { done(sources); }

    // Feeds `seconds` of a constant-amplitude signal on every channel.
    void feed(double seconds, float amplitude) {
        const auto frames = static_cast<std::size_t>(seconds * format.sampleRate);
        std::vector<float> block(frames * format.channels);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i / format.channels) % 2 ? amplitude : -amplitude;
        if (handler) handler(block.data(), frames);
    }

    InputFormat format{48000, 1};
    std::optional<Error> startError;
    bool answerLater = false;
    bool holdTail = false;
    std::function<void()> pending;
    std::function<void()> tail;
    BlockHandler handler;
    std::function<void()> deviceChanged;
    std::vector<AudioSource> sources;
    std::string openedSource;
};

// Output volumes held here; a read answers through the main queue, as the real one does.
class FakeOutputVolume final : public OutputVolume {
public:
    explicit FakeOutputVolume(MainQueue& queue) : queue_(queue) {}
    void read(std::optional<DeviceId> d, ReadHandler done) override {
        std::optional<Reading> reading;
        const DeviceId id = d.value_or(device.value_or(0));
        const auto it = volumes.find(id);
        if ((d || device) && it != volumes.end()) reading = Reading{id, it->second};
        queue_.post([done = std::move(done), reading] { done(reading); });
    }
    void write(DeviceId d, float v) override {
        volumes[d] = v;
        writes.emplace_back(d, v);
    }
    bool flush(double) override { return true; }
    std::optional<DeviceId> device = 1;
    std::map<DeviceId, float> volumes{{1, 0.5f}};
    std::vector<std::pair<DeviceId, float>> writes;

private:
    MainQueue& queue_;
};

// A key monitor the test feeds by hand; `availability` is what start() reports.
class FakeKeyMonitor final : public KeyMonitor {
public:
    Availability start(Handler h) override {
        handler = std::move(h);
        return availability;
    }
    void send(const KeyEvent& event) {
        if (handler) handler(event);
    }
    Availability availability = Availability::Running;
    Handler handler;
};

// Remembers every address it was asked to open; opens none.
class FakeUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// A clipboard that keeps every text put on it, and on the primary selection; `held` is
// what it holds now, `ours` whether we put it there (takeOver: another program copied).
class FakePasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override {
        written.push_back(text);
        held = {{{QStringLiteral("text/plain"), text.toUtf8()}}};
        ours = true;
    }
    void setSelection(const QString& text) override { selected.push_back(text); }
    ClipboardContents contents() override { return held; }
    void setContents(const ClipboardContents& contents) override {
        restored.push_back(contents);
        held = contents;
        ours = true;
    }
    bool holdsOwnContents() override { return ours; }
    void takeOver(ClipboardContents contents) {
        held = std::move(contents);
        ours = false;
    }
    std::vector<QString> written;
    std::vector<QString> selected;
    std::vector<ClipboardContents> restored;
    ClipboardContents held;
    bool ours = false;
};

// Counts the paste shortcuts it was asked to type and keeps their chords; `available`
// answers canSynthesize(), `windowClass` focusedWindowClass().
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    bool canSynthesize() override {
        ++asked;
        return available;
    }
    QStringList focusedWindowClass() override { return windowClass; }
    void pasteShortcut(PasteChord chord) override {
        ++shortcuts;
        chords.push_back(chord);
    }
    bool available = true;
    QStringList windowClass;
    int asked = 0;
    int shortcuts = 0;
    std::vector<PasteChord> chords;
};

// Everything the application needs, as fakes. Keep one per test.
struct FakePlatform {
    ManualMainQueue mainQueue;
    FakeStatusBar statusBar;
    FakeSoundPlayer soundPlayer;
    FakeLoginItem loginItem;
    FakeAudioInput audioInput;
    FakeOutputVolume outputVolume{mainQueue};
    FakeUrlOpener urlOpener;
    FakeKeyMonitor keyMonitor;
    FakePasteboard pasteboard;
    FakeKeySynthesizer keySynthesizer;
    FakeSecretStore secrets;
    // A test of the real Secret Service puts it here in place of the fake.
    SecretStore* secretStore = &secrets;

    PlatformServices services() {
        return PlatformServices{mainQueue,    statusBar,  soundPlayer, loginItem,      urlOpener,   audioInput,
                                outputVolume, keyMonitor, pasteboard,  keySynthesizer, *secretStore};
    }
};

}  // namespace talvo::test
