// The hotkey through a real virtual KWin's KGlobalAccel on a private session bus: Talvo's
// component fires for real key events (typed through KWin's fake input, which this test's
// desktop entry allows) and through KGlobalAccel's own invokeShortcut; kwinrc's modifier
// line is written only with consent, calls the method on the key alone, and is taken out
// again without touching the user's lines.
#include "KwinFakeKeyboard.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "platform/ModifierFlags.h"
#include "platform/linux/KGlobalAccelShortcuts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QKeySequence>
#include <QLockFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr std::uint16_t kF9 = 101;
constexpr std::uint16_t kF10 = 109;

QDBusMessage kglobalaccel(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path, interface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message);
}

QDBusMessage accel(const QString& method, const QVariantList& args) {
    return kglobalaccel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"), method, args);
}

QList<int> shortcutOf(const QStringList& id) {
    const QDBusReply<QList<int>> reply = accel(QStringLiteral("shortcut"), {id});
    return reply.isValid() ? reply.value() : QList<int>{};
}

using FakeKeyboard = test::KwinFakeKeyboard;

constexpr uint32_t kEvdevF9 = 67;
constexpr uint32_t kEvdevA = 30;
constexpr uint32_t kEvdevRightAlt = 100;
constexpr uint32_t kEvdevRightMeta = 126;

// Stands in for Talvo on the bus: counts the calls of its Toggle.
class ToggleTarget : public QObject {
    Q_OBJECT
public:
    int calls = 0;
public Q_SLOTS:
    void Toggle() { ++calls; }
};

const DBusMethod kToggle{QStringLiteral("com.example.talvo"), QStringLiteral("/com/example/talvo"),
                         QStringLiteral("com.example.talvo"), QStringLiteral("Toggle")};
const QString kOurs = QStringLiteral("com.example.talvo,/com/example/talvo,com.example.talvo,Toggle");

// KWin 5 takes a modifier alone from kwinrc, KWin 6 as a KGlobalAccel shortcut.
bool kwinReadsModifierGroup() {
    pumpUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
    });
    const QDBusReply<QString> info = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("supportInformation")));
    return kwin_modifier_only::readsGroup(info.isValid() ? info.value() : QString());
}

class KGlobalAccelShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("TALVO_TEST_KWIN_PID")) << "needs run-with.sh kwin";
        // KWin's own, not one the bus would start.
        ASSERT_TRUE(pumpUntil([] {
            return QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel"))
                .value();
        })) << "KWin's KGlobalAccel on the session bus";
        // Repeats are told from new presses on this test's clock, which stands still
        // unless a case moves it.
        kde.timeRepeatsWith([this] { return now; });
        QObject::connect(&kde, &ShortcutService::pressed, [this] { heard += QLatin1Char('P'); });
        QObject::connect(&kde, &ShortcutService::released, [this] { heard += QLatin1Char('R'); });
        QObject::connect(&kde, &ShortcutService::toggled, [this] { heard += QLatin1Char('T'); });
    }

    // kwinrc without KWin's own [Tiling] groups, which it saves whenever it likes (while
    // it starts, after a reconfigure): what is left is the user's and Talvo's.
    QString kwinrcText() const {
        const QString text = QString::fromUtf8(test::readFile(kwinrc));
        QString kept;
        bool tiling = false;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('['))) tiling = line.startsWith(QLatin1String("[Tiling"));
            if (!tiling) kept += line + QLatin1Char('\n');
        }
        kept.chop(1);  // the split's last piece had no newline of its own
        while (kept.endsWith(QLatin1String("\n\n"))) kept.chop(1);
        return kept;
    }
    // Under KConfig's lock, as KWin (saving its tiling while it starts) writes the file.
    void writeKwinrc(const QByteArray& text) const {
        QLockFile lock(kwinrc + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.tryLock(10000));
        test::writeFile(kwinrc, text);
    }

    const QString kwinrc =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kwinrc");
    KGlobalAccelShortcuts kde{kToggle, kwinrc};
    QString heard;
    std::chrono::steady_clock::time_point now;
};

