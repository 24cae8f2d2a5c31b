#pragma once

#include "platform/MainQueue.h"

#include <QObject>

namespace talvo {

// The main queue on the Qt event loop of the thread that creates it.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> after(double seconds, std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> every(double seconds, std::function<void()> fn) override;

private:
    std::unique_ptr<QObject> context_;
};

}  // namespace talvo
