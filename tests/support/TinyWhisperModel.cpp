#include "TinyWhisperModel.h"

#include <QFile>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace talvo::test {

namespace {

constexpr std::int32_t kEndOfText = 50257;
constexpr std::int32_t kTextToken = 100;  // an ordinary text token

// ggml's tensor types as the file names them.
constexpr std::int32_t kF32 = 0;
constexpr std::int32_t kF16 = 1;

// A value at an element of a tensor that is otherwise zero.
using Values = std::vector<std::pair<std::size_t, float>>;

// IEEE half precision of the small integral values the model uses (exact in F16).
std::uint16_t half(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
    const auto exponent = static_cast<std::int32_t>((bits >> 23) & 0xffU) - 127 + 15;
    const auto mantissa = static_cast<std::uint16_t>((bits >> 13) & 0x3ffU);
    if (value == 0.0f) return sign;
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | mantissa);
}

class Writer {
public:
    explicit Writer(QFile& file) : file_(file) {}
    void i32(std::int32_t v) { raw(&v, sizeof v); }
    void raw(const void* data, std::size_t size) {
        ok_ =
            ok_ && file_.write(static_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
    }
    // One tensor: its dimensions (innermost first), name, type and the values that are not
    // zero. The zeros are skipped over, which leaves a hole the loader reads as zeros.
    void tensor(const std::string& name, std::vector<std::int32_t> ne, std::int32_t type, const Values& values = {}) {
        std::size_t count = 1;
        for (const std::int32_t n : ne) count *= static_cast<std::size_t>(n);
        i32(static_cast<std::int32_t>(ne.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(type);
        for (const std::int32_t n : ne) i32(n);
        raw(name.data(), name.size());
        const std::size_t elementSize = type == kF16 ? sizeof(std::uint16_t) : sizeof(float);
        const qint64 start = file_.pos();
        for (const auto& [index, value] : values) {
            ok_ = ok_ && file_.seek(start + static_cast<qint64>(index * elementSize));
            if (type == kF16) {
                const std::uint16_t h = half(value);
                raw(&h, sizeof h);
            } else {
                raw(&value, sizeof value);
            }
        }
        ok_ = ok_ && file_.seek(start + static_cast<qint64>(count * elementSize));
    }
    // Extends the file over a hole the last tensor may end in.
    bool finish() {
        const qint64 end = file_.pos();
        return ok_ && file_.flush() && (file_.size() >= end || file_.resize(end));
    }

private:
    QFile& file_;
    bool ok_ = true;
};

class ModelWriter {
public:
    ModelWriter(Writer& w, const WhisperModelShape& shape) : w_(w), matrix_(shape.f16 ? kF16 : kF32) {}

    // A matrix (the type the model's ftype gives) or a vector, bias or norm (always F32).
    void matrix(const std::string& name, std::vector<std::int32_t> ne, const Values& values = {}) {
        w_.tensor(name, std::move(ne), matrix_, values);
    }
    void vector(const std::string& name, std::vector<std::int32_t> ne, const Values& values = {}) {
        w_.tensor(name, std::move(ne), kF32, values);
    }

    void attention(const std::string& prefix, std::int32_t d) {
        vector(prefix + "_ln.weight", {d});
        vector(prefix + "_ln.bias", {d});
        matrix(prefix + ".query.weight", {d, d});
        vector(prefix + ".query.bias", {d});
        matrix(prefix + ".key.weight", {d, d});
        matrix(prefix + ".value.weight", {d, d});
        vector(prefix + ".value.bias", {d});
        matrix(prefix + ".out.weight", {d, d});
        vector(prefix + ".out.bias", {d});
    }

    void mlp(const std::string& prefix, std::int32_t d) {
        vector(prefix + ".mlp_ln.weight", {d});
        vector(prefix + ".mlp_ln.bias", {d});
        matrix(prefix + ".mlp.0.weight", {d, 4 * d});
        vector(prefix + ".mlp.0.bias", {4 * d});
        matrix(prefix + ".mlp.2.weight", {4 * d, d});
        vector(prefix + ".mlp.2.bias", {d});
    }

private:
    Writer& w_;
    std::int32_t matrix_;
};

}  // namespace

WhisperModelShape tinyWhisperShape() { return {}; }

WhisperModelShape largeV3TurboShape() {
    WhisperModelShape shape;
    shape.vocab = 51866;
    shape.audioState = 1280;
    shape.audioHead = 20;
    shape.audioLayers = 32;
    shape.textState = 1280;
    shape.textHead = 20;
    shape.textLayers = 4;
    shape.mels = 128;
    shape.f16 = true;
    return shape;
}

std::int64_t writeWhisperModel(const QString& path, const WhisperModelShape& shape, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    Writer w(file);
    ModelWriter m(w, shape);
    const std::int32_t da = shape.audioState;
    const std::int32_t dt = shape.textState;

    w.i32(0x67676d6c);  // "ggml"
    for (const std::int32_t v : {shape.vocab, shape.audioCtx, da, shape.audioHead, shape.audioLayers, shape.textCtx, dt,
                                 shape.textHead, shape.textLayers, shape.mels, shape.f16 ? kF16 : kF32}) {
        w.i32(v);
    }
    // The mel filter bank: all zero, so every recording is the same silence to the model.
    w.i32(shape.mels);
    w.i32(201);
    const std::vector<float> filters(static_cast<std::size_t>(shape.mels) * 201, 0.0f);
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

    m.vector("encoder.positional_embedding", {da, shape.audioCtx});
    // The convolutions are F16 in any model that is not all F32.
    m.matrix("encoder.conv1.weight", {3, shape.mels, da});
    m.vector("encoder.conv1.bias", {1, da});
    m.matrix("encoder.conv2.weight", {3, da, da});
    m.vector("encoder.conv2.bias", {1, da});
    m.vector("encoder.ln_post.weight", {da});
    m.vector("encoder.ln_post.bias", {da});
    for (std::int32_t i = 0; i < shape.audioLayers; ++i) {
        const std::string layer = "encoder.blocks." + std::to_string(i);
        m.attention(layer + ".attn", da);
        m.mlp(layer, da);
    }

    // Logits are the final hidden state times each token's embedding. The decoder's last
    // norm has zero weight and a bias along the first axis, so that state is the same at
    // every step; end-of-text's embedding lies further along that axis than the text
    // token's, all others are zero.
    const auto row = [dt](std::int32_t token) {
        return static_cast<std::size_t>(token) * static_cast<std::size_t>(dt);
    };
    m.vector("decoder.positional_embedding", {dt, shape.textCtx});
    m.matrix("decoder.token_embedding.weight", {dt, shape.vocab}, {{row(kTextToken), 1.0f}, {row(kEndOfText), 2.0f}});
    m.vector("decoder.ln.weight", {dt});
    m.vector("decoder.ln.bias", {dt}, {{0, 20.0f}});
    for (std::int32_t i = 0; i < shape.textLayers; ++i) {
        const std::string layer = "decoder.blocks." + std::to_string(i);
        m.attention(layer + ".attn", dt);
        m.attention(layer + ".cross_attn", dt);
        m.mlp(layer, dt);
    }

    if (!w.finish()) return 0;
    return file.size();
}

std::int64_t writeTinyWhisperModel(const QString& path, const QByteArray& text) {
    return writeWhisperModel(path, tinyWhisperShape(), text);
}

}  // namespace talvo::test
