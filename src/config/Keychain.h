#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class MainQueue;
class SecretStore;
class SerialQueue;

// How the secret store answered a request.
enum class KeyringState {
    Answered,      // it answered (with or without a key)
    Locked,        // the key is there but its keyring is locked
    NotAnswering,  // no answer within the deadline
    Unavailable,   // there is no store to ask, or it failed
};

struct KeyLookup {
    std::optional<QString> key;  // only when Answered
    KeyringState state = KeyringState::Answered;
};

enum class KeyStoreResult {
    Stored,
    Refused,       // the store did not take it (or the key read back differs)
    Locked,        // its keyring is locked
    StillWaiting,  // no answer yet at the deadline; the final result follows
};

// The API keys, one item per account ("openai_api_key", "groq_api_key"), under the
// application's service name, in the store handed in (the desktop's Secret Service in the
// program, a fake in tests).
//
// With a main queue and a store that may block, find() and store() run the store's calls
// on a worker thread and answer on the main queue: a look-up within the deadline (as
// NotAnswering when the store is slower), so nothing on the main thread ever waits for
// the store. Otherwise they answer before they return.
class Keychain {
public:
    static constexpr double kDeadlineSeconds = 3.0;

    explicit Keychain(SecretStore& store, MainQueue* mainQueue = nullptr, double deadlineSeconds = kDeadlineSeconds);
    // Ends the store call under way and drops the ones not started; answers nothing more.
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    static QString service();

    // The stored key (none when missing, unreadable, not valid UTF-8 or empty), answered
    // once on the main thread.
    void find(const QString& account, std::function<void(KeyLookup)> done);
    // Replaces every item of the account with the value (an empty value leaves none) and
    // reads it back. done runs on the main thread with the result; when the store has not
    // answered by the deadline, first with StillWaiting and again once it has.
    void store(const QString& value, const QString& account, std::function<void(KeyStoreResult)> done);

    // The same, on the calling thread, waiting for the store as long as it takes.
    KeyLookup findNow(const QString& account) const;
    std::optional<QString> get(const QString& account) const { return findNow(account).key; }
    KeyStoreResult storeNow(const QString& value, const QString& account);
    void set(const QString& value, const QString& account) { storeNow(value, account); }

private:
    bool onWorker() const { return worker_ != nullptr; }

    SecretStore& store_;
    MainQueue* mainQueue_;
    double deadlineSeconds_;
    std::unique_ptr<SerialQueue> worker_;
    // Answers posted by the worker check it, so none reaches a destroyed keychain.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace talvo
