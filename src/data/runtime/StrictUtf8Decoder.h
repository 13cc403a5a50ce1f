#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace halvo {

// UTF-8 decoding that refuses malformed input, across chunks: a character
// split between two chunks decodes, and a body that ends inside a character
// counts as malformed.
class StrictUtf8Decoder : private QStringDecoder {
public:
    StrictUtf8Decoder() : QStringDecoder(QStringDecoder::Utf8) {}

    // Decodes the next chunk; false once anything malformed was seen.
    bool decode(QByteArrayView chunk, QString &out)
    {
        out = QStringDecoder::decode(chunk);
        return !hasError();
    }
    // True when the input so far ended on a character boundary and had no error.
    bool finish() const { return !hasError() && state.remainingChars == 0; }

    // The whole body at once.
    static std::optional<QString> decodeAll(QByteArrayView bytes)
    {
        StrictUtf8Decoder decoder;
        QString text;
        if (!decoder.decode(bytes, text) || !decoder.finish())
            return std::nullopt;
        return text;
    }
};

} // namespace halvo
