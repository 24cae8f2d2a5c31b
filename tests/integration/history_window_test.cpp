// The history as the user meets it: a dictation that failed is kept with its error,
// transcribed again later from the History window (a new entry), copied, pasted again and
// deleted; the window's texts fit in both languages. The whole application on fakes,
// offscreen.
#include "AppHarness.h"
#include "PumpEvents.h"
#include "TextFit.h"

#include "base/Language.h"
#include "ui/HistoryWindow.h"
#include "ui/TrayMenu.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

struct HistoryWindowTest : ::testing::Test {
    AppHarness h;
    // What the local engine answers next, and the files it was handed.
    TextResult answer = Error::talvo(7, QStringLiteral("whisper-cli stopte onverwacht"));
    QStringList transcribed;

    void SetUp() override { launchWith(R"({"engine": "local", "history_size": 5})"); }
    void launchWith(const QByteArray& config) {
        h.writeConfig(config);
        TranscriptionEngines engines;
        engines.local = [this](const QString& path, const Config&) {
            transcribed << path;
            return answer;
        };
        engines.localModelReady = [](const Config&) { return true; };
        engines.localEngineAvailable = [] { return true; };
        engines.background = [](std::function<void()> work) { work(); };
        h.launch(engines);
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }

    Application& app() { return *h.app; }
    History& history() { return app().history(); }
    void dictate() {
        app().dictation().toggle();
        h.platform.audioInput.feed(1.0, 0.5f);
        h.platform.mainQueue.runPending();
        app().dictation().toggle();
        h.platform.mainQueue.runPending();
    }
    HistoryWindow& openFromMenu() {
        QMenu* menu = h.platform.statusBar.last->menu;
        QAction* item = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == t(QStringLiteral("Geschiedenis…"), QStringLiteral("History…"))) item = a;
        }
        EXPECT_NE(item, nullptr);
        if (item) item->trigger();
        HistoryWindow* w = app().historyWindow();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        return *w;
    }
    void select(HistoryWindow& w, int row) { w.list()->setCurrentRow(row); }
};

TEST_F(HistoryWindowTest, AFailedDictationIsKeptAndTranscribedAgainLater) {
    dictate();
    ASSERT_EQ(history().entries().size(), 1u);
    const HistoryEntry failed = history().entries().front();
    EXPECT_TRUE(failed.failed());
    EXPECT_TRUE(failed.text.isEmpty());
    EXPECT_NEAR(failed.duration, 1.0, 0.05);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("whisper-cli stopte onverwacht"))) << failed.error.toStdString();
    history().flush();
    ASSERT_TRUE(QFileInfo::exists(history().wavPath(failed.id)));

    HistoryWindow& w = openFromMenu();
    ASSERT_EQ(w.list()->count(), 1);
    EXPECT_TRUE(w.list()->item(0)->text().contains(QStringLiteral("⚠️ ")));
    select(w, 0);
    // Nothing to copy or paste yet, but the recording is there.
    EXPECT_FALSE(w.copyButton()->isEnabled());
    EXPECT_FALSE(w.pasteButton()->isEnabled());
    ASSERT_TRUE(w.transcribeButton()->isEnabled());

    answer = QStringLiteral("Later alsnog herkend.");
    w.transcribeButton()->click();
    h.platform.mainQueue.runPending();
    // The engine read the kept recording, not the last one.
    ASSERT_FALSE(transcribed.isEmpty());
    EXPECT_EQ(transcribed.last(), history().wavPath(failed.id));
    // The result is a new entry, newest first; the failed one stays as it was.
    ASSERT_EQ(history().entries().size(), 2u);
    EXPECT_EQ(history().entries()[0].text, "Later alsnog herkend.");
    EXPECT_FALSE(history().entries()[0].failed());
    EXPECT_EQ(history().entries()[1], failed);
    EXPECT_EQ(w.list()->count(), 2);
    EXPECT_EQ(h.platform.pasteboard.written.back(), "Later alsnog herkend.");
}

