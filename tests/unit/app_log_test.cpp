#include "FakeSecretStore.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Keychain.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override { paths = test::useFreshDataFolder(); }
    Paths paths;
};

TEST_F(AppLogTest, FirstLineCreatesTheFileWithTimeStampSpaceMessageNewline) {
    appLog(QStringLiteral("opname gestart ✓"));
    appLogFlush();
    const QString text = QString::fromUtf8(readFile(paths.log));
    static const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} opname gestart ✓\\n$"));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST_F(AppLogTest, FormatterGivesLocalTime) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_hour = 9;
    local.tm_min = 3;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(kLogFormatter.string(when), "2024-05-01 09:03:07");
}

TEST_F(AppLogTest, SizeLimitKeeps512000AndDropsAnythingLarger) {
    struct Case {
        qsizetype size;
        bool dropped;
    };
    for (const Case c : {Case{512000, false}, Case{512001, true}, Case{600000, true}}) {
        SCOPED_TRACE(c.size);
        writeFile(paths.log, QByteArray(c.size, 'x'));
        appLog(QStringLiteral("volgende"));
        appLogFlush();
        const QByteArray bytes = readFile(paths.log);
        if (c.dropped) {
            EXPECT_FALSE(bytes.startsWith('x'));
            EXPECT_TRUE(bytes.endsWith(" volgende\n"));
            EXPECT_EQ(bytes.count('\n'), 1);
        } else {
            EXPECT_EQ(bytes.size(), c.size + 29);
            EXPECT_TRUE(bytes.startsWith(QByteArray(c.size, 'x')));
        }
    }
}

TEST_F(AppLogTest, LinesFromManyThreadsArriveWholeAndInCallOrder) {
    // Each call takes a global ticket just before logging, so the ticket order is the
    // order of the calls; the file must show the same order.
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::atomic<int> ticket{0};
    std::mutex order;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                std::lock_guard lock(order);
                appLog(QStringLiteral("regel %1").arg(ticket++));
            }
        });
    }
    for (auto& th : threads) th.join();
    appLogFlush();
    const QList<QByteArray> lines = readFile(paths.log).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kPerThread + 1);  // trailing empty piece
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        ASSERT_TRUE(lines[i].endsWith(" regel " + QByteArray::number(i))) << lines[i].toStdString();
        ASSERT_EQ(lines[i].size(), 19 + 7 + QByteArray::number(i).size());
    }
}

TEST_F(AppLogTest, NoFolderMeansNoLineAndNoError) {
    const QString missing = paths.dataFolder + QStringLiteral("/missing/app.log");
    openAppLog(missing);
    appLog(QStringLiteral("verloren"));
    appLogFlush();
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(TranslateTest, EnglishOnlyForExactlyEn) {
    for (const char* lang : {"nl", "de", "EN", "en ", ""}) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        EXPECT_EQ(t("Klaar", "Ready"), "Klaar") << lang;
    }
    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(t("Klaar", "Ready"), "Ready");
    setInterfaceLanguage(QStringLiteral("nl"));
}

}  // namespace

namespace {

TEST_F(AppLogTest, AKeyNeverReachesTheLogWhateverEchoesIt) {
    test::FakeSecretStore store;
    Keychain keychain(store);
    keychain.set(QStringLiteral("sk-proj-aaaabbbbccccdddd1234"), QStringLiteral("openai_api_key"));
    store.items[{Keychain::service(), QStringLiteral("groq_api_key")}] = "gsk_eeeeffffgggg5678";
    ASSERT_TRUE(keychain.get(QStringLiteral("groq_api_key")));

    appLog(QStringLiteral("OpenAI mislukt: OpenAI 401: Incorrect API key provided: sk-proj-aaaabbbbccccdddd1234."));
    appLog(QStringLiteral("Groq mislukt: {\"error\": \"gsk_eeeeffffgggg5678 gsk_eeeeffffgggg5678\"}"));
    appLog(QStringLiteral("kort: 1234"));
    appLogFlush();
    const QString text = QString::fromUtf8(readFile(paths.log));
    EXPECT_FALSE(text.contains(QStringLiteral("aaaabbbbcccc")));
    EXPECT_FALSE(text.contains(QStringLiteral("eeeeffffgggg")));
    EXPECT_TRUE(text.contains(QStringLiteral("Incorrect API key provided: sk-…1234.")));
    EXPECT_TRUE(text.contains(QStringLiteral("{\"error\": \"sk-…5678 sk-…5678\"}")));
    EXPECT_TRUE(text.contains(QStringLiteral("kort: 1234")));
}

}  // namespace