TEST_F(KGlobalAccelShortcutsTest, AKeyIsRegisteredFiresWhileBoundAndGoesAtUnbind) {
    const ShortcutBinding binding = kde.bind({kF9, kFlagNone, QStringLiteral("F9")}, false);
    ASSERT_EQ(binding.state, ShortcutBinding::State::Bound) << binding.text.toStdString();
    EXPECT_TRUE(kde.reportsRelease());
    const int f9 = QKeySequence(Qt::Key_F9)[0].toCombined();
    EXPECT_EQ(shortcutOf(KGlobalAccelShortcuts::actionId()), QList<int>{f9});

    const QDBusReply<QDBusObjectPath> component = accel(QStringLiteral("getComponent"), {QStringLiteral("talvo")});
    ASSERT_TRUE(component.isValid()) << component.error().message().toStdString();
    const auto invoke = [&] {
        return kglobalaccel(component.value().path(), QStringLiteral("org.kde.kglobalaccel.Component"),
                            QStringLiteral("invokeShortcut"),
                            {QStringLiteral("toggle-dictation"), QStringLiteral("default")});
    };
    ASSERT_NE(invoke().type(), QDBusMessage::ErrorMessage);
    ASSERT_TRUE(pumpUntil([&] { return heard == QLatin1String("PT"); })) << heard.toStdString();
    // Invoked again with no release in between, as KWin sends a held key's repeats: no
    // second toggle. A release that never comes (an invoke has none) holds it up only
    // for a moment.
    invoke();
    accel(QStringLiteral("allComponents"), {});
    QApplication::processEvents();
    EXPECT_EQ(heard, QLatin1String("PT"));
    now += std::chrono::seconds(2);
    invoke();
    ASSERT_TRUE(pumpUntil([&] { return heard == QLatin1String("PTPT"); })) << heard.toStdString();

    // Another key in its place: the old one is no longer Talvo's.
    ASSERT_EQ(kde.bind({kF10, kFlagNone, QStringLiteral("F10")}, false).state, ShortcutBinding::State::Bound);
    EXPECT_EQ(shortcutOf(KGlobalAccelShortcuts::actionId()), QList<int>{QKeySequence(Qt::Key_F10)[0].toCombined()});

    kde.unbind();
    EXPECT_FALSE(kde.reportsRelease());
    EXPECT_TRUE(shortcutOf(KGlobalAccelShortcuts::actionId()).isEmpty());
    heard.clear();
    invoke();
    // A call that comes back after the invoke was handled: nothing reached Talvo.
    accel(QStringLiteral("allComponents"), {});
    QApplication::processEvents();
    EXPECT_EQ(heard, QString());
}

TEST_F(KGlobalAccelShortcutsTest, AKeyAnotherProgramHoldsIsReportedNotStolen) {
    const QStringList other{QStringLiteral("othertool"), QStringLiteral("act"), QStringLiteral("Other tool"),
                            QStringLiteral("Act")};
    const int f9 = QKeySequence(Qt::Key_F9)[0].toCombined();
    ASSERT_NE(accel(QStringLiteral("doRegister"), {other}).type(), QDBusMessage::ErrorMessage);
    accel(QStringLiteral("setShortcut"), {other, QVariant::fromValue(QList<int>{f9}), 6u});
    ASSERT_EQ(shortcutOf(other), QList<int>{f9});

    const ShortcutBinding binding = kde.bind({kF9, kFlagNone, QStringLiteral("F9")}, false);
    EXPECT_EQ(binding.state, ShortcutBinding::State::Unavailable);
    EXPECT_TRUE(binding.text.contains(QLatin1String("F9"))) << binding.text.toStdString();
    EXPECT_EQ(shortcutOf(other), QList<int>{f9});
    accel(QStringLiteral("unRegister"), {other});
}

TEST_F(KGlobalAccelShortcutsTest, AModifierAloneIsAKwinrcLineWrittenOnlyWithConsent) {
    if (!kwinReadsModifierGroup()) GTEST_SKIP() << "this KWin takes a modifier alone as a KGlobalAccel shortcut";
    writeKwinrc("[ModifierOnlyShortcuts]\nAlt=x,/y,z,w\n\n[Xwayland]\nScale=1\n");
    const ShortcutKey rightSuper{KeyCode::RightCommand, kFlagCommand, QStringLiteral("Right Super")};

    const ShortcutBinding asked = kde.bind(rightSuper, false);
    ASSERT_EQ(asked.state, ShortcutBinding::State::NeedsUser);
    EXPECT_TRUE(asked.change.contains("Meta=" + kOurs)) << asked.change.toStdString();
    EXPECT_TRUE(asked.change.contains(kwinrc)) << asked.change.toStdString();
    EXPECT_EQ(kwin_modifier_only::value(kwinrcText(), QStringLiteral("Meta")), QString());

    const ShortcutBinding bound = kde.bind(rightSuper, true);
    ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();
    EXPECT_FALSE(kde.reportsRelease()) << "KWin calls Toggle on release, and only that";
    EXPECT_EQ(kwin_modifier_only::value(kwinrcText(), QStringLiteral("Meta")), kOurs);
    EXPECT_TRUE(kwinrcText().contains(QLatin1String("[Xwayland]\nScale=1")));

    // An ordinary key takes the line out again; the user's own lines stay.
    ASSERT_EQ(kde.bind({kF9, kFlagNone, QStringLiteral("F9")}, true).state, ShortcutBinding::State::Bound);
    EXPECT_EQ(kwinrcText(), QStringLiteral("[ModifierOnlyShortcuts]\nAlt=x,/y,z,w\n\n[Xwayland]\nScale=1\n"));

    // Consent withdrawn: the line written before goes.
    ASSERT_EQ(kde.bind(rightSuper, true).state, ShortcutBinding::State::Bound);
    ASSERT_EQ(kde.bind(rightSuper, false).state, ShortcutBinding::State::NeedsUser);
    EXPECT_EQ(kwin_modifier_only::value(kwinrcText(), QStringLiteral("Meta")), QString());
    EXPECT_EQ(kwin_modifier_only::value(kwinrcText(), QStringLiteral("Alt")), QStringLiteral("x,/y,z,w"));

    // While another program rewrites kwinrc, nothing is written in between.
    QLockFile busy(kwinrc + QStringLiteral(".lock"));
    ASSERT_TRUE(busy.tryLock(10000));
    const ShortcutBinding refused = kde.bind(rightSuper, true);
    EXPECT_EQ(refused.state, ShortcutBinding::State::Unavailable);
    EXPECT_TRUE(refused.text.contains(kwinrc)) << refused.text.toStdString();
    EXPECT_EQ(kwin_modifier_only::value(kwinrcText(), QStringLiteral("Meta")), QString());
}