TEST_F(HistoryWindowTest, CopyPasteAgainDeleteAndDeleteAll) {
    answer = QStringLiteral("eerste tekst");
    dictate();
    answer = QStringLiteral("tweede tekst");
    dictate();
    h.platform.mainQueue.advance(1.0);  // both pastes typed
    const int typed = h.platform.keySynthesizer.shortcuts;

    HistoryWindow& w = openFromMenu();
    ASSERT_EQ(w.list()->count(), 2);
    EXPECT_TRUE(w.list()->item(0)->text().endsWith(QStringLiteral("tweede tekst")));
    EXPECT_FALSE(w.copyButton()->isEnabled()) << "nothing selected";

    // Copy puts the older text on the clipboard and types nothing.
    select(w, 1);
    w.copyButton()->click();
    EXPECT_EQ(h.platform.pasteboard.written.back(), "eerste tekst");
    h.platform.mainQueue.advance(1.0);
    EXPECT_EQ(h.platform.keySynthesizer.shortcuts, typed);

    // Paste again steps aside for the program the user was in, then pastes there.
    w.pasteButton()->click();
    EXPECT_FALSE(w.isVisible());
    h.platform.mainQueue.advance(1.0);
    EXPECT_EQ(h.platform.keySynthesizer.shortcuts, typed + 1);
    EXPECT_EQ(app().dictation().lastText(), "eerste tekst");

    // Search narrows the list; nothing found says so.
    w.present();
    w.searchField()->setText(QStringLiteral("TWEEDE"));
    ASSERT_EQ(w.list()->count(), 1);
    w.searchField()->setText(QStringLiteral("derde"));
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("historyEmpty"))->isVisible());
    w.searchField()->clear();

    // Delete takes the selected one and its recording.
    select(w, 0);
    const QString newest = history().entries().front().id;
    w.deleteButton()->click();
    ASSERT_EQ(history().entries().size(), 1u);
    EXPECT_EQ(history().entries().front().text, "eerste tekst");
    EXPECT_FALSE(QFileInfo::exists(history().wavPath(newest)));
    EXPECT_EQ(w.list()->count(), 1);

    // Delete all asks first; no keeps everything.
    bool confirm = false;
    int asked = 0;
    w.setConfirmDeleteAll([&] {
        ++asked;
        return confirm;
    });
    w.deleteAllButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(history().entries().size(), 1u);
    confirm = true;
    w.deleteAllButton()->click();
    EXPECT_TRUE(history().entries().empty());
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_FALSE(w.deleteAllButton()->isEnabled());
}

TEST_F(HistoryWindowTest, TextsFitInBothLanguages) {
    answer = QStringLiteral("Een tekst die in de lijst staat.");
    dictate();
    for (const char* language : {"nl", "en"}) {
        SCOPED_TRACE(language);
        app().settings().update(QStringLiteral("app_language"), QString::fromLatin1(language));
        HistoryWindow& w = openFromMenu();
        select(w, 0);
        EXPECT_EQ(w.copyButton()->text(), t(QStringLiteral("Kopieer"), QStringLiteral("Copy")));
        EXPECT_EQ(cutOffTexts(w), std::vector<std::string>{});
        w.hide();
    }
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeWrittenIsSaid) {
    // A file where the folder should be.
    writeFile(h.paths.historyFolder, "in the way");
    answer = QStringLiteral("toch geplakt");
    dictate();
    EXPECT_EQ(h.platform.pasteboard.written.back(), "toch geplakt");
    // Written off the main thread: the answer comes once the writer has tried.
    history().flush();
    ASSERT_TRUE(pumpUntil([&] { return history().entries().empty(); }));
    EXPECT_TRUE(app().dictation().statusLine().startsWith(QStringLiteral("⚠️ Geschiedenis niet bewaard: ")))
        << app().dictation().statusLine().toStdString();
    EXPECT_TRUE(history().entries().empty());
}

TEST_F(HistoryWindowTest, HistoryOffKeepsNothing) {
    launchWith(R"({"engine": "local", "history_size": 0})");
    answer = QStringLiteral("niet bewaard");
    dictate();
    EXPECT_TRUE(history().entries().empty());
    EXPECT_FALSE(QFileInfo::exists(h.paths.historyFolder));
}

}  // namespace
