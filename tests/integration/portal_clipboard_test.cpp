// The clipboard through the Clipboard portal inside the RemoteDesktop session: the real
// portal frontend on a private session bus, with the fake backend standing in for the
// desktop (its consent dialog and the programs that paste). Debian 12's frontend has no
// Clipboard portal; Debian 13's (GNOME 48's) has.
#include "FakePlatform.h"
#include "PortalFrontend.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "platform/linux/PortalClipboardPasteboard.h"
#include "platform/linux/PortalRemoteDesktop.h"
#include "platform/linux/WaylandClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

const QString kBackend = QStringLiteral("org.freedesktop.impl.portal.desktop.talvotest");

class PortalClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isConnected()) << "needs run-with.sh keyring";
        test::useFreshDataFolder();
        const QString tmp = qEnvironmentVariable("TALVO_TEST_TMP");
        tokenFile = tmp + QStringLiteral("/data/remote-desktop-token");
        ASSERT_TRUE(desktop.start({kBackend,
                                   {QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop"),
                                    QStringLiteral("org.freedesktop.impl.portal.Clipboard")},
                                   {},
                                   {},
                                   QStringLiteral("org.freedesktop.portal.RemoteDesktop")}));
        remoteDesktopVersion = desktop.version(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
        if (desktop.version(QStringLiteral("org.freedesktop.portal.Clipboard")) == 0)
            GTEST_SKIP() << "this portal frontend has no Clipboard portal (Debian 13's has)";
    }

    void TearDown() override { desktop.stop(); }

    QDBusMessage control(const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kBackend, QStringLiteral("/org/talvo/test"),
                                                           QStringLiteral("org.talvo.test.FakePortal"), method);
        call.setArguments(arguments);
        return bus.call(call);
    }
    QStringList events() {
        const QDBusMessage reply = control(QStringLiteral("Events"));
        return reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList();
    }
    bool hasEvent(const QString& event) { return events().contains(event); }
    // A program pasting: the text the portal got from us for this type.
    QString paste(const QString& type) {
        control(QStringLiteral("Paste"), {type});
        const int serial = ++pastes;
        QString written;
        pumpUntil([&] {
            for (const QString& e : events())
                if (e.startsWith(QStringLiteral("written %1 ").arg(serial)))
                    written = e.mid(QStringLiteral("written %1 ").arg(serial).size());
            return !written.isNull() && hasEvent(QStringLiteral("write done %1 true").arg(serial));
        });
        return written;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    test::PortalFrontend desktop;
    unsigned remoteDesktopVersion = 0;
    QString tokenFile;
    int pastes = 0;
};

TEST_F(PortalClipboardTest, TheSessionsClipboardHandsTheTextToEveryPaste) {
    PortalRemoteDesktop session(bus, remoteDesktopVersion, tokenFile);
    auto fallback = std::make_unique<test::FakePasteboard>();
    test::FakePasteboard& x11 = *fallback;
    PortalClipboardPasteboard clipboard(bus, session, std::move(fallback));

    // Until the user consents the X11 clipboard holds the text.
    clipboard.setString(QStringLiteral("voor de toestemming"));
    EXPECT_FALSE(clipboard.throughPortal());
    ASSERT_EQ(x11.written.size(), 1u);

    session.askConsent();
    ASSERT_TRUE(pumpUntil([&] { return session.clipboardReady(); }));
    // Asked for before Start, as the portal requires.
    const QStringList order = events().filter(QRegularExpression(QStringLiteral("^(clipboard requested|start)")));
    EXPECT_EQ(order.value(0), QStringLiteral("clipboard requested")) << order.join(' ').toStdString();

    const QString text = QStringLiteral("Zo werkt het: één zin ✓");
    clipboard.setString(text);
    EXPECT_TRUE(clipboard.throughPortal());
    EXPECT_EQ(x11.written.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !events().filter(QStringLiteral("selection ")).isEmpty(); }));
    EXPECT_TRUE(events()
                    .filter(QStringLiteral("selection "))
                    .constFirst()
                    .contains(QStringLiteral("text/plain;charset=utf-8")));
    // Every paste gets the whole text again (paste-again works), in each type asked for.
    EXPECT_EQ(paste(QStringLiteral("text/plain;charset=utf-8")), text);
    EXPECT_EQ(paste(QStringLiteral("UTF8_STRING")), text);
    EXPECT_TRUE(clipboard.holdsOwnContents());
    EXPECT_EQ(clipboard.contents().formats.size(), 5u);

    // More than a pipe holds at once.
    const QString large(300 * 1024, QLatin1Char('x'));
    clipboard.setString(large);
    EXPECT_EQ(paste(QStringLiteral("text/plain")).size(), large.size());

    // A type we did not offer is refused, not left hanging.
    control(QStringLiteral("Paste"), {QStringLiteral("image/png")});
    ++pastes;
    ASSERT_TRUE(pumpUntil([&] { return hasEvent(QStringLiteral("write done %1 false").arg(pastes)); }));

    // Another program copies: the restore after a paste must leave its text alone.
    control(QStringLiteral("TakeClipboard"));
    ASSERT_TRUE(pumpUntil([&] { return !clipboard.holdsOwnContents(); }));
}

TEST_F(PortalClipboardTest, RefusedConsentLeavesTheTextOnTheX11Clipboard) {
    control(QStringLiteral("SetStartAnswer"), {1u});
    PortalRemoteDesktop session(bus, remoteDesktopVersion, tokenFile);
    auto fallback = std::make_unique<test::FakePasteboard>();
    test::FakePasteboard& x11 = *fallback;
    PortalClipboardPasteboard clipboard(bus, session, std::move(fallback));
    session.askConsent();
    ASSERT_TRUE(pumpUntil([&] { return session.consent() == PasteConsent::State::Refused; }));
    clipboard.setString(QStringLiteral("geweigerd"));
    EXPECT_FALSE(clipboard.throughPortal());
    ASSERT_EQ(x11.written.size(), 1u);
    EXPECT_EQ(x11.written.back(), QStringLiteral("geweigerd"));
    EXPECT_TRUE(events().filter(QStringLiteral("selection ")).isEmpty());
}

}  // namespace
