// The GlobalShortcuts portal as KDE serves it: the real portal frontend and KDE's own
// backend on a virtual KWin's session bus, and keys pressed on KWin's seat (through its
// fake input) arriving as Activated and Deactivated. Runs where KDE's portal backend
// offers GlobalShortcuts (KDE 6.3 in the Debian 13 testbed).
#include "KwinFakeKeyboard.h"
#include "ManualMainQueue.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "platform/ModifierFlags.h"
#include "platform/linux/PortalGlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

const QString kBackendProgram = QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde");
const QString kBackendPortal = QStringLiteral("/usr/share/xdg-desktop-portal/portals/kde.portal");
constexpr uint32_t kEvdevRightMeta = 126;
constexpr uint32_t kEvdevF9 = 67;

// A fallback that must not be needed.
class NoFallback final : public ShortcutService {
public:
    ShortcutBinding bind(const ShortcutKey&, bool) override {
        used = true;
        return {ShortcutBinding::State::Unavailable, QStringLiteral("fallback"), {}};
    }
    void unbind() override {}
    bool reportsRelease() const override { return false; }
    bool used = false;
};

// A key on KWin's seat and what reaches the program while it is held.
struct KeyCase {
    const char* name;
    ShortcutKey key;
    uint32_t evdev;
    const char* heardWhileHeld;  // P for Activated, R for Deactivated
};

// One key per KWin: KDE keeps the key a component was first given (its user's choice), and
// a later bind of another only changes the default.
const KeyCase kKeys[] = {
    {"held_key", {101, kFlagNone, QStringLiteral("F9")}, kEvdevF9, "P"},
    {"modifier_alone", {KeyCode::RightCommand, kFlagCommand, QStringLiteral("Right Super")}, kEvdevRightMeta, ""},
};

class KdePortalShortcutsTest : public ::testing::TestWithParam<KeyCase> {
protected:
    void TearDown() override {
        portal.reset();
        for (QProcess* p : {&frontend, &backend}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished();
        }
    }
    // Owned by process, not by another instance: the bus starts a frontend of its own as
    // soon as a program on it (KWin first) calls the portal, one that knows no desktop and
    // so offers no GlobalShortcuts.
    bool ownedBy(const QString& name, const QProcess& process) {
        const QDBusReply<uint> owner = bus.interface()->servicePid(name);
        return owner.isValid() && qint64(owner.value()) == process.processId();
    }
    void start(QProcess& process, const QString& program, const QStringList& arguments, const QString& name,
               const QString& log) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // KDE's backend alone: another (GTK's) would be started for what KDE's lacks, and
        // wants a display of its own.
        const QString portals = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/portals");
        QDir().mkpath(portals);
        QFile::copy(kBackendPortal, portals + QStringLiteral("/kde.portal"));
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(log);
        process.setStandardErrorFile(log, QIODevice::Append);
        process.start(program, arguments);
        ASSERT_TRUE(pumpUntil([&] { return ownedBy(name, process) || process.state() == QProcess::NotRunning; }, 30s))
            << test::readFile(log).toStdString();
        ASSERT_TRUE(ownedBy(name, process))
            << program.toStdString() << " exited: " << test::readFile(log).toStdString();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QProcess backend;
    QProcess frontend;
    // The portal's deadlines wait for this clock: the answer counted is KDE's.
    test::ManualMainQueue clock;
    std::unique_ptr<PortalGlobalShortcuts> portal;
};

// A key that is not a modifier fires as it goes down and again as it comes up: a hold to
// talk works. A modifier alone (the right Super, bound as either side's Meta) fires only
// once it is let go, as KDE's launcher key does, with both signals then: a toggle.
TEST_P(KdePortalShortcutsTest, ARealKeyOnTheSeatIsActivatedAndDeactivated) {
    const KeyCase& c = GetParam();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("TALVO_TEST_KWIN_PID")) << "needs run-with.sh kwin";
    if (!QFile::exists(kBackendProgram) || !test::readFile(kBackendPortal).contains("impl.portal.GlobalShortcuts"))
        GTEST_SKIP() << "KDE's portal backend with GlobalShortcuts is not installed";
    // One entry serves both: the portal's registry looks the program up by it, KWin offers
    // its fake input by it.
    test::KwinFakeKeyboard keyboard{QStringLiteral(TALVO_BUNDLE_ID)};
    ASSERT_TRUE(keyboard.ready()) << "KWin's fake input for this test's desktop entry";
    const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
    ASSERT_NO_FATAL_FAILURE(start(backend, kBackendProgram, {},
                                  QStringLiteral("org.freedesktop.impl.portal.desktop.kde"),
                                  tmp + QStringLiteral("/portal-kde.log")));
    ASSERT_NO_FATAL_FAILURE(start(frontend, QStringLiteral("/usr/libexec/xdg-desktop-portal"),
                                  {QStringLiteral("--replace")}, QStringLiteral("org.freedesktop.portal.Desktop"),
                                  tmp + QStringLiteral("/xdg-desktop-portal.log")));
    const QString refused = PortalGlobalShortcuts::registerApp(bus, QStringLiteral(TALVO_BUNDLE_ID));
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return PortalGlobalShortcuts::available(bus); }, 30s))
        << test::readFile(tmp + QStringLiteral("/xdg-desktop-portal.log")).toStdString();

    auto owned = std::make_unique<NoFallback>();
    NoFallback* fallback = owned.get();
    portal = std::make_unique<PortalGlobalShortcuts>(bus, std::move(owned), std::nullopt);
    portal->timeWith(clock);
    portal->lateModifierPress();  // as Talvo sets it up on KDE
    // Repeats told from new presses on a clock that stands still: however loaded the
    // machine, a held key's repeats stay repeats.
    portal->timeRepeatsWith([] { return std::chrono::steady_clock::time_point(); });
    std::optional<ShortcutBinding> latest;
    QString heard;
    QObject::connect(portal.get(), &ShortcutService::bindingChanged,
                     [&latest](const ShortcutBinding& binding) { latest = binding; });
    QObject::connect(portal.get(), &ShortcutService::pressed, [&heard] { heard += QLatin1Char('P'); });
    QObject::connect(portal.get(), &ShortcutService::released, [&heard] { heard += QLatin1Char('R'); });
    portal->bind(c.key, false);
    ASSERT_TRUE(pumpUntil([&] { return latest.has_value(); }, 30s));
    ASSERT_EQ(latest->state, ShortcutBinding::State::Bound) << latest->text.toStdString();
    EXPECT_FALSE(fallback->used);
    // A key whose press arrives only with its release can only toggle: a hold would end
    // the moment it began.
    EXPECT_EQ(portal->reportsRelease(), *c.heardWhileHeld != '\0');

    ASSERT_TRUE(keyboard.key(c.evdev, true));
    if (*c.heardWhileHeld) {
        ASSERT_TRUE(pumpUntil([&] { return heard == QLatin1String(c.heardWhileHeld); })) << heard.toStdString();
        // Held past the keyboard's repeat delay, as a user holds the key to talk: KDE
        // activates the shortcut again for each repeat.
        pumpUntil([] { return false; }, 1500ms);
    }
    ASSERT_TRUE(keyboard.key(c.evdev, false));
    ASSERT_TRUE(pumpUntil([&] { return heard.endsWith(QLatin1Char('R')); })) << heard.toStdString();
    EXPECT_EQ(heard, QLatin1String("PR"));
}

INSTANTIATE_TEST_SUITE_P(Keys, KdePortalShortcutsTest, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& key) { return std::string(key.param.name); });

}  // namespace
