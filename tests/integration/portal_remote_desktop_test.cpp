// The paste chord through the RemoteDesktop portal: the real portal frontend on a private
// session bus, with a backend that stands in for the consent dialog (nobody can click the
// real one here) and records the keys that reach it.
#include "FakePlatform.h"
#include "PortalFrontend.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "base/Language.h"
#include "dictation/Delivery.h"
#include "platform/linux/PortalRemoteDesktop.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/XTestKeySynthesizer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

const QString kFrontend = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.talvotest");

class PortalRemoteDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isConnected()) << "needs run-with.sh keyring";
        test::useFreshDataFolder();
        tokenFile = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/data/remote-desktop-token");
        // A token an earlier test was granted would start this one's session unasked.
        QFile::remove(tokenFile);
        ASSERT_TRUE(desktop.start({kBackend,
                                   {QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop")},
                                   {},
                                   {},
                                   QStringLiteral("org.freedesktop.portal.RemoteDesktop")}));
        version = frontendVersion();
    }

    void TearDown() override { desktop.stop(); }

    unsigned frontendVersion() { return desktop.version(QStringLiteral("org.freedesktop.portal.RemoteDesktop")); }

    QDBusMessage control(const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(controlName, QStringLiteral("/org/talvo/test"),
                                                           QStringLiteral("org.talvo.test.FakePortal"), method);
        call.setArguments(arguments);
        return bus.call(call);
    }
    void answerStartWith(unsigned response) { control(QStringLiteral("SetStartAnswer"), {response}); }
    QStringList events() {
        const QDBusMessage reply = control(QStringLiteral("Events"));
        return reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList();
    }
    QStringList keys() { return events().filter(QRegularExpression(QStringLiteral("^key "))); }

    QDBusConnection bus = QDBusConnection::sessionBus();
    test::PortalFrontend desktop;
    unsigned version = 0;
    QString tokenFile;
    QString controlName = kBackend;
};

// Without a keymap (no compositor in this test) the keys are a US layout's: Ctrl 29, V 47.
const QStringList kReleases{"key 42 0", "key 54 0",  "key 29 0",  "key 97 0",
                            "key 56 0", "key 100 0", "key 125 0", "key 126 0"};
const QStringList kWarmUp{"key 29 1", "key 29 0"};
const QStringList kCtrlV{"key 29 1", "key 47 1", "key 47 0", "key 29 0"};

TEST_F(PortalRemoteDesktopTest, GrantedSessionTypesTheChordAfterAWarmUpKey) {
    PortalRemoteDesktop portal(bus, version, tokenFile);
    test::FakePlatform platform;
    Delivery delivery(platform.pasteboard, portal, platform.mainQueue, platform.soundPlayer);

    // The first paste starts the session; until the user consents, Ctrl+V is theirs.
    const QString first = delivery.deliver(QStringLiteral("eerste tekst"), QStringLiteral("Groq"), {});
    EXPECT_TRUE(first.contains(QStringLiteral("wacht op je toestemming"))) << first.toStdString();
    EXPECT_EQ(platform.pasteboard.written.back(), "eerste tekst");
    ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Ready; }));
    ASSERT_TRUE(pumpUntil([&] { return keys().size() >= 2; }));
    EXPECT_EQ(keys(), kWarmUp);

    const QString second = delivery.deliver(QStringLiteral("tweede tekst"), QStringLiteral("Groq"), {});
    EXPECT_EQ(second, "Geplakt via Groq");
    platform.mainQueue.advance(Delivery::kPasteDelaySeconds);
    const QStringList expected = kWarmUp + kReleases + kCtrlV;
    ASSERT_TRUE(pumpUntil([&] { return keys().size() >= expected.size(); }));
    EXPECT_EQ(keys(), expected);
    // One session serves every paste.
    EXPECT_EQ(events().filter(QStringLiteral("create")).size(), 1);
    // A portal without restore tokens keeps nothing.
    if (version < 2) {
        EXPECT_FALSE(QFile::exists(tokenFile));
    }

    // A terminal's chord, with the US positions of Shift and V.
    portal.pasteShortcut(PasteChord::CtrlShiftV);
    const QStringList terminal =
        expected + kReleases + QStringList{"key 29 1", "key 42 1", "key 47 1", "key 47 0", "key 42 0", "key 29 0"};
    ASSERT_TRUE(pumpUntil([&] { return keys().size() >= terminal.size(); }));
    EXPECT_EQ(keys(), terminal);
}

