// The keychain's answers on the main queue, for a store that takes as long as the test
// says: each look-up is answered once, by the store or by the deadline on the test's clock,
// whichever comes first; a store is never dropped and its late result still arrives.
#include "ManualMainQueue.h"

#include "config/Keychain.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

using namespace talvo;
using talvo::test::ManualMainQueue;

namespace {

// A store in memory whose calls wait until the test lets them through, like a keyring
// that stopped answering.
class HeldStore final : public SecretStore {
public:
    SecretLookup find(const QString&, const QString& account) override {
        hold(QStringLiteral("find ") + account);
        std::lock_guard lock(mutex_);
        const auto it = items_.find(account);
        if (it == items_.end()) return {SecretLookup::Status::Missing, {}};
        return {SecretLookup::Status::Found, it->second};
    }
    void clear(const QString&, const QString& account) override {
        hold(QStringLiteral("clear ") + account);
        std::lock_guard lock(mutex_);
        items_.erase(account);
    }
    void store(const QString&, const QString& account, const QByteArray& secret) override {
        hold(QStringLiteral("store ") + account);
        std::lock_guard lock(mutex_);
        items_[account] = secret;
    }

    void put(const QString& account, const QByteArray& secret) {
        std::lock_guard lock(mutex_);
        items_[account] = secret;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }
    std::vector<QString> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Until the keychain is gone: it must not wait for a call that never returns.
    void setCancelled(bool cancelled) override {
        if (cancelled) release();
    }

private:
    void hold(const QString& call) {
        std::unique_lock lock(mutex_);
        calls_.push_back(call);
        wake_.wait(lock, [this] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool held_ = true;
    std::map<QString, QByteArray> items_;
    std::vector<QString> calls_;
};

const QString kAccount = QStringLiteral("openai_api_key");

TEST(KeychainDeadlineTest, ALookUpIsAnsweredOnceByTheStoreOrByTheDeadline) {
    HeldStore store;
    store.put(kAccount, "sk-held");
    ManualMainQueue queue;
    Keychain keychain(store, &queue, 3.0);

    std::vector<KeyLookup> first, second;
    keychain.find(kAccount, [&](KeyLookup found) { first.push_back(std::move(found)); });
    keychain.find(kAccount, [&](KeyLookup found) { second.push_back(std::move(found)); });
    ASSERT_TRUE(queue.runUntil([&] { return !store.calls().empty(); }, 10));

    queue.advance(2.9);
    EXPECT_TRUE(first.empty());
    queue.advance(0.1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].state, KeyringState::NotAnswering);
    EXPECT_EQ(first[0].key, std::nullopt);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].state, KeyringState::NotAnswering);

    // The store's late answer changes nothing, and the look-up given up before it began
    // is not made at all.
    store.release();
    bool afterwards = false;
    keychain.find(kAccount, [&](const KeyLookup& found) {
        afterwards = true;
        EXPECT_EQ(found.key, QStringLiteral("sk-held"));
    });
    ASSERT_TRUE(queue.runUntil([&] { return afterwards; }, 10));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(store.calls(), (std::vector<QString>{"find openai_api_key", "find openai_api_key"}));
}

TEST(KeychainDeadlineTest, AnAnsweredLookUpLetsGoOfItsCallbackBeforeTheDeadline) {
    HeldStore store;
    store.put(kAccount, "sk-held");
    store.release();
    ManualMainQueue queue;
    Keychain keychain(store, &queue, 3.0);

    // What a dictation's callback holds: its recording.
    auto recording = std::make_shared<QByteArray>(64 * 1024, 'r');
    const std::weak_ptr<QByteArray> held = recording;
    bool answered = false;
    keychain.find(kAccount, [&answered, recording = std::move(recording)](const KeyLookup&) { answered = true; });
    ASSERT_TRUE(queue.runUntil([&] { return answered; }, 10));
    queue.advance(0.0);  // the clock stays short of the deadline
    EXPECT_TRUE(held.expired()) << "the recording stays until the deadline";
    EXPECT_EQ(queue.activeTimers(), 0u);
}

TEST(KeychainDeadlineTest, AStoreSaysItIsStillWaitingAndThenHowItEnded) {
    HeldStore store;
    ManualMainQueue queue;
    Keychain keychain(store, &queue, 3.0);

    std::vector<KeyStoreResult> results;
    keychain.store(QStringLiteral("sk-new"), kAccount, [&](KeyStoreResult result) { results.push_back(result); });
    queue.advance(3.0);
    EXPECT_EQ(results, std::vector<KeyStoreResult>{KeyStoreResult::StillWaiting});

    store.release();
    ASSERT_TRUE(queue.runUntil([&] { return results.size() == 2; }, 10));
    EXPECT_EQ(results.back(), KeyStoreResult::Stored);
    EXPECT_EQ(keychain.get(kAccount), QStringLiteral("sk-new"));
}

TEST(KeychainDeadlineTest, AKeychainGoneWithACallUnderWayAnswersNothing) {
    HeldStore store;
    ManualMainQueue queue;
    int answers = 0;
    {
        Keychain keychain(store, &queue, 3.0);
        keychain.find(kAccount, [&](const KeyLookup&) { ++answers; });
        ASSERT_TRUE(queue.runUntil([&] { return !store.calls().empty(); }, 10));
    }
    queue.advance(10.0);
    EXPECT_EQ(answers, 0);
}

}  // namespace
