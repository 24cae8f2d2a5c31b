// Talvo's GNOME keybinding written through real GSettings (the keyfile backend in the
// test's private config folder) with GNOME's own schemas, read back by gsettings.
#include "platform/linux/GnomeKeybindings.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

QString gsettings(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString entry(const char* key) {
    return gsettings(
        {QStringLiteral("get"),
         QString::fromLatin1(gnome_keybinding::kEntrySchema) + QLatin1Char(':') + gnome_keybinding::entryPath(),
         QString::fromLatin1(key)});
}

QString list() {
    return gsettings({QStringLiteral("get"), QString::fromLatin1(gnome_keybinding::kListSchema),
                      QString::fromLatin1(gnome_keybinding::kListKey)});
}

class GnomeKeybindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        ASSERT_TRUE(GnomeKeybindings::available()) << "needs gnome-settings-daemon's schemas";
        gsettings({QStringLiteral("set"), QString::fromLatin1(gnome_keybinding::kListSchema),
                   QString::fromLatin1(gnome_keybinding::kListKey),
                   QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']")});
    }
    GnomeKeybindings gnome{QStringLiteral("/opt/talvo/bin/talvo")};
};

TEST_F(GnomeKeybindingsTest, WritesItsOwnEntryBesideTheUsersAndRemovesIt) {
    const auto bound = gnome.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, true);
    ASSERT_EQ(bound.state, ShortcutBinding::State::Bound) << bound.text.toStdString();
    EXPECT_EQ(list(), QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
                                     "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/talvo/']"));
    EXPECT_EQ(entry("binding"), QStringLiteral("'Super_R'"));
    EXPECT_EQ(entry("command"), QStringLiteral("\"'/opt/talvo/bin/talvo' --toggle\""));
    EXPECT_EQ(entry("name"), QStringLiteral("'Talvo'"));

    // Another hotkey rewrites the same entry.
    ASSERT_EQ(gnome.bind({111, kFlagNone, QStringLiteral("F12")}, true).state, ShortcutBinding::State::Bound);
    EXPECT_EQ(entry("binding"), QStringLiteral("'F12'"));
    EXPECT_EQ(list().count(QStringLiteral("talvo/")), 1);

    gnome.unbind();
    EXPECT_EQ(list(), QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"));
    EXPECT_EQ(entry("binding"), QStringLiteral("''"));
}

TEST_F(GnomeKeybindingsTest, WithoutTheUsersConsentNothingIsWrittenAndAWithdrawnOneGoes) {
    const auto asked = gnome.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, false);
    EXPECT_EQ(asked.state, ShortcutBinding::State::NeedsUser);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Rechter Super")));
    // The question names exactly what would be written.
    for (const char* part : {"custom-keybindings", "Super_R", "'/opt/talvo/bin/talvo' --toggle", "Talvo"})
        EXPECT_TRUE(asked.change.contains(QString::fromUtf8(part))) << part;
    EXPECT_EQ(list(), QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"));
    EXPECT_EQ(entry("binding"), QStringLiteral("''"));

    ASSERT_EQ(gnome.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, true).state,
              ShortcutBinding::State::Bound);
    EXPECT_EQ(gnome.bind({KeyCode::RightCommand, kFlagCommand, QStringLiteral("Rechter Super")}, false).state,
              ShortcutBinding::State::NeedsUser);
    EXPECT_EQ(list(), QStringLiteral("['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"));
    EXPECT_EQ(entry("binding"), QStringLiteral("''"));
}

}  // namespace
