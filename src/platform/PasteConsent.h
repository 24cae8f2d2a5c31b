#pragma once

#include <functional>

namespace talvo {

// A way of typing keys that the user must first allow (the RemoteDesktop portal's dialog).
// Asking ahead of the first paste spares that paste the wait for the dialog.
class PasteConsent {
public:
    enum class State {
        NotAsked,  // the first paste, or askConsent(), asks
        Asking,    // the dialog (or the portal) has not answered yet
        Granted,   // keys can be typed
        Refused,   // the user said no; askConsent() asks again
    };

    virtual ~PasteConsent() = default;

    virtual State consent() const = 0;
    // Asks now, unless granted or being asked already.
    virtual void askConsent() = 0;
    // Called on the main thread whenever consent() changes.
    virtual void setConsentChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace talvo
