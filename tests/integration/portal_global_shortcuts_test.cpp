// The hotkey through the GlobalShortcuts portal: the real portal frontend on a private
// session bus, with a backend that stands in for the desktop's confirmation dialog and
// fires the shortcut when told, as a desktop does for the key; and GNOME 48's own backend
// and confirmation dialog, answered by keyboard.
#include "AppHarness.h"
#include "ManualMainQueue.h"
#include "PortalFrontend.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "base/Language.h"
#include "dictation/Dictation.h"
#include "platform/ManualShortcut.h"
#include "platform/linux/GnomeKeybindings.h"
#include "platform/linux/PortalGlobalShortcuts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

const QString kFrontend = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.talvoshortcuts");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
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
        // The registry looks the program up by its installed desktop entry, whose program
        // must exist.
        const QString data = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/data");
        QDir().mkpath(data + QStringLiteral("/applications"));
        test::writeFile(data + QStringLiteral("/applications/" TALVO_BUNDLE_ID ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=Talvo\nExec=" +
                            QCoreApplication::applicationFilePath().toUtf8() + "\n");
        QStringList interfaces;
        if (withBackend) interfaces << QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
        ASSERT_TRUE(desktop.start({kBackend,
                                   interfaces,
                                   {QStringLiteral("--global-shortcuts")},
                                   data,
                                   withBackend ? kInterface : QString()}));
    }

    void TearDown() override {
        portal.reset();
        desktop.stop();
    }

    bool registered(const QString& name) const { return desktop.registered(name); }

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
    bool hasEvent(const QString& prefix) {
        const QStringList all = events();
        return std::any_of(all.begin(), all.end(), [&prefix](const QString& e) { return e.startsWith(prefix); });
    }
    void answerBindWith(unsigned response, bool binds) { control(QStringLiteral("SetBindAnswer"), {response, binds}); }
    void press() { control(QStringLiteral("Press"), {PortalGlobalShortcuts::shortcutId()}); }
    void release() { control(QStringLiteral("Release"), {PortalGlobalShortcuts::shortcutId()}); }

    // A portal service with a recording fallback, on the test's clock, registered as
    // Talvo; its later bindings land in `latest`.
    void makePortal(std::optional<PortalGlobalShortcuts::LoginRecord> record = std::nullopt) {
        auto owned = std::make_unique<RecordingShortcuts>();
        fallback = owned.get();
        portal = std::make_unique<PortalGlobalShortcuts>(bus, std::move(owned), std::move(record));
        portal->timeWith(clock);
        portal->timeRepeatsWith([] { return std::chrono::steady_clock::time_point(); });
        portal->registerAs(QStringLiteral(TALVO_BUNDLE_ID));
        QObject::connect(portal.get(), &ShortcutService::bindingChanged,
                         [this](const ShortcutBinding& binding) { latest = binding; });
    }
    bool answered() { return latest.has_value(); }

    QDBusConnection bus = QDBusConnection::sessionBus();
    test::PortalFrontend desktop;
    test::ManualMainQueue clock;
    std::unique_ptr<PortalGlobalShortcuts> portal;
    RecordingShortcuts* fallback = nullptr;
    std::optional<ShortcutBinding> latest;
};

