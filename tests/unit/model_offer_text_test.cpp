#include "FakePlatform.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "ui/FileSizeFormat.h"
#include "ui/ModelOfferWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace talvo;

namespace {

TEST(FileSizeFormat, DecimalUnitsWithTheLocalesSeparator) {
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        std::int64_t bytes;
        const char* nl;
        const char* en;
    } cases[] = {
        {0, "0 KB", "Zero KB"},
        {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1 KB"},
        {1499, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'500, "1 MB", "1 MB"},  // rounds up into the next unit
        {1'250'000, "1,3 MB", "1.3 MB"},
        {52'000'000, "52 MB", "52 MB"},
        {1'600'000'000, "1,6 GB", "1.6 GB"},
        {1'624'025'000, "1,62 GB", "1.62 GB"},
        {2'000'000'000, "2 GB", "2 GB"},
        {3'100'000'000'000, "3,1 TB", "3.1 TB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFileSize(c.bytes, dutch), QString::fromUtf8(c.nl)) << c.bytes;
        EXPECT_EQ(formatFileSize(c.bytes, english), QString::fromUtf8(c.en)) << c.bytes;
    }
}

TEST(ModelProgressText, CountsTotalAndTruncatedPercentage) {
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    const struct {
        double fraction;
        std::int64_t written;
        std::int64_t expected;
        const char* text;
    } cases[] = {
        {0.5, 812'000'000, 1'624'000'000, "812 MB / 1,62 GB  (50%)"},
        {0.999, 1'622'376'000, 1'624'000'000, "1,62 GB / 1,62 GB  (99%)"},
        {1.0, 1'624'000'000, 1'624'000'000, "1,62 GB / 1,62 GB  (100%)"},
        {0.0, 35'000, -1, "35 KB / ± 1,6 GB  (0%)"},  // the server gave no length
        {0.0, 35'000, 0, "35 KB / ± 1,6 GB  (0%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelProgressText(c.fraction, c.written, c.expected), QString::fromUtf8(c.text));
    QLocale::setDefault(QLocale::c());
}

class ModelOfferTexts : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshDataFolder(); }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }
};

TEST_F(ModelOfferTexts, TheWindowSpeaksTheInterfaceLanguage) {
    const struct {
        const char* lang;
        const char* title;
        const char* explanation;
        const char* decline;
        const char* cancel;
        const char* downloading;
        const char* failed;
        const char* retry;
        const char* done;
    } languages[] = {
        {"nl", "Gratis offline dicteren",
         "Zonder API-sleutel gebruikt Talvo een taalmodel dat volledig op je eigen Mac draait — gratis en privé. "
         "Dit model (± 1,6 GB) wordt eenmalig gedownload; daarna werkt dicteren offline.",
         "Niet nu", "Annuleren", "Downloaden…", "Download mislukt: stuk", "Opnieuw", "Klaar"},
        {"en", "Free offline dictation",
         "Without an API key, Talvo uses a language model that runs entirely on your own Mac — free and private. "
         "This model (~1.6 GB) is downloaded once; after that, dictation works offline.",
         "Not now", "Cancel", "Downloading…", "Download failed: stuk", "Retry", "Done"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.lang);
        setInterfaceLanguage(QString::fromLatin1(l.lang));
        ModelOfferWindow window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Offline model"));
        EXPECT_EQ(window.title->text(), QString::fromUtf8(l.title));
        EXPECT_EQ(window.explanation->text(), QString::fromUtf8(l.explanation));
        EXPECT_EQ(window.declineButton->text(), QString::fromUtf8(l.decline));
        EXPECT_EQ(window.downloadButton->text(), QStringLiteral("Download"));
        EXPECT_TRUE(window.status->text().isEmpty());

        window.showDownloading();
        EXPECT_EQ(window.declineButton->text(), QString::fromUtf8(l.cancel));
        EXPECT_EQ(window.status->text(), QString::fromUtf8(l.downloading));
        window.showFailed(QStringLiteral("stuk"));
        EXPECT_EQ(window.status->text(), QString::fromUtf8(l.failed));
        EXPECT_EQ(window.downloadButton->text(), QString::fromUtf8(l.retry));
        EXPECT_EQ(window.declineButton->text(), QString::fromUtf8(l.cancel));
        window.showDone();
        EXPECT_EQ(window.status->text(), QString::fromUtf8(l.done));
    }
}

TEST_F(ModelOfferTexts, TheLayoutIsMeasuredFromTheTop) {
    ModelOfferWindow window;
    EXPECT_EQ(window.size(), QSize(460, 250));
    EXPECT_EQ(window.icon->geometry(), QRect(24, 34, 56, 56));
    EXPECT_EQ(window.title->geometry(), QRect(96, 34, 340, 22));
    EXPECT_EQ(window.explanation->geometry(), QRect(96, 64, 342, 64));
    EXPECT_EQ(window.progress->geometry(), QRect(24, 148, 412, 16));
    EXPECT_EQ(window.status->geometry(), QRect(24, 172, 412, 16));
    EXPECT_EQ(window.declineButton->geometry(), QRect(202, 202, 112, 30));
    EXPECT_EQ(window.downloadButton->geometry(), QRect(322, 202, 116, 30));
    EXPECT_TRUE(window.progress->isHidden());
    EXPECT_FALSE(window.downloadButton->isHidden());
    EXPECT_TRUE(window.title->font().bold());
}

}  // namespace
