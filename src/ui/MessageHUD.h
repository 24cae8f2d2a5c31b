#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace talvo {

class MainQueue;
class TimerHandle;

// The larger dark panel in the middle of the screen with one message, as wide and high as
// the message needs (460 to 640 wide, wrapping onto more lines beyond that), optionally
// hiding itself after a delay. Made on first show, kept afterwards.
class MessageHUD {
public:
    explicit MessageHUD(MainQueue& mainQueue);
    ~MessageHUD();
    MessageHUD(const MessageHUD&) = delete;
    MessageHUD& operator=(const MessageHUD&) = delete;

    // Replaces whatever is shown. With a delay the panel hides after it; without one it
    // stays until hide() or a later show with a delay.
    void show(const QString& text, std::optional<double> autoHide = std::nullopt);
    void hide();

    // For tests; null before the first show.
    QWidget* panel() const;
    QString text() const;

private:
    class Panel;
    MainQueue& mainQueue_;
    std::unique_ptr<Panel> panel_;
    QString text_;
    std::shared_ptr<TimerHandle> hideTimer_;
};

}  // namespace talvo