// GNOME's X11 programs run on Xwayland: the focused one is named there, so that an X11
// terminal still gets its own chord.
TEST_F(PortalRemoteDesktopTest, AFocusedX11ProgramIsNamedThroughItsDisplay) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    const QString out = qEnvironmentVariable("TALVO_TEST_TMP") + QStringLiteral("/sink.log");
    QProcess sink;
    sink.start(qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + QStringLiteral("/tests/paste_sink"), {out});
    ASSERT_TRUE(pumpUntil([&] { return test::readFile(out).contains("focus"); }));

    SyntheticKeyLedger ownKeys;
    PortalRemoteDesktop portal(bus, version, tokenFile);
    EXPECT_TRUE(portal.focusedWindowClass().isEmpty());
    portal.nameWindowsWith(std::make_unique<XTestKeySynthesizer>(ownKeys));
    EXPECT_EQ(portal.focusedWindowClass(), (QStringList{"paste_sink", "paste_sink"}));
    sink.kill();
    sink.waitForFinished();
}

TEST_F(PortalRemoteDesktopTest, RefusalLeavesTheTextOnTheClipboardAndOnlyTheMenuAsksAgain) {
    answerStartWith(1);
    PortalRemoteDesktop portal(bus, version, tokenFile);
    test::FakePlatform platform;
    Delivery delivery(platform.pasteboard, portal, platform.mainQueue, platform.soundPlayer);

    delivery.deliver(QStringLiteral("eerste tekst"), QStringLiteral("Groq"), {});
    ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Refused; }));

    setInterfaceLanguage(QStringLiteral("en"));
    const QString status = delivery.deliver(QStringLiteral("second text"), QStringLiteral("Groq"), {});
    setInterfaceLanguage(QStringLiteral("nl"));
    EXPECT_TRUE(status.startsWith(QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V)"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("refused"))) << status.toStdString();
    EXPECT_EQ(platform.pasteboard.written.back(), "second text");
    // No keystroke is waiting, and the user is not asked again in this run.
    platform.mainQueue.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(events().filter(QStringLiteral("create")).size(), 1);
    EXPECT_FALSE(QFile::exists(tokenFile));
    EXPECT_EQ(portal.consent(), PasteConsent::State::Refused);

    // "Allow pasting…" in the menu asks once more.
    answerStartWith(0);
    portal.askConsent();
    ASSERT_TRUE(pumpUntil([&] { return portal.consent() == PasteConsent::State::Granted; }));
    EXPECT_EQ(events().filter(QStringLiteral("create")).size(), 2);
}

// "Allow pasting…" before any dictation: the dialog comes then, and the first paste is typed.
TEST_F(PortalRemoteDesktopTest, ConsentAskedAheadOfTheFirstPaste) {
    PortalRemoteDesktop portal(bus, version, tokenFile);
    std::vector<PasteConsent::State> seen;
    portal.setConsentChangeHandler([&] { seen.push_back(portal.consent()); });
    EXPECT_EQ(portal.consent(), PasteConsent::State::NotAsked);
    portal.askConsent();
    EXPECT_EQ(portal.consent(), PasteConsent::State::Asking);
    portal.askConsent();  // no second session while the first one is asked
    ASSERT_TRUE(pumpUntil([&] { return portal.consent() == PasteConsent::State::Granted; }));
    EXPECT_EQ(seen, (std::vector{PasteConsent::State::Asking, PasteConsent::State::Granted}));
    ASSERT_TRUE(pumpUntil([&] { return keys().size() >= kWarmUp.size(); }));

    test::FakePlatform platform;
    Delivery delivery(platform.pasteboard, portal, platform.mainQueue, platform.soundPlayer);
    EXPECT_EQ(delivery.deliver(QStringLiteral("tekst"), QStringLiteral("Groq"), {}), "Geplakt via Groq");
    platform.mainQueue.advance(Delivery::kPasteDelaySeconds);
    const QStringList expected = kWarmUp + kReleases + kCtrlV;
    ASSERT_TRUE(pumpUntil([&] { return keys().size() >= expected.size(); }));
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(events().filter(QStringLiteral("create")).size(), 1);
}

