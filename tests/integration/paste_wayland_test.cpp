// The data-control clipboard and the virtual-keyboard Ctrl+V on a real headless sway,
// pasting into a Qt field on Qt's Wayland platform.
#include "PumpEvents.h"
#include "TestEnv.h"

#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandDataControlPasteboard.h"
#include "platform/linux/WaylandVirtualKeyboard.h"
#include "platform/linux/XwaylandKeySynthesizer.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr int kTimeoutMs = 5000;

QString tool(const char* name) { return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/" + name; }

test::ToolRun run(const QString& program, const QStringList& args) { return test::runPumping(program, args); }

QByteArray pasted(const char* type = nullptr) {
    QStringList args{QStringLiteral("--no-newline")};
    if (type) args << QStringLiteral("--type") << QLatin1String(type);
    const test::ToolRun o = run(QStringLiteral("wl-paste"), args);
    return o.status == 0 ? o.out : QByteArray("<wl-paste failed>");
}

// The user's own keyboard: a second virtual keyboard on the seat with a layout of the
// test's choosing, whose keys the test holds.
class UserKeyboard {
public:
    explicit UserKeyboard(const char* layout, const char* variant = "") {
        client_ = WaylandClient::connect(kTimeoutMs);
        if (!client_) return;
        seat_ = static_cast<wl_seat*>(client_->bind(&wl_seat_interface, 1));
        manager_ =
            static_cast<zwp_virtual_keyboard_manager_v1*>(client_->bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
        if (!seat_ || !manager_) return;
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = strlen(text) + 1;
        const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
        if (::write(fd, text, size) != static_cast<ssize_t>(size)) ADD_FAILURE() << "keymap not written";
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
        ::close(fd);
        free(text);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        client_->roundtrip(kTimeoutMs);
    }
    ~UserKeyboard() {
        if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (manager_) zwp_virtual_keyboard_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
        if (client_) client_->roundtrip(kTimeoutMs);
    }
    bool ready() const { return keyboard_ != nullptr; }
    // evdev key codes; modsDepressed as xkb masks (the keymap's own indices).
    void key(uint32_t evdev, bool press, uint32_t modsDepressed) {
        zwp_virtual_keyboard_v1_key(keyboard_, ++time_, evdev, press ? 1 : 0);
        zwp_virtual_keyboard_v1_modifiers(keyboard_, modsDepressed, 0, 0, 0);
        client_->roundtrip(kTimeoutMs);
    }

private:
    std::unique_ptr<WaylandClient> client_;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    uint32_t time_ = 1;
};

constexpr uint32_t kEvdevShiftL = 42;
constexpr uint32_t kEvdevSuperR = 126;
constexpr uint32_t kShiftMask = 1u << 0;  // xkb's fixed index of Shift
constexpr uint32_t kMod4Mask = 1u << 6;   // Super in the evdev keymaps

class WaylandPasteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        pasteboard = WaylandDataControlPasteboard::create(WaylandClient::connect(kTimeoutMs));
        ASSERT_NE(pasteboard, nullptr) << "sway offers data-control";
    }

    void startSink(const QString& platform = QStringLiteral("wayland")) {
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        sink.setProcessEnvironment(env);
        sink.setProcessChannelMode(QProcess::ForwardedChannels);
        sink.start(tool("paste_sink"), {dir.filePath(QStringLiteral("sink.log"))});
        ASSERT_TRUE(pumpUntil([this] { return lines().contains(QStringLiteral("focus")); }));
        // sway gives the new toplevel the focus.
        ASSERT_TRUE(pumpUntil([] {
            return run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")})
                .out.contains("\"app_id\": \"paste_sink\"");
        }));
    }
    void TearDown() override {
        if (sink.state() != QProcess::NotRunning) {
            sink.kill();
            sink.waitForFinished();
        }
    }

    QStringList lines() const {
        return QString::fromUtf8(test::readFile(dir.filePath(QStringLiteral("sink.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList keys() const { return lines().filter(QRegularExpression(QStringLiteral("^key "))); }
    bool fieldHolds(const QString& text) const { return lines().contains(QStringLiteral("text ") + text); }
    std::string sinkLog() const { return lines().join(QLatin1Char('\n')).toStdString(); }

    std::unique_ptr<WaylandDataControlPasteboard> pasteboard;
    QTemporaryDir dir;
    QProcess sink;
};

TEST_F(WaylandPasteTest, TheClipboardServesEveryTextTypeUntilAnotherClientTakesIt) {
    const QString text = QStringLiteral("Hallo wereld, één ✓ 😀");
    pasteboard->setString(text);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(QString::fromUtf8(pasted(type)), text);
    }
    // Still the owner after being read: paste-again finds the same text.
    EXPECT_TRUE(pasteboard->ownsClipboard());
    EXPECT_EQ(QString::fromUtf8(pasted()), text);

    ASSERT_EQ(run(QStringLiteral("wl-copy"), {QStringLiteral("van een ander")}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return !pasteboard->ownsClipboard(); }));
    EXPECT_EQ(pasted(), "van een ander");

    // Taking it back works after losing it.
    pasteboard->setString(QStringLiteral("terug"));
    EXPECT_EQ(pasted(), "terug");
    EXPECT_TRUE(pasteboard->ownsClipboard());
}

TEST_F(WaylandPasteTest, AnotherClientsContentsAreReadAndPutBackUntilSomeoneCopies) {
    // A format no text alias stands in for: it comes back only if it was really read.
    ASSERT_EQ(run(QStringLiteral("wl-copy"), {QStringLiteral("--type"), QStringLiteral("application/x-talvo-test"),
                                              QStringLiteral("eerder gekopieerd ✓")})
                  .status,
              0);
    ASSERT_TRUE(pumpUntil([&] { return !pasteboard->contents().empty(); }));
    const talvo::ClipboardContents before = pasteboard->contents();
    ASSERT_EQ(before.formats.size(), 1u);
    EXPECT_EQ(before.formats[0].first, "application/x-talvo-test");
    EXPECT_EQ(QString::fromUtf8(before.formats[0].second), QStringLiteral("eerder gekopieerd ✓"));

    pasteboard->setString(QStringLiteral("gedicteerd"));
    EXPECT_TRUE(pasteboard->holdsOwnContents());
    pasteboard->setContents(before);
    EXPECT_EQ(QString::fromUtf8(pasted("application/x-talvo-test")), QStringLiteral("eerder gekopieerd ✓"));

    ASSERT_EQ(run(QStringLiteral("wl-copy"), {QStringLiteral("van een ander")}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return !pasteboard->holdsOwnContents(); }));
}

TEST_F(WaylandPasteTest, AMegabyteAndEmptyTextArriveWhole) {
    QString big;
    big.reserve(1 << 20);
    for (int i = 0; big.size() < (1 << 20); ++i) big += QStringLiteral("regel %1 één\n").arg(i);
    pasteboard->setString(big);
    const QByteArray got = pasted();
    EXPECT_EQ(got.size(), big.toUtf8().size());
    EXPECT_TRUE(got == big.toUtf8());

    pasteboard->setString(QString());
    EXPECT_EQ(pasted(), QByteArray());
    EXPECT_TRUE(pasteboard->ownsClipboard());
}

TEST_F(WaylandPasteTest, ThePrimarySelectionIsSetToo) {
    pasteboard->setString(QStringLiteral("klembord"));
    pasteboard->setSelection(QStringLiteral("selectie"));
    const test::ToolRun primary =
        run(QStringLiteral("wl-paste"), {QStringLiteral("--primary"), QStringLiteral("--no-newline")});
    EXPECT_EQ(primary.out, "selectie");
    EXPECT_EQ(pasted(), "klembord");
}

// Where the compositor offers no keystroke protocol, XTest is used only while an X11
// program has the focus; for a Wayland program the text waits for the user's Ctrl+V.
TEST_F(WaylandPasteTest, XTestIsOfferedOnlyWhileAnX11ProgramHasTheFocus) {
    SyntheticKeyLedger ownKeys;
    XwaylandKeySynthesizer synthesizer(ownKeys);
    startSink(QStringLiteral("wayland"));
    EXPECT_FALSE(synthesizer.canSynthesize());

    QProcess x11Sink;
    x11Sink.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }());
    x11Sink.start(tool("paste_sink"), {dir.filePath(QStringLiteral("x11-sink.log"))});
    EXPECT_TRUE(pumpUntil([&] { return synthesizer.canSynthesize(); }));
    EXPECT_EQ(synthesizer.focusedWindowClass(),
              (QStringList{QStringLiteral("paste_sink"), QStringLiteral("paste_sink")}));

    // Back to the Wayland program.
    ASSERT_EQ(run(QStringLiteral("swaymsg"), {QStringLiteral("[app_id=\"paste_sink\"] focus")}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return !synthesizer.canSynthesize(); }));
    x11Sink.kill();
    x11Sink.waitForFinished();
}

