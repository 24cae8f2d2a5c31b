// The real warning box: its buttons in the order given, the first as the default, and
// the answer it returns.
#include "ui/WarningAlert.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvo;

namespace {

// Answers the box that is about to open with `act`, from inside its own event loop.
void whenOpen(std::function<void(QMessageBox&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

TEST(WarningAlertTest, ButtonsKeepTheirOrderAndEachAnswersWithItsNumber) {
    const QStringList titles = {"Choose another key", "Use anyway", "Cancel"};
    for (int chosen = 0; chosen < 3; ++chosen) {
        SCOPED_TRACE(chosen);
        whenOpen([&](QMessageBox& box) {
            EXPECT_EQ(box.text(), QStringLiteral("'A' is a commonly used typing key"));
            EXPECT_EQ(box.informativeText(), QStringLiteral("Why"));
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            QList<QAbstractButton*> buttons = box.buttons();
            box.layout()->activate();
            std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
            ASSERT_EQ(buttons.size(), 3);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->text(), titles[i]);
            EXPECT_EQ(box.defaultButton(), buttons[0]);
            EXPECT_EQ(box.escapeButton(), buttons[2]);
            buttons[chosen]->click();
        });
        EXPECT_EQ(runWarningAlert(QStringLiteral("'A' is a commonly used typing key"), QStringLiteral("Why"), titles),
                  1000 + chosen);
    }
}

TEST(WarningAlertTest, ClosingWithoutAButtonIsNoneOfTheFirstTwo) {
    whenOpen([](QMessageBox& box) { box.reject(); });
    const int answer = runWarningAlert(QStringLiteral("m"), QStringLiteral("i"), {"a", "b", "c"});
    EXPECT_NE(answer, 1000);
    EXPECT_NE(answer, 1001);
}

}  // namespace
