#include "FakeSecretStore.h"
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Keychain.h"
#include "config/Settings.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <memory>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;
using json = nlohmann::json;

namespace {

// Counts how often config.json is put in place by a rename, as an atomic write does.
class ReplaceCounter {
public:
    explicit ReplaceCounter(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~ReplaceCounter() { ::close(fd_); }
    ReplaceCounter(const ReplaceCounter&) = delete;
    ReplaceCounter& operator=(const ReplaceCounter&) = delete;

    // The renames onto config.json since the last call (the kernel queues them at once).
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, "config.json") == 0) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { paths = test::useFreshDataFolder(); }

    Settings& loaded(const QByteArray& file) {
        writeFile(paths.config, file);
        settings = std::make_unique<Settings>(paths.config, keychain);
        settings->load();
        return *settings;
    }
    // An edit by someone else: an editor that saves by rename, or one that writes in place.
    void editOutside(const QByteArray& bytes, bool byRename) {
        if (byRename) {
            QSaveFile f(paths.config);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            ASSERT_TRUE(f.commit());
        } else {
            writeFile(paths.config, bytes);
        }
    }
    json fileObject() const { return json::parse(readFile(paths.config).toStdString()); }
    void storeKey(const QString& account, const QByteArray& value) {
        store.items[{Keychain::service(), account}] = value;
    }

    static SettingsEdit groqEdit() {
        SettingsEdit e;
        e.appLanguage = QStringLiteral("en");
        e.provider = QStringLiteral("groq");
        e.apiKey = QStringLiteral("gsk_new");
        e.model = QStringLiteral("whisper-large-v3-turbo");
        e.engine = QStringLiteral("openai");
        e.vocabulary = QStringLiteral("  Kubernetes\n\n");
        e.duckEnabled = false;
        e.duckVolume = 0.25;
        return e;
    }

    Paths paths;
    test::FakeSecretStore store;
    Keychain keychain{store};
    std::unique_ptr<Settings> settings;
};

