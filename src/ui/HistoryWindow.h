#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace talvo {

class Dictation;
class History;

// The History window: the kept dictations, newest first, narrowed by a search field, with
// copy, paste again, transcribe again and delete for the selected one and "Delete all"
// (after a confirmation). It changes nothing itself: its choices go out as signals. The
// list follows the history and the buttons the dictation as they announce changes. Every
// control has an object name.
class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const History& history, const Dictation& dictation, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Asks whether everything is to go; the default asks the user in a warning box.
    void setConfirmDeleteAll(std::function<bool()> confirm) { confirmDeleteAll_ = std::move(confirm); }

    // Words everything in the interface language of the moment and brings the window to
    // the front.
    void present();

    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* pasteButton() const { return paste_; }
    QPushButton* transcribeButton() const { return transcribe_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* deleteAllButton() const { return deleteAll_; }
    // The id of the selected entry; empty when none is.
    QString selectedId() const;

Q_SIGNALS:
    void copyRequested(const QString& text);
    void pasteRequested(const QString& text);
    void transcribeRequested(const QString& id);
    void deleteRequested(const QString& id);
    void deleteAllRequested();

private:
    void retranslate();
    void refill();
    void updateButtons();
    void askDeleteAll();

    const History& history_;
    const Dictation& dictation_;
    std::function<bool()> confirmDeleteAll_;

    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* paste_ = nullptr;
    QPushButton* transcribe_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
};

}  // namespace talvo
