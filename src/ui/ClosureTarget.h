#pragma once

#include <QObject>

#include <functional>

namespace talvo {

// Lets a button call a callback: connect the button's clicked() to fire(). The
// connection does not keep the target alive, so whoever connects one must hold it; once
// it is destroyed the button no longer acts.
class ClosureTarget final : public QObject {
    Q_OBJECT
public:
    explicit ClosureTarget(std::function<void()> run) : run_(std::move(run)) {}

public Q_SLOTS:
    // The callback may drop the last reference to this target.
    void fire() {
        const auto run = run_;
        if (run) run();
    }

private:
    const std::function<void()> run_;
};

}  // namespace talvo