TEST_F(SettingsTest, SaveWritesEveryMemberInOneReplacementThenTheKey) {
    Settings& s = loaded(R"({"zz_mine": [1, {"a": null}], "openai_model": "whisper-1", "hotkey": "fn"})");
    QSignalSpy changed(&s, &Settings::changed);
    ReplaceCounter replaced(paths.dataFolder);

    EXPECT_EQ(talvo::test::saved(s, groqEdit()), Settings::SaveResult::Saved);

    EXPECT_EQ(replaced.take(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fileObject(), json::parse(R"({"zz_mine": [1, {"a": null}], "openai_model": "whisper-1", "hotkey": "fn",
        "app_language": "en", "provider": "groq", "groq_model": "whisper-large-v3-turbo", "engine": "openai",
        "vocabulary": "  Kubernetes\n\n", "duck_enabled": false, "duck_volume": 0.25})"));
    EXPECT_EQ(store.items.at({Keychain::service(), "groq_api_key"}), "gsk_new");
    EXPECT_FALSE(readFile(paths.config).contains("gsk_new"));
    EXPECT_EQ(s.config().provider, "groq");
    EXPECT_TRUE(s.hasApiKey());
    EXPECT_EQ(talvo::test::keyedConfig(s).apiKey, "gsk_new");
    EXPECT_EQ(interfaceLanguage(), "en");

    // OpenAI's model goes to its own member; an empty key removes the stored one.
    SettingsEdit openai = groqEdit();
    openai.provider = QStringLiteral("openai");
    openai.model = QStringLiteral("gpt-4o-mini-transcribe");
    openai.apiKey.clear();
    storeKey("openai_api_key", "sk-old");
    EXPECT_EQ(talvo::test::saved(s, openai), Settings::SaveResult::Saved);
    EXPECT_EQ(replaced.take(), 1);
    EXPECT_EQ(fileObject()["openai_model"], "gpt-4o-mini-transcribe");
    EXPECT_EQ(store.items.count({Keychain::service(), "openai_api_key"}), 0u);
    EXPECT_FALSE(s.hasApiKey());

    // The hotkey mode, the panel's place and the clipboard restore, when the window gives them.
    SettingsEdit modes = openai;
    modes.hotkeyMode = QStringLiteral("auto");
    modes.panelPosition = QStringLiteral("top");
    modes.restoreClipboard = true;
    EXPECT_EQ(talvo::test::saved(s, modes), Settings::SaveResult::Saved);
    EXPECT_EQ(fileObject()["hotkey_mode"], "auto");
    EXPECT_EQ(fileObject()["panel_position"], "top");
    EXPECT_EQ(fileObject()["restore_clipboard"], true);
    EXPECT_EQ(s.config().hotkeyMode, "auto");
    EXPECT_EQ(s.config().panelPosition, "top");
    EXPECT_TRUE(s.config().restoreClipboard);
}

TEST_F(SettingsTest, SaveOnAnUnparsableFileKeepsItBesideAndSavesOnce) {
    Settings& s = loaded("{\"engine\": oops");
    ReplaceCounter replaced(paths.dataFolder);
    EXPECT_EQ(talvo::test::saved(s, groqEdit()), Settings::SaveResult::Saved);
    EXPECT_EQ(replaced.take(), 1);
    EXPECT_EQ(readFile(paths.config + ".corrupt"), "{\"engine\": oops");
    EXPECT_EQ(fileObject().size(), 7u);
    appLogFlush();
    EXPECT_EQ(readFile(paths.log).count("config.json onleesbaar; bewaard als config.json.corrupt"), 1);
}

TEST_F(SettingsTest, AKeyTheStoreRefusesIsReportedAndTheRestIsSaved) {
    Settings& s = loaded(R"({"provider": "openai"})");
    storeKey("openai_api_key", "sk-old");
    store.refuseWrites = true;
    SettingsEdit edit = groqEdit();
    edit.provider = QStringLiteral("openai");
    edit.apiKey = QStringLiteral("sk-new");
    EXPECT_EQ(talvo::test::saved(s, edit), Settings::SaveResult::KeyRefused);
    EXPECT_EQ(fileObject()["engine"], "openai");
    // The old key is gone too: what the window shows is not what is stored.
    EXPECT_EQ(store.items.count({Keychain::service(), "openai_api_key"}), 0u);
    EXPECT_FALSE(s.hasApiKey());

    // Removing a key cannot be refused.
    edit.apiKey.clear();
    EXPECT_EQ(talvo::test::saved(s, edit), Settings::SaveResult::Saved);
}

TEST_F(SettingsTest, AnOutsideEditTakesEffectAndOurOwnWritesAreNotAnnouncedTwice) {
    for (const bool byRename : {true, false}) {
        SCOPED_TRACE(byRename ? "editor saves by rename" : "editor writes in place");
        Settings& s = loaded(R"({"engine": "auto", "app_language": "nl", "zz": 1})");
        QSignalSpy changed(&s, &Settings::changed);

        EXPECT_TRUE(s.update(QStringLiteral("hotkey"), QStringLiteral("fn")));
        EXPECT_EQ(changed.count(), 1);

        // The watcher sees our write before this edit: had it announced it, the count
        // would be one more.
        editOutside(R"({"engine": "local", "app_language": "en", "hotkey": "fn"})", byRename);
        ASSERT_TRUE(changed.wait(10000));
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(s.config().engine, "local");
        EXPECT_EQ(interfaceLanguage(), "en");

        // Still watched after the file was replaced.
        editOutside(R"({"engine": "openai"})", byRename);
        ASSERT_TRUE(changed.wait(10000));
        EXPECT_EQ(s.config().engine, "openai");
        EXPECT_EQ(interfaceLanguage(), "nl");
        // An update after an outside edit builds on the edit.
        EXPECT_TRUE(s.update(QStringLiteral("duck_enabled"), false));
        EXPECT_EQ(fileObject(), json::parse(R"({"engine": "openai", "duck_enabled": false})"));
    }
}

TEST_F(SettingsTest, TheStoreIsAskedOnlyWhenTheAnswerCanChange) {
    storeKey("groq_api_key", "gsk_stored");
    Settings& s = loaded(R"({"provider": "openai"})");
    EXPECT_FALSE(s.hasApiKey());
    QSignalSpy changed(&s, &Settings::changed);

    store.lookups = 0;
    for (int i = 0; i < 100; ++i) {
        (void)s.config();
        (void)s.hasApiKey();
    }
    EXPECT_TRUE(s.update(QStringLiteral("vocabulary"), QStringLiteral("git")));
    editOutside(R"({"provider": "openai", "engine": "local"})", true);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(store.lookups, 0);

    // Another provider: its key is looked up once, and the change is announced.
    editOutside(R"({"provider": "groq"})", true);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(s.hasApiKey());
    EXPECT_EQ(store.lookups, 1);
    EXPECT_EQ(talvo::test::keyedConfig(s).apiKey, "gsk_stored");
    EXPECT_EQ(talvo::test::storedKey(s, QStringLiteral("openai")), std::nullopt);
}

}  // namespace
