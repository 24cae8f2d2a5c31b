#include "TinyWhisperModel.h"

#include <QFile>

#include <cstring>
#include <string>
#include <vector>

namespace talvo::test {

namespace {

constexpr std::int32_t kState = 64;
constexpr std::int32_t kAudioCtx = 1500;  // 30 s of audio, the window whisper.cpp always encodes
constexpr std::int32_t kTextCtx = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kVocab = 51865;  // multilingual, so -l nl and auto are accepted
constexpr std::int32_t kEndOfText = 50257;
constexpr std::int32_t kTextToken = 100;  // an ordinary text token

class Writer {
public:
    explicit Writer(QFile& file) : file_(file) {}
    void i32(std::int32_t v) { raw(&v, sizeof v); }
    void raw(const void* data, std::size_t size) {
        ok_ =
            ok_ && file_.write(static_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
    }
    // One F32 tensor: its dimensions (innermost first), name and values (zero unless given).
    void tensor(const std::string& name, std::vector<std::int32_t> ne, const std::vector<float>& values = {}) {
        std::size_t count = 1;
        for (const std::int32_t n : ne) count *= static_cast<std::size_t>(n);
        i32(static_cast<std::int32_t>(ne.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(0);  // GGML_TYPE_F32
        for (const std::int32_t n : ne) i32(n);
        raw(name.data(), name.size());
        if (!values.empty()) {
            raw(values.data(), values.size() * sizeof(float));
            return;
        }
        const std::vector<float> zeros(count, 0.0f);
        raw(zeros.data(), zeros.size() * sizeof(float));
    }
    bool ok() const { return ok_; }

private:
    QFile& file_;
    bool ok_ = true;
};

void block(Writer& w, const std::string& prefix, bool keyHasBias = false) {
    const std::int32_t d = kState;
    w.tensor(prefix + "_ln.weight", {d});
    w.tensor(prefix + "_ln.bias", {d});
    w.tensor(prefix + ".query.weight", {d, d});
    w.tensor(prefix + ".query.bias", {d});
    w.tensor(prefix + ".key.weight", {d, d});
    if (keyHasBias) w.tensor(prefix + ".key.bias", {d});
    w.tensor(prefix + ".value.weight", {d, d});
    w.tensor(prefix + ".value.bias", {d});
    w.tensor(prefix + ".out.weight", {d, d});
    w.tensor(prefix + ".out.bias", {d});
}

void mlp(Writer& w, const std::string& prefix) {
    const std::int32_t d = kState;
    w.tensor(prefix + ".mlp_ln.weight", {d});
    w.tensor(prefix + ".mlp_ln.bias", {d});
    w.tensor(prefix + ".mlp.0.weight", {d, 4 * d});
    w.tensor(prefix + ".mlp.0.bias", {4 * d});
    w.tensor(prefix + ".mlp.2.weight", {4 * d, d});
    w.tensor(prefix + ".mlp.2.bias", {d});
}

}  // namespace

std::int64_t writeTinyWhisperModel(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    Writer w(file);
    const std::int32_t d = kState;

    w.i32(0x67676d6c);  // "ggml"
    for (const std::int32_t v : {kVocab, kAudioCtx, d, 1, 1, kTextCtx, d, 1, 1, kMels, 0}) w.i32(v);
    // The mel filter bank: all zero, so every recording is the same silence to the model.
    w.i32(kMels);
    w.i32(201);
    const std::vector<float> filters(static_cast<std::size_t>(kMels) * 201, 0.0f);
    w.raw(filters.data(), filters.size() * sizeof(float));
    // The first tokens by name, among them the ones the decoder looks up to suppress;
    // whisper.cpp names the rest itself.
    const QByteArray named[] = {"x", " ", " -", " '"};
    w.i32(kTextToken + 1);
    for (std::int32_t i = 0; i <= kTextToken; ++i) {
        const QByteArray word = i == kTextToken ? text : i < 4 ? named[i] : QByteArray("x") + QByteArray::number(i);
        w.i32(static_cast<std::int32_t>(word.size()));
        w.raw(word.constData(), static_cast<std::size_t>(word.size()));
    }

    w.tensor("encoder.positional_embedding", {d, kAudioCtx});
    w.tensor("encoder.conv1.weight", {3, kMels, d});
    w.tensor("encoder.conv1.bias", {1, d});
    w.tensor("encoder.conv2.weight", {3, d, d});
    w.tensor("encoder.conv2.bias", {1, d});
    w.tensor("encoder.ln_post.weight", {d});
    w.tensor("encoder.ln_post.bias", {d});
    block(w, "encoder.blocks.0.attn");
    mlp(w, "encoder.blocks.0");

    // Logits are the final hidden state times each token's embedding. The decoder's last
    // norm has zero weight and a bias along the first axis, so that state is the same at
    // every step; end-of-text's embedding lies further along that axis than the text
    // token's, all others are zero.
    std::vector<float> embedding(static_cast<std::size_t>(d) * kVocab, 0.0f);
    embedding[static_cast<std::size_t>(kEndOfText) * d] = 2.0f;
    embedding[static_cast<std::size_t>(kTextToken) * d] = 1.0f;
    std::vector<float> finalBias(static_cast<std::size_t>(d), 0.0f);
    finalBias[0] = 20.0f;
    w.tensor("decoder.positional_embedding", {d, kTextCtx});
    w.tensor("decoder.token_embedding.weight", {d, kVocab}, embedding);
    w.tensor("decoder.ln.weight", {d});
    w.tensor("decoder.ln.bias", {d}, finalBias);
    block(w, "decoder.blocks.0.attn");
    block(w, "decoder.blocks.0.cross_attn");
    mlp(w, "decoder.blocks.0");

    if (!w.ok() || !file.flush()) return 0;
    return file.size();
}

}  // namespace talvo::test
