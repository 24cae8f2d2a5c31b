#pragma once

namespace talvo {

// Fixed at build time.
inline constexpr const char* kBundleIdentifier = TALVO_BUNDLE_ID;  // secret-store service, log label
inline constexpr const char* kAppVersion = TALVO_VERSION;
inline constexpr const char* kWebsiteURL = TALVO_WEBSITE_URL;
inline constexpr const char* kFeedbackURL = TALVO_FEEDBACK_URL;

}  // namespace talvo
