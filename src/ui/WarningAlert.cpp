#include "ui/WarningAlert.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>

#include <vector>

namespace talvo {
namespace {

// Desktops order dialog buttons by their role, some even reversed; this question's
// buttons keep the order they were given in, left to right.
class GivenOrderStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout) return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

int runWarningAlert(const QString& message, const QString& informative, const QStringList& buttons) {
    GivenOrderStyle style;  // outlives the box that uses it
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Talvo"), message);
    box.setInformativeText(informative);
    if (auto* buttonBox = box.findChild<QDialogButtonBox*>()) buttonBox->setStyle(&style);
    // WinLayout puts accept, then action, then reject roles from left to right.
    std::vector<QPushButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const auto role = i == 0                    ? QMessageBox::AcceptRole
                          : i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                    : QMessageBox::ActionRole;
        added.push_back(box.addButton(buttons[i], role));
    }
    if (!added.empty()) {
        box.setDefaultButton(added.front());
        box.setEscapeButton(added.back());
    }
    // Whatever application has the focus, the question comes to the front.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i]) return 1000 + static_cast<int>(i);
    }
    return 1000 + static_cast<int>(added.size());
}

}  // namespace talvo
