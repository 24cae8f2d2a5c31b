#include "TestEnv.h"
#include "TextFit.h"

#include "base/Language.h"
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
         "Zonder API-sleutel gebruikt Talvo een taalmodel dat volledig op je eigen computer draait — gratis en privé. "
         "Dit model (large-v3-turbo, ± 1,6 GB) wordt eenmalig gedownload; daarna werkt dicteren offline.",
         "Niet nu", "Annuleren", "Downloaden…", "Download mislukt: stuk", "Opnieuw", "Klaar"},
        {"en", "Free offline dictation",
         "Without an API key, Talvo uses a language model that runs entirely on your own computer — free and private. "
         "This model (large-v3-turbo, ~1.6 GB) is downloaded once; after that, dictation works offline.",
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

TEST_F(ModelOfferTexts, TheLayout) {
    ModelOfferWindow window;
    EXPECT_GE(window.width(), 460);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const QRect icon = window.icon->geometry();
    EXPECT_EQ(icon.size(), QSize(56, 56));
    // The icon at the left of the title and the explanation below it.
    EXPECT_LT(icon.right(), window.title->geometry().left());
    EXPECT_EQ(window.title->geometry().top(), icon.top());
    EXPECT_EQ(window.explanation->geometry().left(), window.title->geometry().left());
    EXPECT_GE(window.explanation->geometry().top(), window.title->geometry().bottom());
    // Then the progress bar and the status line at the icon's left edge, then the buttons
    // at the right, decline first.
    const QRect progress = window.progress->geometry();
    EXPECT_GE(progress.top(), std::max(icon.bottom(), window.explanation->geometry().bottom()));
    EXPECT_EQ(progress.left(), icon.left());
    EXPECT_EQ(progress.height(), 16);
    EXPECT_GE(window.status->geometry().top(), progress.bottom());
    EXPECT_EQ(window.status->geometry().left(), icon.left());
    const QRect decline = window.declineButton->geometry();
    const QRect download = window.downloadButton->geometry();
    EXPECT_GE(decline.top(), window.status->geometry().bottom());
    EXPECT_LT(decline.right(), download.left());
    EXPECT_EQ(decline.top(), download.top());
    EXPECT_GE(decline.width(), 112);
    EXPECT_GE(download.width(), 116);
    EXPECT_TRUE(window.progress->isHidden());
    EXPECT_FALSE(window.downloadButton->isHidden());
    EXPECT_TRUE(window.title->font().bold());
    EXPECT_TRUE(window.downloadButton->isDefault());

    // Hidden controls keep their places: nothing moves between the states.
    const QSize size = window.size();
    window.showDownloading();
    window.showProgress(0.5, 812'000'000, 1'624'000'000);
    EXPECT_EQ(window.declineButton->geometry(), decline);
    EXPECT_EQ(window.progress->geometry(), progress);
    EXPECT_EQ(window.size(), size);
}

TEST_F(ModelOfferTexts, NoTextIsCutOffInAnyStateOrLanguage) {
    for (const char* lang : {"nl", "en"}) {
        SCOPED_TRACE(lang);
        setInterfaceLanguage(QString::fromLatin1(lang));
        ModelOfferWindow window;
        window.show();
        EXPECT_EQ(test::cutOffTexts(window), std::vector<std::string>{}) << "offered";
        window.showDownloading();
        window.showProgress(0.42, 682'000'000, 1'624'000'000);
        EXPECT_EQ(test::cutOffTexts(window), std::vector<std::string>{}) << "downloading";
        const int height = window.height();
        // A long description wraps, and the window grows to hold it.
        window.showFailed(
            QStringLiteral("Could not resolve host: a-model-server-whose-name-is-long.example.invalid "
                           "(the connection was refused after several attempts)"));
        EXPECT_EQ(test::cutOffTexts(window), std::vector<std::string>{}) << "failed";
        EXPECT_GT(window.height(), height);
    }
}

}  // namespace
