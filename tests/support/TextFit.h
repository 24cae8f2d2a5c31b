#pragma once

// Finds the texts of a window that do not fit where its layout put them.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace talvo::test {

// Every shown label, button, check box and pop-up of the window whose text is cut off,
// each as "objectName: text (why)"; empty when everything fits. A widget fits when its
// size hint (the minimum one for word-wrapped labels) fits its geometry; a one-line text
// when every line of it is no wider than the widget; a word-wrapped label when its height
// for its width is no more than its height.
inline std::vector<std::string> cutOffTexts(const QWidget& window) {
    std::vector<std::string> cut;
    const auto report = [&](const QWidget& widget, const QString& text, const char* why) {
        cut.push_back((widget.objectName() + QStringLiteral(": ") + text + QStringLiteral(" (") +
                       QString::fromLatin1(why) + QLatin1Char(')'))
                          .toStdString());
    };
    const auto fits = [](const QSize& hint, const QSize& size) {
        return hint.width() <= size.width() && hint.height() <= size.height();
    };
    const auto linesFit = [](const QWidget& widget, const QString& text, int width) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (widget.fontMetrics().horizontalAdvance(line) > width) return false;
        }
        return true;
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString text = label->text();
            if (text.isEmpty()) continue;
            if (label->wordWrap()) {
                if (!fits(label->minimumSizeHint(), label->size())) report(*label, text, "minimum size");
                if (label->heightForWidth(label->width()) > label->height()) report(*label, text, "height");
            } else {
                if (!fits(label->sizeHint(), label->size())) report(*label, text, "size hint");
                if (!linesFit(*label, text, label->contentsRect().width())) report(*label, text, "width");
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!fits(button->sizeHint(), button->size())) report(*button, button->text(), "size hint");
            if (!linesFit(*button, button->text(), button->width())) report(*button, button->text(), "width");
        } else if (const auto* popup = qobject_cast<const QComboBox*>(widget)) {
            // The pop-up's hint is measured from its longest item.
            if (!fits(popup->minimumSizeHint(), popup->size())) report(*popup, popup->currentText(), "size hint");
        }
    }
    return cut;
}

// Every visible item of the menu and of its submenus whose title (and key, shown after it)
// is wider than the row the menu gave it, as "title (menu title)"; empty when all fit.
inline std::vector<std::string> cutOffMenuTexts(const QMenu& menu) {
    std::vector<std::string> cut;
    const QFontMetrics metrics(menu.font());
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        const int needed =
            metrics.horizontalAdvance(action->text()) + (key.isEmpty() ? 0 : metrics.horizontalAdvance(key));
        const QRect row = menu.actionGeometry(action);
        if (needed > row.width() || row.right() > menu.sizeHint().width()) {
            cut.push_back((action->text() + QStringLiteral(" (") + menu.title() + QLatin1Char(')')).toStdString());
        }
        if (const QMenu* sub = action->menu()) {
            const auto inner = cutOffMenuTexts(*sub);
            cut.insert(cut.end(), inner.begin(), inner.end());
        }
    }
    return cut;
}

}  // namespace talvo::test
