// The hotkey through the GlobalShortcuts portal: the real portal frontend on a private
// session bus, with a backend that stands in for the desktop's confirmation dialog and
// fires the shortcut when told, as a desktop does for the key.
#include "AppHarness.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "base/Language.h"
#include "dictation/Dictation.h"
#include "platform/ManualShortcut.h"
#include "platform/linux/PortalGlobalShortcuts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

const QString kFrontend = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.talvoshortcuts");
const ShortcutKey kRightSuper{KeyCode::RightCommand, kFlagCommand, QStringLiteral("Right Super")};
const ShortcutKey kF9{101, kFlagNone, QStringLiteral("F9")};

// A fallback that records what it was asked and fires when told.
class RecordingShortcuts final : public ShortcutService {
public:
    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override {
        bound = key;
        allowed = mayWriteSettings;
        return {ShortcutBinding::State::NeedsUser, QStringLiteral("fallback"), QStringLiteral("change")};
    }
    void unbind() override { bound.reset(); }
    bool reportsRelease() const override { return false; }
    std::optional<ShortcutKey> bound;
    bool allowed = false;
};

class PortalGlobalShortcutsTest : public ::testing::Test {
protected:
    // withBackend false: a desktop whose portal has no GlobalShortcuts.
    void startPortal(bool withBackend = true) {
        ASSERT_TRUE(bus.isConnected()) << "needs run-with.sh keyring";
        const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
        const QString portals = tmp + QStringLiteral("/portals");
        QDir().mkpath(portals);
        const QString portalFile = portals + QStringLiteral("/talvoshortcuts.portal");
        QFile::remove(portalFile);
        if (withBackend) {
            test::writeFile(portalFile,
                            "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.talvoshortcuts\n"
                            "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=talvotest\n");
            backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            backend.start(QStringLiteral("/usr/bin/python3"),
                          {qEnvironmentVariable("TALVO_TEST_SOURCE_DIR") +
                               QStringLiteral("/tests/services/fake-portal-backend.py"),
                           QStringLiteral("--global-shortcuts")});
            ASSERT_TRUE(pumpUntil([&] { return registered(kBackend) || backend.state() == QProcess::NotRunning; }));
            ASSERT_TRUE(registered(kBackend)) << "the fake backend did not start";
        }
        // The registry looks the program up by its installed desktop entry, whose program
        // must exist.
        const QString applications = tmp + QStringLiteral("/data/applications");
        QDir().mkpath(applications);
        test::writeFile(applications + QStringLiteral("/" TALVO_BUNDLE_ID ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=Talvo\nExec=" +
                            QCoreApplication::applicationFilePath().toUtf8() + "\n");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("talvotest"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp + QStringLiteral("/data"));
        frontend.setProcessEnvironment(env);
        frontend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        frontend.setStandardOutputFile(tmp + QStringLiteral("/xdg-desktop-portal.log"));
        frontend.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("-r")});
        ASSERT_TRUE(pumpUntil([&] { return registered(kFrontend) || frontend.state() == QProcess::NotRunning; }));
        ASSERT_TRUE(registered(kFrontend)) << "the portal frontend did not start";
        const QString refused = PortalGlobalShortcuts::registerApp(bus, QStringLiteral(TALVO_BUNDLE_ID));
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    }

    void TearDown() override {
        portal.reset();
        for (QProcess* p : {&frontend, &backend}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished();
        }
    }

    bool registered(const QString& name) { return bus.interface()->isServiceRegistered(name); }

    QDBusMessage control(const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kBackend, QStringLiteral("/org/talvo/test"),
                                                           QStringLiteral("org.talvo.test.FakeShortcuts"), method);
        call.setArguments(arguments);
        return bus.call(call);
    }
    QStringList events() {
        const QDBusMessage reply = control(QStringLiteral("Events"));
        return reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList();
    }
    void answerBindWith(unsigned response, bool binds) { control(QStringLiteral("SetBindAnswer"), {response, binds}); }
    void press() { control(QStringLiteral("Press"), {PortalGlobalShortcuts::shortcutId()}); }
    void release() { control(QStringLiteral("Release"), {PortalGlobalShortcuts::shortcutId()}); }

    // A portal service with a recording fallback, whose later bindings land in `latest`.
    void makePortal(std::optional<PortalGlobalShortcuts::LoginRecord> record = std::nullopt) {
        auto owned = std::make_unique<RecordingShortcuts>();
        fallback = owned.get();
        portal = std::make_unique<PortalGlobalShortcuts>(bus, std::move(owned), std::move(record));
        QObject::connect(portal.get(), &ShortcutService::bindingChanged,
                         [this](const ShortcutBinding& binding) { latest = binding; });
    }
    bool answered() { return latest.has_value(); }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QProcess backend;
    QProcess frontend;
    std::unique_ptr<PortalGlobalShortcuts> portal;
    RecordingShortcuts* fallback = nullptr;
    std::optional<ShortcutBinding> latest;
};

