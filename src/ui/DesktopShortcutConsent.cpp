#include "ui/DesktopShortcutConsent.h"

#include "base/Language.h"

#include <QMessageBox>
#include <QPushButton>

namespace talvo {

QMessageBox* askDesktopShortcutConsent(const QString& change, const std::function<void(bool)>& answered) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Talvo"),
                                t(QStringLiteral("Mag Talvo de sneltoets bij uw bureaublad instellen?"),
                                  QStringLiteral("May Talvo set up the hotkey in your desktop?")));
    box->setInformativeText(change + QStringLiteral("\n\n") +
                            t(QStringLiteral("Zonder dit hoort Talvo de sneltoets niet in Wayland-vensters; het menu "
                                             "en talvo --toggle werken altijd."),
                              QStringLiteral("Without it Talvo does not hear the hotkey in Wayland windows; the menu "
                                             "and talvo --toggle always work.")));
    QPushButton* setUp =
        box->addButton(t(QStringLiteral("Instellen"), QStringLiteral("Set up")), QMessageBox::AcceptRole);
    QPushButton* notNow =
        box->addButton(t(QStringLiteral("Nu niet"), QStringLiteral("Not now")), QMessageBox::RejectRole);
    box->setDefaultButton(notNow);
    box->setEscapeButton(notNow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, setUp, answered] { answered(box->clickedButton() == setUp); });
    box->open();
    return box;
}

}  // namespace talvo