// The hold mode: down records, up ends the recording. The toggle mode: the press starts,
// its release changes nothing, the next press stops.
TEST_F(PortalGlobalShortcutsTest, ActivatedDrivesTheDictationInEitherMode) {
    startPortal();
    struct Case {
        const char* mode;
        bool hold;
    };
    const Case cases[] = {{"hold", true}, {"toggle", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        latest.reset();
        makePortal();
        test::AppHarness h;
        h.writeConfig(QStringLiteral(R"({"app_language": "en", "engine": "local", "hotkey_mode": "%1"})")
                          .arg(QLatin1String(c.mode))
                          .toUtf8());
        PlatformServices services = h.platform.services();
        services.shortcutService = portal.get();
        h.app = std::make_unique<Application>(services, h.paths, test::enginesThatNeverFinish());
        h.app->start();
        h.platform.mainQueue.runPending();

        ASSERT_TRUE(pumpUntil([&] { return answered(); }));
        ASSERT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
        EXPECT_TRUE(latest->text.contains(QStringLiteral("Bound Super_R"))) << latest->text.toStdString();
        EXPECT_TRUE(events().contains(QStringLiteral("bind toggle-dictation trigger=Super_R")))
            << events().join(' ').toStdString();
        EXPECT_TRUE(portal->reportsRelease());
        EXPECT_FALSE(fallback->bound);
        // A frontend with the host registry passes the id on; an older one knows no id.
        const QStringList created = events().filter(QStringLiteral("create app="));
        ASSERT_FALSE(created.isEmpty());
        if (created.back() != QLatin1String("create app=")) {
            EXPECT_EQ(created.back(), "create app=" TALVO_BUNDLE_ID);
        }

        // Held past the keyboard's repeat delay: KDE's portal activates again for each
        // repeat, which must change nothing.
        int releases = 0;
        const QMetaObject::Connection counting =
            QObject::connect(portal.get(), &ShortcutService::released, [&releases] { ++releases; });
        press();
        press();
        if (!c.hold) {
            release();
            // Signals come in order: once the release is here, so is the repeat.
            ASSERT_TRUE(pumpUntil([&] { return releases == 1; }));
        }
        QObject::disconnect(counting);
        ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Recording; }));
        h.platform.audioInput.feed(1.0, 0.5f);
        h.platform.mainQueue.advance(1.0);
        if (c.hold) {
            release();
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(h.app->dictation().state(), DictationState::Recording);
            press();
        }
        ASSERT_TRUE(pumpUntil([&] { return h.app->dictation().state() == DictationState::Transcribing; }));
    }

    // Another key goes to the same session.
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
        EXPECT_EQ(waiting.state, ShortcutBinding::State::Pending);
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

// A desktop whose portal lacks GlobalShortcuts: it says so at the probe, and the service
// hands over to the next mechanism.
TEST_F(PortalGlobalShortcutsTest, NoInterfaceMeansTheNextMechanism) {
    startPortal(false);
    EXPECT_FALSE(PortalGlobalShortcuts::available(bus));
    makePortal();
    EXPECT_EQ(portal->bind(kRightSuper, false).state, ShortcutBinding::State::Pending);
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    EXPECT_TRUE(portal->usingFallback());
    EXPECT_TRUE(fallback->bound);
    EXPECT_TRUE(latest->text.contains(QStringLiteral("geen sneltoetsportaal"))) << latest->text.toStdString();
}