TEST_F(PortalRemoteDesktopTest, AFailedStartIsNamedAndTriedAgainAtTheNextPaste) {
    answerStartWith(2);
    PortalRemoteDesktop portal(bus, version, tokenFile);
    EXPECT_FALSE(portal.canSynthesize());
    ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Idle; }));
    EXPECT_TRUE(portal.whyNoKeys().contains(QStringLiteral("kan niet typen: Start 2")))
        << portal.whyNoKeys().toStdString();

    answerStartWith(0);
    EXPECT_FALSE(portal.canSynthesize());
    ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Ready; }));
    EXPECT_TRUE(portal.canSynthesize());
    EXPECT_EQ(events().filter(QStringLiteral("create")).size(), 2);
}

TEST_F(PortalRemoteDesktopTest, RestoreTokenIsKeptApartAndStartsTheNextSessionWithoutAsking) {
    // Debian 12's frontend predates restore tokens: the stand-in plays a version 2 frontend.
    const bool realFrontend = version >= 2;
    if (!realFrontend) {
        desktop.stop();
        ASSERT_TRUE(desktop.startBackendOnly(kFrontend, {QStringLiteral("--frontend")}));
        controlName = kFrontend;
        version = frontendVersion();
        ASSERT_EQ(version, 2u);
    }

    QString firstToken;
    {
        PortalRemoteDesktop portal(bus, version, tokenFile);
        EXPECT_FALSE(portal.canSynthesize());  // no token yet: the dialog asks
        ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Ready; }));
        ASSERT_TRUE(QFile::exists(tokenFile));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(tokenFile) & others, QFile::Permissions());
        EXPECT_TRUE(QFile::permissions(tokenFile) & QFile::ReadOwner);
        firstToken = QString::fromUtf8(test::readFile(tokenFile));
        EXPECT_FALSE(firstToken.isEmpty());
        // The warm-up reaches the backend through the frontend: counted before the next run.
        ASSERT_TRUE(pumpUntil([&] { return keys().size() >= kWarmUp.size(); }));
    }

    // The next run's first paste is typed as soon as the session is back, after its warm-up.
    const qsizetype keysBefore = keys().size();
    {
        PortalRemoteDesktop portal(bus, version, tokenFile);
        EXPECT_TRUE(portal.canSynthesize());
        portal.pasteShortcut(PasteChord::CtrlV);
        const QStringList expected = kWarmUp + kReleases + kCtrlV;
        ASSERT_TRUE(pumpUntil([&] { return keys().size() >= keysBefore + expected.size(); }));
        EXPECT_EQ(keys().mid(keysBefore), expected);
        const QStringList restored = events().filter(QStringLiteral("restore="));
        if (realFrontend) {
            EXPECT_TRUE(restored.join(' ').contains(QStringLiteral("restore=grant-1")))
                << restored.join(' ').toStdString();
        } else {
            EXPECT_EQ(restored, (QStringList{"select restore=none", "select restore=" + firstToken}));
        }
        // A token is good for one start: the new one replaced it. The real frontend may
        // hand the same token back for the renewed grant; a token is kept either way.
        if (realFrontend) {
            EXPECT_FALSE(test::readFile(tokenFile).isEmpty());
        } else {
            EXPECT_NE(QString::fromUtf8(test::readFile(tokenFile)), firstToken);
        }
    }

    // A refused start leaves no token behind.
    answerStartWith(1);
    PortalRemoteDesktop portal(bus, version, tokenFile);
    portal.canSynthesize();
    ASSERT_TRUE(pumpUntil([&] { return portal.state() == PortalRemoteDesktop::State::Refused; }));
    EXPECT_FALSE(QFile::exists(tokenFile));
}

}  // namespace