TEST_F(PortalGlobalShortcutsTest, ActivatedTogglesAndDeactivatedEndsAHold) {
    startPortal();
    ASSERT_TRUE(PortalGlobalShortcuts::available(bus));
    makePortal();
    test::AppHarness h;
    h.writeConfig(R"({"app_language": "en", "engine": "local", "hotkey_mode": "hold"})");
    PlatformServices services = h.platform.services();
    services.shortcutService = portal.get();
    h.app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
    h.app->start();
    h.platform.mainQueue.runPending();

    // Until the desktop answers, the menu says what it waits for.
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    ASSERT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
    EXPECT_TRUE(latest->text.contains(QStringLiteral("Bound Super_R"))) << latest->text.toStdString();
    EXPECT_TRUE(events().contains(QStringLiteral("bind toggle-dictation trigger=Super_R")))
        << events().join(' ').toStdString();
    EXPECT_TRUE(portal->reportsRelease());
    EXPECT_FALSE(fallback->bound);
    // A frontend with the host registry passes the id on; an older one knows no id.
    const QStringList created = events().filter(QStringLiteral("create app="));
    ASSERT_EQ(created.size(), 1);
    if (created[0] != QLatin1String("create app=")) {
        EXPECT_EQ(created[0], "create app=" TALVO_BUNDLE_ID);
    }

    // The hold mode: down records, up ends the recording.
    press();
    ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Recording; }));
    h.platform.audioInput.feed(1.0, 0.5f);
    h.platform.mainQueue.advance(1.0);
    release();
    ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Transcribing; }));
}

TEST_F(PortalGlobalShortcutsTest, ThePressTogglesInTheToggleModeAndAnotherKeyIsBoundAgain) {
    startPortal();
    makePortal();
    test::AppHarness h;
    h.writeConfig(R"({"app_language": "en", "engine": "local", "hotkey_mode": "toggle"})");
    PlatformServices services = h.platform.services();
    services.shortcutService = portal.get();
    h.app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
    h.app->start();
    h.platform.mainQueue.runPending();
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));

    press();
    release();
    ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Recording; }));
    // The release of a toggle changes nothing; let the recording run, then the next press stops it.
    h.platform.audioInput.feed(1.0, 0.5f);
    h.platform.mainQueue.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.app->dictation().state(), DictationState::Recording);
    press();
    ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Transcribing; }));

    latest.reset();
    portal->bind(kF9, false);
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    EXPECT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
    EXPECT_TRUE(events().contains(QStringLiteral("bind toggle-dictation trigger=F9")))
        << events().join(' ').toStdString();
}

// GNOME 48 answers 2 for a shortcut it did bind: its list decides.
TEST_F(PortalGlobalShortcutsTest, AnAnswerOfTwoIsCheckedAgainstTheList) {
    startPortal();
    struct Case {
        unsigned response;
        bool binds;
        ShortcutBinding::State state;
        bool fallbackBound;
    };
    const Case cases[] = {
        {2, true, ShortcutBinding::State::Bound, false},
        {2, false, ShortcutBinding::State::NeedsUser, true},
    };
    for (const Case& c : cases) {
        answerBindWith(c.response, c.binds);
        latest.reset();
        makePortal();
        const ShortcutBinding waiting = portal->bind(kRightSuper, false);
        EXPECT_EQ(waiting.state, ShortcutBinding::State::NeedsUser);
        EXPECT_TRUE(waiting.change.isEmpty());  // nothing for the consent dialog to ask
        ASSERT_TRUE(pumpUntil([&] { return answered(); }));
        EXPECT_EQ(latest->state, c.state) << c.response << " " << c.binds << " " << latest->text.toStdString();
        EXPECT_EQ(fallback->bound.has_value(), c.fallbackBound);
        EXPECT_TRUE(events().contains(QStringLiteral("list")));
    }
}