// Terminals want their own chord: sway names the focused program, Wayland or X11.
TEST_F(WaylandPasteTest, SwayNamesTheFocusedProgram) {
    auto synthesizer = WaylandVirtualKeyboard::create(WaylandClient::connect(kTimeoutMs));
    ASSERT_NE(synthesizer, nullptr);
    startSink();
    EXPECT_EQ(synthesizer->focusedWindowClass(),
              (QStringList{QStringLiteral("paste_sink"), QStringLiteral("paste_sink")}));

    QProcess x11Sink;
    x11Sink.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("RESOURCE_NAME"), QStringLiteral("x11-sink"));
        return env;
    }());
    x11Sink.start(tool("paste_sink"),
                  {QStringLiteral("-name"), QStringLiteral("x11-sink"), dir.filePath(QStringLiteral("x11.log"))});
    EXPECT_TRUE(pumpUntil([&] {
        return synthesizer->focusedWindowClass() ==
               QStringList{QStringLiteral("x11-sink"), QStringLiteral("paste_sink")};
    })) << synthesizer->focusedWindowClass().join(QLatin1Char(' ')).toStdString();
    x11Sink.kill();
    x11Sink.waitForFinished();
}

struct LayoutCase {
    const char* name;
    const char* layout;  // the user's keyboard; none: the seat has no keyboard yet
    const char* variant;
    bool holdSuper;
    const char* layoutName;  // xkb's name of the user's layout
    const char* vKey;        // what the sink sees for the V
};

