// kwinrc's [ModifierOnlyShortcuts] edited as text: Talvo's line set and taken out, the
// user's other lines and groups left as they were.
#include "platform/linux/KGlobalAccelShortcuts.h"

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::kwin_modifier_only;

namespace {

const QString kOurs = QStringLiteral("com.example.talvo,/com/example/talvo,com.example.talvo,Toggle");

TEST(KwinModifierOnly, TheEntryNamesTheMethodAsKwinReadsIt) {
    EXPECT_EQ(
        entryValue({QStringLiteral("a.b"), QStringLiteral("/a/b"), QStringLiteral("a.b.I"), QStringLiteral("Toggle")}),
        QStringLiteral("a.b,/a/b,a.b.I,Toggle"));
}

TEST(KwinModifierOnly, SettingTheLineKeepsEverythingElse) {
    struct Case {
        const char* name;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"no file", QString(), "[ModifierOnlyShortcuts]\nMeta=" + kOurs + "\n"},
        {"other groups only", QStringLiteral("[Windows]\nBorderless=true\n"),
         "[Windows]\nBorderless=true\n\n[ModifierOnlyShortcuts]\nMeta=" + kOurs + "\n"},
        {"the user's Meta replaced, Alt kept",
         QStringLiteral("[ModifierOnlyShortcuts]\nMeta=org.kde.plasmashell,/PlasmaShell,org.kde.PlasmaShell,"
                        "activateLauncherMenu\nAlt=x,/y,z,w\n\n[Xwayland]\nScale=1\n"),
         "[ModifierOnlyShortcuts]\nMeta=" + kOurs + "\nAlt=x,/y,z,w\n\n[Xwayland]\nScale=1\n"},
        {"added at the group's end, before the next group",
         QStringLiteral("[ModifierOnlyShortcuts]\nAlt=x,/y,z,w\n\n[Xwayland]\nScale=1"),
         "[ModifierOnlyShortcuts]\nAlt=x,/y,z,w\nMeta=" + kOurs + "\n\n[Xwayland]\nScale=1\n"},
        {"a key with spaces and KConfig's flag", QStringLiteral("[ModifierOnlyShortcuts]\nMeta[$e] = old\n"),
         "[ModifierOnlyShortcuts]\nMeta=" + kOurs + "\n"},
        {"Meta of another group untouched", QStringLiteral("[Other]\nMeta=keep\n[ModifierOnlyShortcuts]\n"),
         "[Other]\nMeta=keep\n[ModifierOnlyShortcuts]\nMeta=" + kOurs + "\n"},
    };
    for (const Case& c : cases) {
        const QString after = withEntry(c.before, QStringLiteral("Meta"), kOurs);
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(value(after, QStringLiteral("Meta")), kOurs) << c.name;
    }
}

TEST(KwinModifierOnly, TakingTheLineOutLeavesTheRest) {
    const QString file = "[Other]\nMeta=keep\n\n[ModifierOnlyShortcuts]\nAlt=x\nMeta=" + kOurs + "\n";
    const QString after = withoutEntry(file, QStringLiteral("Meta"));
    EXPECT_EQ(after, QStringLiteral("[Other]\nMeta=keep\n\n[ModifierOnlyShortcuts]\nAlt=x\n"));
    EXPECT_EQ(value(after, QStringLiteral("Meta")), QString());
    EXPECT_EQ(value(after, QStringLiteral("Alt")), QStringLiteral("x"));
    // Nothing of ours: the file as it was.
    EXPECT_EQ(withoutEntry(after, QStringLiteral("Meta")), after);
    EXPECT_EQ(withoutEntry(QString(), QStringLiteral("Meta")), QString());
}

TEST(KwinModifierOnly, OnlyKwinsBefore6ReadTheGroup) {
    EXPECT_TRUE(readsGroup(QStringLiteral("Version\n=======\nKWin version: 5.27.5\nQt Version: 5.15.8\n")));
    EXPECT_FALSE(readsGroup(QStringLiteral("Version\n=======\nKWin version: 6.3.6\nQt Version: 6.8.2\n")));
    EXPECT_FALSE(readsGroup(QStringLiteral("KWin version: 16.0.1\n")));
    EXPECT_TRUE(readsGroup(QString()));  // no answer: an older KWin's way
}

}  // namespace
