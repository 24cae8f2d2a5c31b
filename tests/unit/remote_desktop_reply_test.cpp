// The RemoteDesktop portal's answers read, and the options asked of it.
#include "platform/RemoteDesktopReply.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

TEST(RemoteDesktopReplyTest, ReadsStartAnswersAndTheirTokens) {
    struct Case {
        const char* name;
        unsigned response;
        QVariantMap results;
        PortalAnswer answer;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"granted with a token", 0, {{"devices", 1u}, {"restore_token", "abc"}}, PortalAnswer::Granted, "abc"},
        {"granted, a portal without tokens", 0, {{"devices", 1u}}, PortalAnswer::Granted, std::nullopt},
        {"granted, devices not named", 0, {}, PortalAnswer::Granted, std::nullopt},
        {"granted, keyboard among others", 0, {{"devices", 7u}}, PortalAnswer::Granted, std::nullopt},
        {"granted, an empty token", 0, {{"devices", 1u}, {"restore_token", ""}}, PortalAnswer::Granted, std::nullopt},
        {"granted, a token of the wrong type", 0, {{"restore_token", 5}}, PortalAnswer::Granted, std::nullopt},
        // A session without the keyboard types nothing: no use to keep.
        {"granted without the keyboard",
         0,
         {{"devices", 2u}, {"restore_token", "abc"}},
         PortalAnswer::Failed,
         std::nullopt},
        {"cancelled", 1, {{"restore_token", "abc"}}, PortalAnswer::Cancelled, std::nullopt},
        {"failed", 2, {}, PortalAnswer::Failed, std::nullopt},
        {"a code the portal does not define", 7, {{"devices", 1u}}, PortalAnswer::Failed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteDesktopStart start = readRemoteDesktopStart(c.response, c.results);
        EXPECT_EQ(start.answer, c.answer);
        EXPECT_EQ(start.restoreToken, c.token);
    }
}

// The clipboard counts only where a granted session says it was enabled.
TEST(RemoteDesktopReplyTest, ReadsWhetherTheClipboardWasGranted) {
    EXPECT_TRUE(readRemoteDesktopStart(0, {{"devices", 1u}, {"clipboard_enabled", true}}).clipboard);
    EXPECT_FALSE(readRemoteDesktopStart(0, {{"devices", 1u}, {"clipboard_enabled", false}}).clipboard);
    EXPECT_FALSE(readRemoteDesktopStart(0, {{"devices", 1u}}).clipboard);
    EXPECT_FALSE(readRemoteDesktopStart(1, {{"clipboard_enabled", true}}).clipboard);
    EXPECT_FALSE(readRemoteDesktopStart(0, {{"devices", 2u}, {"clipboard_enabled", true}}).clipboard);
}

TEST(RemoteDesktopReplyTest, AsksForTheKeyboardAndPersistsFromVersionTwo) {
    const QVariantMap v1 = remoteDesktopDeviceOptions(1, "stored");
    EXPECT_EQ(v1, (QVariantMap{{"types", 1u}}));

    const QVariantMap v2 = remoteDesktopDeviceOptions(2, "");
    EXPECT_EQ(v2, (QVariantMap{{"types", 1u}, {"persist_mode", 2u}}));

    const QVariantMap v2Stored = remoteDesktopDeviceOptions(2, "stored");
    EXPECT_EQ(v2Stored, (QVariantMap{{"types", 1u}, {"persist_mode", 2u}, {"restore_token", "stored"}}));
}

}  // namespace
