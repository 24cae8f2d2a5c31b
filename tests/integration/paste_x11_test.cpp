// The real clipboard and XTest paste into another X client on a private X server.
#include "FakePlatform.h"
#include "PumpEvents.h"
#include "TestEnv.h"

#include "dictation/Delivery.h"

#include "platform/linux/QtClipboardPasteboard.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/XTestKeySynthesizer.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

using test::pumpUntil;

constexpr unsigned kSuperR = 134;
constexpr unsigned kControlL = 37;

QString tool(const char* name) { return qEnvironmentVariable("TALVO_TEST_BINARY_DIR") + "/tests/" + name; }

int run(const QString& program, const QStringList& args) { return test::runPumping(program, args).status; }

class PasteX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_TRUE(dir.isValid());
        sink.start(tool("paste_sink"), {out()});
        ASSERT_TRUE(pumpUntil([this] { return lines().contains(QStringLiteral("ready")); }));
    }
    void TearDown() override {
        run(tool("xtest-key"), {QString::number(kSuperR), QStringLiteral("up")});
        run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option")});
        sink.kill();
        sink.waitForFinished();
    }

    QString out() const { return dir.filePath(QStringLiteral("sink.log")); }
    QStringList lines() const {
        return QString::fromUtf8(test::readFile(out())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList keys() const { return lines().filter(QRegularExpression(QStringLiteral("^key "))); }
    bool fieldHolds(const QString& text) const { return lines().contains(QStringLiteral("text ") + text); }
    // The field's contents end with text: pasted after what earlier pastes left.
    bool fieldEndsWith(const QString& text) const {
        const QStringList changes = lines().filter(QRegularExpression(QStringLiteral("^text ")));
        return !changes.isEmpty() && changes.last().endsWith(text);
    }

    QString clipboardSeenByOthers() {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        pumpUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    // What another program reads from the clipboard as `target`.
    QByteArray clipboardAs(const QString& target) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        pumpUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return xclip.readAllStandardOutput();
    }
    // Another program copies `bytes` as `target` and keeps serving them until it loses the
    // clipboard (xclip in the foreground).
    void copyElsewhere(QProcess& xclip, const QString& target, const QByteArray& bytes) {
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        ASSERT_TRUE(xclip.waitForStarted());
        xclip.write(bytes);
        xclip.closeWriteChannel();
        ASSERT_TRUE(pumpUntil([&] { return clipboardAs(target) == bytes; }));
    }

    QTemporaryDir dir;
    QProcess sink;
    SyntheticKeyLedger ownKeys;
    QtClipboardPasteboard pasteboard;
    XTestKeySynthesizer synthesizer{ownKeys};
};

TEST_F(PasteX11Test, AHeldModifierIsReleasedAndThePasteArrivesAsCtrlV) {
    ASSERT_TRUE(synthesizer.canSynthesize());
    const QString text = QStringLiteral("Hallo wereld, één ✓");
    pasteboard.setString(text);
    ASSERT_EQ(run(tool("xtest-key"), {QString::number(kSuperR), QStringLiteral("down")}), 0);

    synthesizer.pasteShortcut(PasteChord::CtrlV);

    ASSERT_TRUE(pumpUntil([&] { return fieldHolds(text); })) << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("key Meta meta 134"), QStringLiteral("key Control ctrl 37"),
                                   QStringLiteral("key V ctrl 55")}));
    // Talvo stays the clipboard's owner and its text is unchanged after the paste.
    EXPECT_EQ(clipboardSeenByOthers(), text);

    // Every key sent was announced, so the key monitor can drop it.
    EXPECT_TRUE(ownKeys.consume(kSuperR, false));
    EXPECT_TRUE(ownKeys.consume(kControlL, true));
    EXPECT_TRUE(ownKeys.consume(55, true));
    EXPECT_TRUE(ownKeys.consume(55, false));
    EXPECT_TRUE(ownKeys.consume(kControlL, false));
    EXPECT_FALSE(ownKeys.consume(kSuperR, false));
}

TEST_F(PasteX11Test, TheShortcutUsesTheVOfTheLayoutInForce) {
    // Two layouts, the second (Dvorak) switched on with Caps Lock: its V sits where a US
    // keyboard has the full stop, and the US V key gives Dvorak's K.
    ASSERT_EQ(run(QStringLiteral("setxkbmap"),
                  {QStringLiteral("-layout"), QStringLiteral("us,us"), QStringLiteral("-variant"),
                   QStringLiteral(",dvorak"), QStringLiteral("-option"), QStringLiteral("grp:caps_toggle")}),
              0);
    ASSERT_EQ(run(tool("xtest-key"), {QStringLiteral("66"), QStringLiteral("tap")}), 0);
    pumpUntil([] { return false; }, 300ms);  // let the sink see the new keymap
    pasteboard.setString(QStringLiteral("dvorak"));

    synthesizer.pasteShortcut(PasteChord::CtrlV);

    ASSERT_TRUE(pumpUntil([&] { return fieldHolds(QStringLiteral("dvorak")); }))
        << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(keys().mid(1), (QStringList{QStringLiteral("key Control ctrl 37"), QStringLiteral("key V ctrl 60")}));
}

