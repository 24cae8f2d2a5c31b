// config.json is the user's own file, edited by hand: reading it must survive any bytes in
// it, and an update must keep what it does not change.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "config/Config.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using json = nlohmann::json;
using talvo::Config;

const char* const kKeys[] = {
    "engine",      "openai_model",   "language",        "vocabulary",   "app_language",       "provider",
    "groq_model",  "hotkey",         "custom_keycode",  "custom_label", "custom_is_modifier", "duck_enabled",
    "duck_volume", "openai_api_key", "openai_base_url", "model_url",    "local_model"};

// What the file says before the update, read independently of the code under test.
std::optional<json> parsedObject(const std::string& bytes) {
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

// Compared as text: a number JSON cannot hold (1e999 reads as infinity, a NaN value) is
// written as null, and that is what reading the file back gives too.
bool sameValue(const json& a, const json& b) { return a.dump() == b.dump(); }

Config::Value valueFrom(talvo::fuzz::FuzzInput& in, std::uint8_t kind) {
    switch (kind % 4) {
        case 0: return QString::fromUtf8(in.shortString(64));
        case 1: return in.int64();
        case 2: return (in.byte() & 1) != 0;
        default: {
            const std::int64_t bits = in.int64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
    }
}

json expectedJson(const Config::Value& value) {
    if (const auto* s = std::get_if<QString>(&value)) return s->toStdString();
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    return std::get<double>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talvo::fuzz::FuzzInput in(data, size);
    const std::uint8_t selector = in.byte();
    const QString key = (selector & 0x80) != 0 ? QString::fromUtf8(in.shortString(16))
                                               : QString::fromLatin1(kKeys[selector % std::size(kKeys)]);
    const Config::Value value = valueFrom(in, in.byte());
    const std::string file = in.rest();
    const QByteArray bytes(file.data(), static_cast<qsizetype>(file.size()));

    const Config loaded = Config::fromBytes(bytes);
    FUZZ_CHECK(loaded.apiKey.isEmpty());
    (void)loaded.cloudModel();
    (void)loaded.providerName();
    (void)Config::fileApiKey(Config::parseObject(bytes).value_or(json::object()));

    // The update as the settings do it: the file's object, or a new one when it holds none.
    json updated = Config::parseObject(bytes).value_or(json::object());
    Config::applyMembers(updated, {{key, value}});
    const QByteArray text = Config::fileText(updated);
    FUZZ_CHECK(text.endsWith('\n'));

    const auto before = parsedObject(file);
    const auto after = parsedObject(text.toStdString());
    FUZZ_CHECK(after.has_value());
    const std::string k = key.toStdString();
    FUZZ_CHECK(after->contains(k));
    const json expected = expectedJson(value);
    FUZZ_CHECK(sameValue((*after)[k], expected));
    if (before) {
        // Every member it did not set is still there, unchanged.
        for (const auto& [name, old] : before->items()) {
            if (name == k) continue;
            FUZZ_CHECK(after->contains(name));
            FUZZ_CHECK(sameValue(old, (*after)[name]));
        }
        FUZZ_CHECK(after->size() == before->size() + (before->contains(k) ? 0 : 1));
    } else {
        // An unreadable file gives a new one that holds only this member.
        FUZZ_CHECK(after->size() == 1);
    }
    // What the settings take as in force after writing is what the file says.
    FUZZ_CHECK(Config::fromBytes(text) == Config::fromObject(*after));
    return 0;
}
