#pragma once

#include <QLabel>

namespace talvo {

// White text on the recording panel's dark capsule, the capsule as round as it is high.
class PillLabel final : public QLabel {
public:
    explicit PillLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace talvo