TEST_F(PasteX11Test, EveryChordIsTypedAsItsKeysAndTheFocusedProgramIsNamed) {
    // The sink is a Qt program: its WM_CLASS is its name and Qt's spelling of it.
    EXPECT_EQ(synthesizer.focusedWindowClass(),
              (QStringList{QStringLiteral("paste_sink"), QStringLiteral("paste_sink")}));
    struct ChordCase {
        PasteChord chord;
        QStringList keys;
        std::vector<unsigned> announced;  // pressed in this order, released in reverse
    };
    const ChordCase cases[] = {
        {PasteChord::CtrlShiftV,
         {QStringLiteral("key Control ctrl 37"), QStringLiteral("key Shift ctrl+shift 50"),
          QStringLiteral("key V ctrl+shift 55")},
         {kControlL, 50, 55}},
        {PasteChord::ShiftInsert,
         {QStringLiteral("key Shift shift 50"), QStringLiteral("key Ins shift 118")},
         {50, 118}},
    };
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(pasteChordLabel(c.chord).toStdString());
        const auto before = keys().size();
        synthesizer.pasteShortcut(c.chord);
        ASSERT_TRUE(pumpUntil([&] { return keys().size() >= before + c.keys.size(); }))
            << lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(keys().mid(before), c.keys);
        for (const unsigned code : c.announced) EXPECT_TRUE(ownKeys.consume(code, true));
        for (auto it = c.announced.rbegin(); it != c.announced.rend(); ++it) EXPECT_TRUE(ownKeys.consume(*it, false));
    }
    // Shift+Insert pastes the clipboard in a Qt field.
    pasteboard.setString(QStringLiteral("ingevoegd"));
    synthesizer.pasteShortcut(PasteChord::ShiftInsert);
    EXPECT_TRUE(pumpUntil([&] { return lines().filter(QStringLiteral("ingevoegd")).size() > 0; }));
}

// The whole delivery on the real clipboard: the text is pasted into the other program,
// then what another program had copied before is on the clipboard again, every format.
TEST_F(PasteX11Test, TextAndImageContentsComeBackAfterThePaste) {
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 90));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    struct Case {
        const char* name;
        QString target;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"text", QStringLiteral("UTF8_STRING"), QByteArray("Gekopieerd, één ✓")},
        {"image", QStringLiteral("image/png"), png},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess other;
        copyElsewhere(other, c.target, c.bytes);
        test::ManualMainQueue clock;
        test::FakeSoundPlayer sounds;
        Delivery delivery(pasteboard, synthesizer, clock, sounds);
        const QString text = QStringLiteral("Gedicteerd %1").arg(++n);

        delivery.deliver(text, QStringLiteral("OpenAI"), QString(), {}, true);
        // The other program gave the clipboard up; ours is the text until the restore.
        ASSERT_TRUE(pumpUntil([&] { return other.state() == QProcess::NotRunning; }));
        EXPECT_EQ(clipboardSeenByOthers(), text);
        clock.advance(Delivery::kPasteDelaySeconds);
        ASSERT_TRUE(pumpUntil([&] { return fieldEndsWith(text); })) << lines().join(QLatin1Char('\n')).toStdString();
        clock.advance(Delivery::kRestoreDelaySeconds);

        EXPECT_EQ(clipboardAs(c.target), c.bytes);
        EXPECT_TRUE(QString::fromUtf8(clipboardAs(QStringLiteral("TARGETS"))).contains(c.target));
        EXPECT_TRUE(pasteboard.holdsOwnContents());
        // Pasting again still pastes the last text.
        EXPECT_EQ(delivery.pasteAgain({}, true), std::nullopt);
        EXPECT_EQ(clipboardSeenByOthers(), text);
        clock.advance(Delivery::kPasteDelaySeconds);
        ASSERT_TRUE(pumpUntil([&] { return fieldEndsWith(text + text); }));
        clock.advance(Delivery::kRestoreDelaySeconds);
        EXPECT_EQ(clipboardAs(c.target), c.bytes);
    }
}

TEST_F(PasteX11Test, WhatAnotherProgramCopiesBeforeTheRestoreStays) {
    QProcess before;
    copyElsewhere(before, QStringLiteral("UTF8_STRING"), "eerder");
    test::ManualMainQueue clock;
    test::FakeSoundPlayer sounds;
    Delivery delivery(pasteboard, synthesizer, clock, sounds);
    delivery.deliver(QStringLiteral("Gedicteerd"), QStringLiteral("OpenAI"), QString(), {}, true);
    clock.advance(Delivery::kPasteDelaySeconds);
    ASSERT_TRUE(pumpUntil([&] { return fieldEndsWith(QStringLiteral("Gedicteerd")); }));

    QProcess later;
    copyElsewhere(later, QStringLiteral("UTF8_STRING"), "later gekopieerd");
    ASSERT_TRUE(pumpUntil([&] { return !pasteboard.holdsOwnContents(); }));
    clock.advance(Delivery::kRestoreDelaySeconds);

    EXPECT_EQ(clipboardSeenByOthers(), "later gekopieerd");
    EXPECT_EQ(later.state(), QProcess::Running);
    later.kill();
    later.waitForFinished();
}

TEST(PasteWithoutDisplay, NothingCanBeTyped) {
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    SyntheticKeyLedger ownKeys;
    XTestKeySynthesizer synthesizer{ownKeys};
    EXPECT_FALSE(synthesizer.canSynthesize());
    EXPECT_TRUE(synthesizer.focusedWindowClass().isEmpty());
    synthesizer.pasteShortcut(PasteChord::CtrlV);
    EXPECT_FALSE(ownKeys.consume(kControlL, true));
    qputenv("DISPLAY", display);
}

}  // namespace
