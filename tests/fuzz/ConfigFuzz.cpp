// config.json is the user's own file, edited by hand: load() and update() must survive any
// bytes in it, and update() must keep what it does not change.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "base/ProcessValues.h"
#include "config/Config.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using json = nlohmann::json;
using talvo::Config;

const char* const kKeys[] = {"engine",         "openai_model",   "language",           "vocabulary",
                             "app_language",   "provider",       "groq_model",         "hotkey",
                             "custom_keycode", "custom_label",   "custom_is_modifier", "duck_enabled",
                             "duck_volume",    "openai_api_key", "openai_base_url",    "model_url"};

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeAll(const QString& path, const std::string& bytes) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// What the file says before the update, as update() is meant to read it.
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
    static QTemporaryDir dir;
    static const bool ready = [] {
        FUZZ_CHECK(dir.isValid());
        talvo::kAppSupportDir = dir.path();
        talvo::kConfigURL = dir.filePath(QStringLiteral("config.json"));
        talvo::kLogURL = dir.filePath(QStringLiteral("app.log"));
        return true;
    }();
    (void)ready;

    talvo::fuzz::FuzzInput in(data, size);
    const std::uint8_t selector = in.byte();
    const QString key = (selector & 0x80) != 0 ? QString::fromUtf8(in.shortString(16))
                                               : QString::fromLatin1(kKeys[selector % std::size(kKeys)]);
    const Config::Value value = valueFrom(in, in.byte());
    const std::string file = in.rest();

    const QString corrupt = talvo::kConfigURL + QStringLiteral(".corrupt");
    QFile::remove(corrupt);
    writeAll(talvo::kConfigURL, file);

    const Config loaded = Config::load(Config::KeyLookup::WithoutKey);
    FUZZ_CHECK(loaded.apiKey.isEmpty());
    (void)loaded.cloudModel();
    (void)loaded.providerName();

    Config::update(key, value);

    const auto before = parsedObject(file);
    const auto after = parsedObject(readAll(talvo::kConfigURL).toStdString());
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
        // An unreadable file is kept beside the new one, which holds only this member.
        FUZZ_CHECK(readAll(corrupt).toStdString() == file);
        FUZZ_CHECK(after->size() == 1);
    }
    return 0;
}