TEST_F(KGlobalAccelShortcutsTest, RealKeysArePressedAndReleased) {
    FakeKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "KWin's fake input for this test's desktop entry";
    ASSERT_EQ(kde.bind({kF9, kFlagNone, QStringLiteral("F9")}, false).state, ShortcutBinding::State::Bound);
    keyboard.key(kEvdevF9, true);
    ASSERT_TRUE(pumpUntil([&] { return heard == QLatin1String("PT"); })) << heard.toStdString();
    // Held past the keyboard's repeat delay, as a user holds the key to talk: KWin sends
    // its repeats as presses, which must not toggle again.
    pumpUntil([] { return false; }, std::chrono::milliseconds(1500));
    keyboard.key(kEvdevF9, false);
    ASSERT_TRUE(pumpUntil([&] { return heard.endsWith(QLatin1Char('R')); })) << heard.toStdString();
    EXPECT_EQ(heard, QLatin1String("PTR"));
}

// KWin 6: the right Super alone is Talvo's KGlobalAccel shortcut, no setting of the user's
// touched, so no consent is asked; a real key press reaches Talvo.
TEST_F(KGlobalAccelShortcutsTest, OnKwin6AModifierAloneIsAShortcutOfItsOwn) {
    if (kwinReadsModifierGroup()) GTEST_SKIP() << "KWin 5 takes a modifier alone from kwinrc";
    FakeKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "KWin's fake input for this test's desktop entry";
    const ShortcutKey rightSuper{KeyCode::RightCommand, kFlagCommand, QStringLiteral("Right Super")};
    const QString before = kwinrcText();
    const ShortcutBinding bound = kde.bind(rightSuper, false);
    ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();
    EXPECT_EQ(shortcutOf(KGlobalAccelShortcuts::actionId()), QList<int>{static_cast<int>(Qt::Key_Meta)});
    EXPECT_EQ(kwinrcText(), before);
    keyboard.key(kEvdevRightMeta, true);
    keyboard.key(kEvdevRightMeta, false);
    ASSERT_TRUE(pumpUntil([&] { return heard.startsWith(QLatin1String("PT")); })) << heard.toStdString();
}

// KWin 5.27 reads [ModifierOnlyShortcuts] when it starts (a reconfigure does not take a
// new line in), so this KWin starts with the line Talvo writes (TALVO_TEST_KWINRC).
TEST_F(KGlobalAccelShortcutsTest, TheModifierLineCallsTheMethodOnTheKeyAloneOnly) {
    if (!kwinReadsModifierGroup()) GTEST_SKIP() << "this KWin reads no [ModifierOnlyShortcuts]";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("TALVO_TEST_KWINRC"));
    FakeKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << "KWin's fake input for this test's desktop entry";
    ToggleTarget target;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(kToggle.path, kToggle.interface, &target, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(kToggle.service));
    const QString before = kwinrcText();
    const ShortcutKey rightAlt{KeyCode::RightOption, kFlagOption, QStringLiteral("Right Alt")};
    const ShortcutBinding bound = kde.bind(rightAlt, true);
    ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();
    EXPECT_EQ(kwinrcText(), before) << "the line is there already";

    // Alt with another key is a combination, not the key alone.
    for (const uint32_t code : {kEvdevRightAlt, kEvdevA}) keyboard.key(code, true);
    for (const uint32_t code : {kEvdevA, kEvdevRightAlt}) keyboard.key(code, false);
    keyboard.key(kEvdevRightAlt, true);
    keyboard.key(kEvdevRightAlt, false);
    ASSERT_TRUE(pumpUntil([&] { return target.calls >= 1; }));
    // A call to KWin after the keys comes back after any call KWin made for them.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QApplication::processEvents();
    EXPECT_EQ(target.calls, 1);
    bus.unregisterService(kToggle.service);
}

}  // namespace

#include "kglobalaccel_shortcuts_test.moc"