// The name of the first layout of an XKB keymap text.
QString layoutName(const QByteArray& keymapText) {
    if (keymapText.isEmpty()) return {};
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_string(context, keymapText.constData(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    const QString name = keymap ? QString::fromUtf8(xkb_keymap_layout_get_name(keymap, 0)) : QString();
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return name;
}

class WaylandKeystrokeTest : public WaylandPasteTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WaylandKeystrokeTest, CtrlVPastesIntoANativeWaylandField) {
    const LayoutCase& c = GetParam();
    // Made first, as at Talvo's start-up: the sink starts with a keyboard on the seat.
    auto synthesizer = WaylandVirtualKeyboard::create(WaylandClient::connect(kTimeoutMs));
    ASSERT_NE(synthesizer, nullptr);
    ASSERT_TRUE(synthesizer->canSynthesize());
    startSink();

    std::unique_ptr<UserKeyboard> user;
    if (c.layout) {
        user = std::make_unique<UserKeyboard>(c.layout, c.variant);
        ASSERT_TRUE(user->ready());
        // A Shift tap makes the user's keyboard the seat's, and its layout the one in force.
        user->key(kEvdevShiftL, true, kShiftMask);
        user->key(kEvdevShiftL, false, 0);
        ASSERT_TRUE(pumpUntil([&] { return layoutName(synthesizer->seatKeymap()).contains(c.layoutName); }))
            << layoutName(synthesizer->seatKeymap()).toStdString();
        if (c.holdSuper) user->key(kEvdevSuperR, true, kMod4Mask);
    }
    const QString text = QStringLiteral("Dictaat één ✓ %1").arg(QLatin1String(c.name));
    pasteboard->setString(text);

    synthesizer->pasteShortcut(PasteChord::CtrlV);

    ASSERT_TRUE(pumpUntil([&] { return fieldHolds(text); })) << sinkLog();
    const QStringList pressed = keys();
    ASSERT_GE(pressed.size(), 2) << sinkLog();
    EXPECT_EQ(pressed.mid(pressed.size() - 2),
              (QStringList{QStringLiteral("key Control ctrl 37"), QLatin1String(c.vKey)}))
        << sinkLog();
    if (user && c.holdSuper) user->key(kEvdevSuperR, false, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaylandKeystrokeTest,
                         ::testing::Values(LayoutCase{"default", nullptr, "", false, "", "key V ctrl 55"},
                                           LayoutCase{"french", "fr", "", false, "French", "key V ctrl 55"},
                                           LayoutCase{"dvorak", "us", "dvorak", false, "Dvorak", "key V ctrl 60"},
                                           LayoutCase{"held", "us", "", true, "English", "key V ctrl 55"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// Records what reaches it, standing in for the X11 clipboard.
class RecordingPasteboard final : public talvo::Pasteboard {
public:
    void setString(const QString& text) override { strings << text; }
    void setSelection(const QString& text) override { selections << text; }
    talvo::ClipboardContents contents() override { return {}; }
    void setContents(const talvo::ClipboardContents&) override {}
    bool holdsOwnContents() override { return false; }
    QStringList strings, selections;
};

TEST(WaylandPasteLostTest, TextGoesToTheFallbackOnceTheConnectionIsGone) {
    auto fallback = std::make_unique<RecordingPasteboard>();
    RecordingPasteboard* seen = fallback.get();
    auto client = WaylandClient::connect(kTimeoutMs);
    ASSERT_NE(client, nullptr);
    const int socket = wl_display_get_fd(client->display());
    auto pasteboard = WaylandDataControlPasteboard::create(std::move(client), std::move(fallback));
    ASSERT_NE(pasteboard, nullptr);
    pasteboard->setString(QStringLiteral("via Wayland"));
    EXPECT_TRUE(seen->strings.isEmpty());

    // As when the compositor goes away: the connection ends under the pasteboard.
    ASSERT_EQ(::shutdown(socket, SHUT_RDWR), 0);
    ASSERT_TRUE(pumpUntil([&] { return !pasteboard->ownsClipboard(); }));

    pasteboard->setString(QStringLiteral("één ✓"));
    pasteboard->setSelection(QStringLiteral("selectie"));
    EXPECT_EQ(seen->strings, QStringList{QStringLiteral("één ✓")});
    EXPECT_EQ(seen->selections, QStringList{QStringLiteral("selectie")});
}

}  // namespace
