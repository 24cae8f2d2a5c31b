// The GlobalShortcuts portal's trigger names and answers, and where it stands among the
// mechanisms of each desktop.
#include "platform/GlobalShortcutsReply.h"
#include "platform/ShortcutChoice.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

TEST(GlobalShortcutsReply, TriggersAreXkbKeyNames) {
    struct Case {
        ShortcutKey key;
        std::optional<QString> trigger;
    };
    const Case cases[] = {
        {{KeyCode::RightCommand, kFlagCommand, {}}, QStringLiteral("Super_R")},
        {{KeyCode::RightOption, kFlagOption, {}}, QStringLiteral("Alt_R")},
        {{KeyCode::LeftControl, kFlagControl, {}}, QStringLiteral("Control_L")},
        {{101, kFlagNone, {}}, QStringLiteral("F9")},
        {{KeyCode::Space, kFlagNone, {}}, QStringLiteral("space")},
        {{116, kFlagNone, {}}, QStringLiteral("Prior")},
        // A modifier's code asked for as an ordinary key, and a letter whose symbol depends
        // on the layout: no name, the desktop lets the user pick.
        {{KeyCode::RightCommand, kFlagNone, {}}, std::nullopt},
        {{0, kFlagNone, {}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(portalTrigger(c.key), c.trigger) << c.key.keyCode;
}

TEST(GlobalShortcutsReply, AnswersToBindAndList) {
    using O = GlobalShortcutsAnswer::Outcome;
    const QString id = QStringLiteral("toggle-dictation");
    const QList<PortalShortcut> ours{{id, QStringLiteral("Meta")}};
    const QList<PortalShortcut> others{{QStringLiteral("other"), QStringLiteral("F1")}};
    const QList<PortalShortcut> partly{{QStringLiteral("other"), QStringLiteral("F1")}, {id, {}}};
    struct Case {
        const char* name;
        bool list;
        unsigned response;
        QList<PortalShortcut> shortcuts;
        O outcome;
        QString trigger;
    };
    const Case cases[] = {
        {"bound", false, 0, ours, O::Bound, QStringLiteral("Meta")},
        {"bound among others, no description", false, 0, partly, O::Bound, {}},
        {"partly bound: ours left out", false, 0, others, O::NotBound, {}},
        {"nothing bound", false, 0, {}, O::NotBound, {}},
        {"refused", false, 1, ours, O::Refused, {}},
        {"2, maybe bound", false, 2, {}, O::Unconfirmed, {}},
        {"an unknown code", false, 7, ours, O::Unconfirmed, {}},
        {"listed", true, 0, ours, O::Bound, QStringLiteral("Meta")},
        {"not listed", true, 0, others, O::NotBound, {}},
        {"list failed", true, 2, ours, O::NotBound, {}},
        {"list refused", true, 1, {}, O::Refused, {}},
    };
    for (const Case& c : cases) {
        const GlobalShortcutsAnswer answer =
            c.list ? readListShortcuts(c.response, c.shortcuts, id) : readBindShortcuts(c.response, c.shortcuts, id);
        EXPECT_EQ(answer.outcome, c.outcome) << c.name;
        EXPECT_EQ(answer.trigger, c.trigger) << c.name;
    }
}

TEST(GlobalShortcutsReply, AMissingInterfaceIsToldFromOtherErrors) {
    EXPECT_TRUE(portalInterfaceMissing(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")));
    EXPECT_TRUE(portalInterfaceMissing(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")));
    EXPECT_FALSE(portalInterfaceMissing(QStringLiteral("org.freedesktop.portal.Error.NotAllowed")));
    EXPECT_FALSE(portalInterfaceMissing(QStringLiteral("org.freedesktop.DBus.Error.NoReply")));
}

TEST(GlobalShortcutsReply, EachDesktopsOrderOfMechanisms) {
    using D = ShortcutDesktop;
    using M = ShortcutMechanism;
    struct Case {
        D desktop;
        ShortcutMechanisms present;
        ShortcutPlan plan;
    };
    const Case cases[] = {
        {D::X11Only, {true, true, true}, {M::None, M::None}},
        {D::Sway, {true, false, false}, {M::SwayIpc, M::None}},
        {D::Gnome, {true, true, false}, {M::Portal, M::GnomeKeybinding}},
        {D::Gnome, {true, false, false}, {M::Portal, M::Manual}},
        {D::Gnome, {false, true, false}, {M::GnomeKeybinding, M::None}},
        {D::Gnome, {false, false, false}, {M::Manual, M::None}},
        {D::Kde, {true, false, true}, {M::KGlobalAccel, M::None}},
        {D::Kde, {true, false, false}, {M::Portal, M::Manual}},
        {D::Kde, {false, false, false}, {M::Manual, M::None}},
        {D::Other, {true, false, false}, {M::Portal, M::Manual}},
        {D::Other, {false, false, false}, {M::Manual, M::None}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planShortcuts(c.desktop, c.present), c.plan) << static_cast<int>(c.desktop) << " " << c.present.portal
                                                               << c.present.gnomeKeybindings << c.present.kglobalaccel;
}

TEST(GlobalShortcutsReply, GnomesPortalFiresOncePerLogin) {
    const QString login = QStringLiteral(":1.42");
    EXPECT_TRUE(portalFiresAgain(ShortcutDesktop::Gnome, {}, login));
    EXPECT_TRUE(portalFiresAgain(ShortcutDesktop::Gnome, QStringLiteral(":1.7"), login));  // a new login
    EXPECT_FALSE(portalFiresAgain(ShortcutDesktop::Gnome, login, login));                  // Talvo restarted
    EXPECT_TRUE(portalFiresAgain(ShortcutDesktop::Gnome, {}, {}));  // the login unknown: try the portal
    EXPECT_TRUE(portalFiresAgain(ShortcutDesktop::Kde, login, login));
    EXPECT_TRUE(portalFiresAgain(ShortcutDesktop::Other, login, login));
}

}  // namespace