// Nothing waits for a portal that does not answer: a frontend that hangs (stopped), a
// backend that never opens the session, a dialog nobody answers. Each has its deadline on
// the test's clock, after which the fallback takes over and says why.
TEST_F(PortalGlobalShortcutsTest, AnUnansweredPortalGivesWayAfterItsDeadline) {
    setInterfaceLanguage(QStringLiteral("en"));
    const double answer = PortalGlobalShortcuts::kAnswerSeconds;
    const double dialog = PortalGlobalShortcuts::kDialogMinutes * 60;
    struct Step {
        double seconds;    // the clock moved on by this much
        bool announced;    // bindingChanged came
        const char* says;  // in its text
        bool usingFallback;
    };
    struct Case {
        const char* hang;  // "frontend", or the backend's method left unanswered
        const char* sent;  // the backend's event the deadline counts from; none for the frontend
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"frontend",
         nullptr,
         {{answer - 0.5, false, "", false}, {0.5, true, "did not answer within 10 seconds", true}}},
        {"CreateSession",
         "create",
         {{answer - 0.5, false, "", false}, {0.5, true, "did not answer within 10 seconds", true}}},
        {"BindShortcuts",
         "bind",
         {{answer, true, "Confirm Right Super in the desktop's dialog", false},
          {dialog - answer - 0.5, false, "", false},
          {0.5, true, "did not bind Right Super within 2 minutes", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hang);
        startPortal();
        const bool frontend = c.sent == nullptr;
        if (frontend) {
            ASSERT_EQ(::kill(static_cast<pid_t>(desktop.frontend().processId()), SIGSTOP), 0);
        } else {
            control(QStringLiteral("Hang"), {QString::fromLatin1(c.hang)});
        }
        latest.reset();
        makePortal();
        EXPECT_EQ(portal->bind(kRightSuper, false).state, ShortcutBinding::State::Pending);
        if (!frontend) {
            ASSERT_TRUE(pumpUntil([&] { return hasEvent(QString::fromLatin1(c.sent)); }));
        }
        for (const Step& step : c.steps) {
            latest.reset();
            clock.advance(step.seconds);
            ASSERT_EQ(answered(), step.announced) << step.says;
            EXPECT_EQ(portal->usingFallback(), step.usingFallback) << step.says;
            if (!step.announced) continue;
            EXPECT_TRUE(latest->text.contains(QString::fromLatin1(step.says))) << latest->text.toStdString();
        }
        // The fallback's own answer follows the reason.
        EXPECT_TRUE(latest->text.endsWith(QStringLiteral("fallback"))) << latest->text.toStdString();
        EXPECT_TRUE(fallback->bound);
        if (frontend) ::kill(static_cast<pid_t>(desktop.frontend().processId()), SIGCONT);
        portal.reset();
        desktop.stop();
    }
    setInterfaceLanguage(QStringLiteral("nl"));
}

// A dialog the user answers after a while: past the first deadline the menu says where to
// look, and the answer, when it comes, still binds.
TEST_F(PortalGlobalShortcutsTest, ADialogAnsweredLateStillBinds) {
    startPortal();
    control(QStringLiteral("Hang"), {QStringLiteral("BindShortcuts")});
    makePortal();
    portal->bind(kRightSuper, false);
    ASSERT_TRUE(pumpUntil([&] { return hasEvent(QStringLiteral("bind")); }));
    clock.advance(PortalGlobalShortcuts::kAnswerSeconds + 30);
    ASSERT_TRUE(answered());
    EXPECT_EQ(latest->state, ShortcutBinding::State::NeedsUser);
    EXPECT_TRUE(latest->change.isEmpty());  // the desktop's own dialog asks, not Talvo's
    EXPECT_TRUE(latest->text.contains(QStringLiteral("Bevestig Right Super"))) << latest->text.toStdString();

    latest.reset();
    control(QStringLiteral("Finish"));
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
    EXPECT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
    EXPECT_FALSE(portal->usingFallback());
    // The deadline is gone with the answer.
    latest.reset();
    clock.advance(PortalGlobalShortcuts::kDialogMinutes * 60);
    EXPECT_FALSE(answered());
    EXPECT_FALSE(fallback->bound);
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

// GNOME 48 itself (run-with.sh gnome): the real portal frontend with GNOME's backend and
// its shortcut provider, whose "Add Keyboard Shortcuts" dialog asks the user on the first
// bind. The dialog is answered with real keys on mutter's seat, as a keyboard user does.
// GNOME serves one working session per program and login, so each case is a test
// program of its own, with a gnome-shell of its own.
class PortalGnomeDialogTest : public PortalGlobalShortcutsTest {
protected:
    static constexpr const char* kGnomeBackend = "/usr/libexec/xdg-desktop-portal-gnome";
    static constexpr const char* kProvider = "/usr/libexec/gnome-control-center-global-shortcuts-provider";
    static constexpr int kF9Evdev = 67;

    void SetUp() override {
        ASSERT_EQ(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")) << "needs run-with.sh gnome";
        // GNOME 43 (Debian 12) has neither the shortcut provider nor the backend's interface.
        if (!QFileInfo::exists(QString::fromLatin1(kProvider)) ||
            !test::readFile(QStringLiteral("/usr/share/xdg-desktop-portal/portals/gnome.portal"))
                 .contains("org.freedesktop.impl.portal.GlobalShortcuts")) {
            GTEST_SKIP() << "this GNOME has no GlobalShortcuts portal (GNOME 48 has)";
        }
        const QString logs = tmp + QStringLiteral("/logs/");
        // Started here rather than by the bus: what the bus starts lacks the shell's
        // displays, and what is started here is stopped by its PID.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        const auto start = [&](QProcess& process, const char* program, const QStringList& arguments, const char* log) {
            process.setProcessEnvironment(env);
            process.setStandardOutputFile(logs + QString::fromLatin1(log));
            process.setStandardErrorFile(logs + QString::fromLatin1(log), QIODevice::Append);
            process.start(QString::fromLatin1(program), arguments);
        };
        start(gnomeBackend, kGnomeBackend, {QStringLiteral("-r")}, "xdg-desktop-portal-gnome.log");
        start(provider, kProvider, {}, "shortcuts-provider.log");
        ASSERT_TRUE(pumpUntil(
            [&] {
                return registered(QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")) &&
                       registered(QStringLiteral("org.gnome.Settings.GlobalShortcutsProvider"));
            },
            60s))
            << "GNOME's portal backend or its shortcut provider did not start; see " << logs.toStdString();

        // The registry knows the program by its installed desktop entry.
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(applications);
        test::writeFile(applications + QStringLiteral("/" TALVO_BUNDLE_ID ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=Talvo\nExec=" +
                            QCoreApplication::applicationFilePath().toUtf8() + "\n");
        frontend.setStandardOutputFile(logs + QStringLiteral("xdg-desktop-portal.log"));
        frontend.setStandardErrorFile(logs + QStringLiteral("xdg-desktop-portal.log"), QIODevice::Append);
        frontend.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("-r")});
        ASSERT_TRUE(pumpUntil([&] { return registered(kFrontend) || frontend.state() == QProcess::NotRunning; }, 60s));
        ASSERT_TRUE(registered(kFrontend)) << "the portal frontend did not start";
        const QString refused = PortalGlobalShortcuts::registerApp(bus, QStringLiteral(TALVO_BUNDLE_ID));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        ASSERT_TRUE(PortalGlobalShortcuts::available(bus));
    }

    void TearDown() override {
        PortalGlobalShortcutsTest::TearDown();
        for (QProcess* p : {&frontend, &dialog, &provider, &gnomeBackend}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished();
        }
    }

    // Presses the dialog's button by keyboard once the dialog shows (gnome-dialog.py).
    void answerDialogWith(const QString& button) {
        dialog.setProcessChannelMode(QProcess::MergedChannels);
        dialog.start(QStringLiteral(TALVO_SOURCE_DIR "/tests/services/gnome-dialog.py"),
                     {QStringLiteral("Add Keyboard Shortcuts"), button});
    }
    // The dialog answered (its helper ended), with what the helper saw and did.
    ::testing::AssertionResult dialogAnswered() {
        if (!pumpUntil([&] { return dialog.state() == QProcess::NotRunning; }, 120s)) {
            return ::testing::AssertionFailure() << "the dialog was not answered: " << dialog.readAll().toStdString();
        }
        const QByteArray seen = dialog.readAll();
        std::printf("%s", seen.constData());
        if (dialog.exitStatus() != QProcess::NormalExit || dialog.exitCode() != 0) {
            return ::testing::AssertionFailure() << "gnome-dialog.py failed: " << seen.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    QProcess frontend;  // with GNOME's own backends, not the fake one
    QProcess gnomeBackend;
    QProcess provider;
    QProcess dialog;
};

// The first run: the bind waits for the user, who picks Add in GNOME's dialog; the key is
// then GNOME's to deliver, and a real F9 on the seat reaches Talvo.
TEST_F(PortalGnomeDialogTest, AddInTheDialogBindsTheKeyAndTheKeyFires) {
    makePortal();
    int presses = 0;
    QObject::connect(portal.get(), &ShortcutService::pressed, [&presses] { ++presses; });
    const ShortcutBinding waiting = portal->bind(kF9, false);
    EXPECT_EQ(waiting.state, ShortcutBinding::State::Pending);
    answerDialogWith(QStringLiteral("Add"));
    ASSERT_TRUE(dialogAnswered());
    ASSERT_TRUE(pumpUntil([&] { return answered(); }, 60s));
    ASSERT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
    std::printf("answer: %s\n", latest->text.toUtf8().constData());
    EXPECT_FALSE(fallback->bound);
    EXPECT_FALSE(portal->usingFallback());

    // Held past the keyboard's repeat delay, as a user holds the key to talk: one press.
    int releases = 0;
    QObject::connect(portal.get(), &ShortcutService::released, [&releases] { ++releases; });
    QProcess key;
    key.start(QStringLiteral(TALVO_SOURCE_DIR "/tests/services/mutter-key.py"),
              {QStringLiteral("--hold"), QStringLiteral("1.5"), QString::number(kF9Evdev)});
    ASSERT_TRUE(pumpUntil([&] { return presses > 0; }, 60s)) << "Activated never came for F9";
    ASSERT_TRUE(pumpUntil([&] { return key.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(key.exitCode(), 0);
    ASSERT_TRUE(pumpUntil([&] { return releases > 0; })) << "Deactivated never came for F9";
    EXPECT_EQ(presses, 1);
}

// "Cancel" in the dialog: GNOME binds nothing, and Talvo offers its own GNOME keybinding
// instead, saying why and asking first what it would write.
TEST_F(PortalGnomeDialogTest, CancelInTheDialogHandsOverToTheKeybindingAndSaysWhatToDo) {
    setInterfaceLanguage(QStringLiteral("en"));
    ASSERT_TRUE(GnomeKeybindings::available());
    portal = std::make_unique<PortalGlobalShortcuts>(bus, std::make_unique<GnomeKeybindings>(tmp + "/talvo"));
    // The dialog's deadline is the test's to move: the answer counted is the dialog's.
    portal->timeWith(clock);
    QObject::connect(portal.get(), &ShortcutService::bindingChanged,
                     [this](const ShortcutBinding& binding) { latest = binding; });
    portal->bind(kF9, false);
    answerDialogWith(QStringLiteral("Cancel"));
    ASSERT_TRUE(dialogAnswered());
    ASSERT_TRUE(pumpUntil([&] { return answered(); }, 60s));
    EXPECT_EQ(latest->state, ShortcutBinding::State::NeedsUser) << latest->text.toStdString();
    EXPECT_TRUE(portal->usingFallback());
    EXPECT_TRUE(latest->text.contains(QStringLiteral("did not bind F9 through the shortcut portal")))
        << latest->text.toStdString();
    EXPECT_TRUE(latest->text.contains(QStringLiteral("Allow Talvo to set F9 as a GNOME shortcut")))
        << latest->text.toStdString();
    EXPECT_TRUE(latest->change.contains(QStringLiteral("--toggle"))) << latest->change.toStdString();
    // Asked, not yet written: GNOME's own keybindings are as they were.
    const test::ToolRun list =
        test::runPumping(QStringLiteral("gsettings"),
                         {QStringLiteral("get"), QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                          QStringLiteral("custom-keybindings")});
    EXPECT_EQ(list.out.trimmed(), "@as []") << list.status;
    setInterfaceLanguage(QStringLiteral("nl"));
}

}  // namespace
