#pragma once

#include "platform/KeyMonitor.h"
#include "platform/linux/RawKeyTracker.h"

#include <memory>

class QSocketNotifier;

namespace talvo {

class SyntheticKeyLedger;

// Every key of the X desktop through XInput2 raw key events on the root window: they
// arrive for all windows, ours included, and keep arriving while another client holds a
// grab. A connection of its own, read on the main thread whenever its socket has data.
class XInput2KeyMonitor final : public KeyMonitor {
public:
    // ownKeys: where the XTest synthesizer announces the keys Talvo sends itself.
    explicit XInput2KeyMonitor(SyntheticKeyLedger& ownKeys);
    ~XInput2KeyMonitor() override;
    XInput2KeyMonitor(const XInput2KeyMonitor&) = delete;
    XInput2KeyMonitor& operator=(const XInput2KeyMonitor&) = delete;

    Availability start(Handler handler) override;

private:
    struct Connection;
    void readEvents();
    void refreshDevices();
    void onRawKey(int device, unsigned xKeycode, bool press);
    QString characters(unsigned xKeycode) const;

    SyntheticKeyLedger& ownKeys_;
    Handler handler_;
    RawKeyTracker tracker_;
    std::unique_ptr<Connection> x_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace talvo
