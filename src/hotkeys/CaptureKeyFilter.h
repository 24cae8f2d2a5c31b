#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace talvo {

class MainQueue;
class TimerHandle;

// While a key is being captured, key presses aimed at our own windows are swallowed so
// they never reach those windows: the key monitor sees them anyway. Installed on the
// application object.
class CaptureKeyFilter final : public QObject {
public:
    // How long the press that ended capture may take to reach our windows.
    static constexpr double kLateSeconds = 0.5;

    CaptureKeyFilter(const bool& capturing, MainQueue& mainQueue);
    ~CaptureKeyFilter() override;

    // The monitor and the toolkit read separate connections, so the press that ended
    // capture can reach our window after capture is off (and, with a warning open,
    // would answer it): swallow that one press too if it comes within kLateSeconds.
    void swallowLate(std::uint32_t nativeKeyCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Late {
        std::uint32_t nativeKeyCode;
        std::shared_ptr<TimerHandle> expiry;
    };
    void forget(std::vector<Late>::iterator it);

    const bool& capturing_;
    MainQueue& mainQueue_;
    std::vector<Late> late_;
};

}  // namespace talvo