TEST_F(PortalGlobalShortcutsTest, ARefusalOrAShortcutLeftOutHandsOverToTheFallback) {
    startPortal();
    struct Case {
        unsigned response;
        bool binds;
        const char* reason;
    };
    const Case cases[] = {
        {1, false, "refused"},
        {0, false, "did not bind"},
    };
    setInterfaceLanguage(QStringLiteral("en"));
    for (const Case& c : cases) {
        answerBindWith(c.response, c.binds);
        latest.reset();
        makePortal();
        portal->bind(kRightSuper, true);
        ASSERT_TRUE(pumpUntil([&] { return answered(); }));
        // The fallback's own answer, with why the portal is not used, and its consent text.
        EXPECT_EQ(latest->state, ShortcutBinding::State::NeedsUser);
        EXPECT_TRUE(latest->text.contains(QString::fromLatin1(c.reason))) << latest->text.toStdString();
        EXPECT_TRUE(latest->text.endsWith(QStringLiteral("fallback"))) << latest->text.toStdString();
        EXPECT_EQ(latest->change, "change");
        ASSERT_TRUE(fallback->bound);
        EXPECT_EQ(*fallback->bound, kRightSuper);
        EXPECT_TRUE(fallback->allowed);
        EXPECT_TRUE(portal->usingFallback());

        // Now the fallback's keys are the ones that count, and a later bind goes to it.
        int toggles = 0;
        QObject::connect(portal.get(), &ShortcutService::toggled, [&toggles] { ++toggles; });
        Q_EMIT fallback->toggled();
        EXPECT_EQ(toggles, 1);
        EXPECT_EQ(portal->bind(kF9, false).state, ShortcutBinding::State::NeedsUser);
        EXPECT_EQ(*fallback->bound, kF9);
    }
    setInterfaceLanguage(QStringLiteral("nl"));
}

// A desktop whose portal lacks GlobalShortcuts: it says so at the probe, and a service
// made anyway hands over to the next mechanism.
TEST_F(PortalGlobalShortcutsTest, NoInterfaceMeansTheNextMechanism) {
    startPortal(false);
    EXPECT_FALSE(PortalGlobalShortcuts::available(bus));
    makePortal();
    portal->bind(kRightSuper, false);
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    EXPECT_TRUE(portal->usingFallback());
    EXPECT_TRUE(fallback->bound);
    EXPECT_TRUE(latest->text.contains(QStringLiteral("geen sneltoetsportaal"))) << latest->text.toStdString();
}

// GNOME serves one session per program and login: once bound, the login is recorded, and
// another key goes to the fallback where a new session would never fire.
TEST_F(PortalGlobalShortcutsTest, TheLoginIsRecordedOnceBound) {
    startPortal();
    const QString file = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/runtime/talvo-shortcut-portal");
    makePortal(PortalGlobalShortcuts::LoginRecord{file, QStringLiteral(":1.42")});
    portal->bind(kRightSuper, false);
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    ASSERT_EQ(latest->state, ShortcutBinding::State::Bound);
    EXPECT_EQ(test::readFile(file), ":1.42");
    EXPECT_FALSE(fallback->bound);
}

// The session's own desktop portal (GNOME, KDE in the Debian 13 testbed), run by hand
// inside that desktop: TALVO_TEST_PRESS_COMMAND presses the key the desktop bound.
TEST_F(PortalGlobalShortcutsTest, TheDesktopsOwnPortal) {
    const QString pressCommand = qEnvironmentVariable("TALVO_TEST_PRESS_COMMAND");
    if (pressCommand.isEmpty()) GTEST_SKIP() << "for a real desktop: set TALVO_TEST_PRESS_COMMAND";
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const QString refused = PortalGlobalShortcuts::registerApp(bus, QStringLiteral(TALVO_BUNDLE_ID));
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    ASSERT_TRUE(PortalGlobalShortcuts::available(bus));
    makePortal();
    int presses = 0;
    int releases = 0;
    QObject::connect(portal.get(), &ShortcutService::pressed, [&presses] { ++presses; });
    QObject::connect(portal.get(), &ShortcutService::released, [&releases] { ++releases; });
    portal->bind(kRightSuper, false);
    ASSERT_TRUE(pumpUntil([&] { return answered(); }, 60s));
    std::printf("answer after %.3f s: %s\n", since(), latest->text.toUtf8().constData());
    ASSERT_EQ(latest->state, ShortcutBinding::State::Bound);

    QProcess press;
    press.setProcessChannelMode(QProcess::ForwardedChannels);
    press.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), pressCommand});
    const double pressedAt = since();
    ASSERT_TRUE(pumpUntil([&] { return releases > 0 || (presses > 0 && press.state() == QProcess::NotRunning); }, 30s));
    pumpUntil([&] { return press.state() == QProcess::NotRunning; }, 10s);
    std::printf("%d press(es), %d release(s), %.3f s after the keys began\n", presses, releases, since() - pressedAt);
    EXPECT_EQ(presses, 1);
}

}  // namespace
