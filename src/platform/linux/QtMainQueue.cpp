#include "platform/linux/QtMainQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace talvo {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
    ~QtTimerHandle() override = default;

    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }

private:
    QPointer<QTimer> timer_;
};

int toMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<int>(std::lround(seconds * 1000.0));
}

std::shared_ptr<TimerHandle> startTimer(QObject* context, double seconds, bool repeating, std::function<void()> fn) {
    auto* timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(toMilliseconds(seconds));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, fn = std::move(fn)] {
        if (!repeating) timer->deleteLater();
        fn();
    });
    timer->start();
    return std::make_shared<QtTimerHandle>(timer);
}

}  // namespace

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}
QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

std::shared_ptr<TimerHandle> QtMainQueue::after(double seconds, std::function<void()> fn) {
    return startTimer(context_.get(), seconds, false, std::move(fn));
}

std::shared_ptr<TimerHandle> QtMainQueue::every(double seconds, std::function<void()> fn) {
    return startTimer(context_.get(), seconds, true, std::move(fn));
}

}  // namespace talvo
