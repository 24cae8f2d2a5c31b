#include "ui/HistoryWindow.h"

#include "base/Language.h"
#include "dictation/Dictation.h"
#include "dictation/History.h"
#include "ui/FixedWindow.h"
#include "ui/WarningAlert.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace talvo {
namespace {

constexpr int kIdRole = Qt::UserRole;

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* makeButton(const char* name) {
    auto* button = named(new QPushButton, name);
    button->setAutoDefault(false);
    return button;
}

QString entryTitle(const HistoryEntry& e) {
    const QString when = e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString seconds = QString::number(static_cast<std::int64_t>(std::lround(e.duration)));
    QString title = when + QStringLiteral(" · ") + seconds + t(QStringLiteral(" sec"), QStringLiteral(" s"));
    if (!e.engine.isEmpty()) title += QStringLiteral(" · ") + e.engine;
    return title + QLatin1Char('\n') + (e.failed() ? QStringLiteral("⚠️ ") + e.error : e.text);
}

bool matches(const HistoryEntry& e, const QString& needle) {
    if (needle.isEmpty()) return true;
    for (const QString* field : {&e.text, &e.error, &e.engine}) {
        if (field->contains(needle, Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

HistoryWindow::HistoryWindow(const History& history, const Dictation& dictation, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), dictation_(dictation) {
    setObjectName(QStringLiteral("historyWindow"));
    confirmDeleteAll_ = [] {
        return runWarningAlert(
                   t(QStringLiteral("Alle geschiedenis verwijderen?"), QStringLiteral("Delete all history?")),
                   t(QStringLiteral("Alle bewaarde teksten en opnames gaan weg. Dit kan niet ongedaan "
                                    "worden gemaakt."),
                     QStringLiteral("Every kept text and recording goes. This cannot be undone.")),
                   {t(QStringLiteral("Annuleer"), QStringLiteral("Cancel")),
                    t(QStringLiteral("Verwijder alles"), QStringLiteral("Delete all"))}) == 1001;
    };

    search_ = named(new QLineEdit, "historySearch");
    search_->setClearButtonEnabled(true);
    list_ = named(new QListWidget, "historyList");
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    list_->setSpacing(2);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    empty_ = named(new QLabel, "historyEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    copy_ = makeButton("copyButton");
    paste_ = makeButton("pasteButton");
    transcribe_ = makeButton("transcribeButton");
    delete_ = makeButton("deleteButton");
    deleteAll_ = makeButton("deleteAllButton");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(search_);
    layout->addWidget(list_, 1);
    layout->addWidget(empty_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* button : {copy_, paste_, transcribe_, delete_}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(deleteAll_);
    layout->addLayout(buttons);

    const auto selectedEntry = [this]() -> const HistoryEntry* { return history_.find(selectedId()); };
    connect(search_, &QLineEdit::textChanged, this, &HistoryWindow::refill);
    connect(list_, &QListWidget::itemSelectionChanged, this, &HistoryWindow::updateButtons);
    connect(copy_, &QPushButton::clicked, this, [this, selectedEntry] {
        if (const HistoryEntry* e = selectedEntry(); e && !e->text.isEmpty()) Q_EMIT copyRequested(e->text);
    });
    connect(paste_, &QPushButton::clicked, this, [this, selectedEntry] {
        if (const HistoryEntry* e = selectedEntry(); e && !e->text.isEmpty()) Q_EMIT pasteRequested(e->text);
    });
    connect(transcribe_, &QPushButton::clicked, this, [this] {
        if (const QString id = selectedId(); !id.isEmpty()) Q_EMIT transcribeRequested(id);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (const QString id = selectedId(); !id.isEmpty()) Q_EMIT deleteRequested(id);
    });
    connect(deleteAll_, &QPushButton::clicked, this, &HistoryWindow::askDeleteAll);
    connect(&history_, &History::changed, this, &HistoryWindow::refill);
    connect(&dictation_, &Dictation::changed, this, &HistoryWindow::updateButtons);

    retranslate();
    refill();
    resize(620, 460);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::present() {
    retranslate();
    refill();
    presentWindow(*this);
}

void HistoryWindow::retranslate() {
    setWindowTitle(t(QStringLiteral("Talvo-geschiedenis"), QStringLiteral("Talvo History")));
    search_->setPlaceholderText(t(QStringLiteral("Zoeken…"), QStringLiteral("Search…")));
    copy_->setText(t(QStringLiteral("Kopieer"), QStringLiteral("Copy")));
    paste_->setText(t(QStringLiteral("Plak opnieuw"), QStringLiteral("Paste again")));
    transcribe_->setText(t(QStringLiteral("Opnieuw transcriberen"), QStringLiteral("Transcribe again")));
    delete_->setText(t(QStringLiteral("Verwijder"), QStringLiteral("Delete")));
    deleteAll_->setText(t(QStringLiteral("Verwijder alles"), QStringLiteral("Delete all")));
}

QString HistoryWindow::selectedId() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->data(kIdRole).toString();
}

void HistoryWindow::refill() {
    const QString keep = selectedId();
    const QString needle = search_->text().trimmed();
    list_->clear();
    for (const HistoryEntry& e : history_.entries()) {
        if (!matches(e, needle)) continue;
        auto* item = new QListWidgetItem(entryTitle(e), list_);
        item->setData(kIdRole, e.id);
        if (e.id == keep) item->setSelected(true);
    }
    const bool none = list_->count() == 0;
    empty_->setText(history_.entries().empty()
                        ? t(QStringLiteral("Nog geen dictaten bewaard."), QStringLiteral("No dictations kept yet."))
                        : t(QStringLiteral("Niets gevonden."), QStringLiteral("Nothing found.")));
    empty_->setVisible(none);
    updateButtons();
}

void HistoryWindow::updateButtons() {
    const HistoryEntry* e = history_.find(selectedId());
    const bool hasText = e && !e->text.isEmpty();
    copy_->setEnabled(hasText);
    paste_->setEnabled(hasText);
    transcribe_->setEnabled(e && dictation_.state() == DictationState::Idle &&
                            QFileInfo::exists(history_.wavPath(e->id)));
    delete_->setEnabled(e != nullptr);
    deleteAll_->setEnabled(!history_.entries().empty());
}

void HistoryWindow::askDeleteAll() {
    if (history_.entries().empty()) return;
    if (confirmDeleteAll_ && confirmDeleteAll_()) Q_EMIT deleteAllRequested();
}

}  // namespace talvo
