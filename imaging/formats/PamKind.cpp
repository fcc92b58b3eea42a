#include "imaging/formats/PamKind.h"

#include "imaging/formats/FileBytes.h"

#include <QByteArrayList>
#include <QMap>
#include <algorithm>

namespace {

// A header is a few short lines; one this long is no PAM header.
constexpr qint64 MAX_HEADER = 4096;
constexpr int MAX_MAXVAL = 65535;

struct PamHeader {
    int width = 0, height = 0, depth = 0, maxval = 0;
    QByteArray tuple_type;
};

// The header's fields, up to its "ENDHDR" line; nothing when a line is
// not one of the format's or a number is not a positive whole number.
std::optional<PamHeader> parse(const QByteArray& text) {
    PamHeader header;
    const QByteArrayList lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line == "ENDHDR") return header;
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
        if (key == "TUPLTYPE") {
            header.tuple_type += (header.tuple_type.isEmpty() ? "" : " ") + value;
            continue;
        }
        bool number = false;
        const int n = value.toInt(&number);
        if (!number || n <= 0) return std::nullopt;
        if (key == "WIDTH") header.width = n;
        else if (key == "HEIGHT") header.height = n;
        else if (key == "DEPTH") header.depth = n;
        else if (key == "MAXVAL") header.maxval = n;
        else return std::nullopt;
    }
    return std::nullopt;
}

QString samples_in_words(const PamHeader& header) {
    static const QMap<QByteArray, QString> kinds = {
        {"BLACKANDWHITE", QStringLiteral("black and white")},
        {"GRAYSCALE", QStringLiteral("grey")},
        {"RGB", QStringLiteral("colour")},
        {"BLACKANDWHITE_ALPHA", QStringLiteral("black and white with alpha")},
        {"GRAYSCALE_ALPHA", QStringLiteral("grey with alpha")},
        {"RGB_ALPHA", QStringLiteral("colour with alpha")},
    };
    const auto kind = kinds.constFind(header.tuple_type);
    if (kind != kinds.constEnd()) return *kind;
    return header.depth == 1 ? QStringLiteral("1 sample a pixel") : QStringLiteral("%1 samples a pixel").arg(header.depth);
}

}  // namespace

std::optional<QString> pam_kind(QIODevice& file) {
    const std::optional<QByteArray> magic = read_exactly(file, 0, 3);
    if (!magic || *magic != "P7\n") return std::nullopt;
    const std::optional<QByteArray> text = read_exactly(file, 0, std::min(file.size(), MAX_HEADER));
    if (!text) return std::nullopt;
    const std::optional<PamHeader> header = parse(*text);
    if (!header || !header->width || !header->height || !header->depth || !header->maxval ||
        header->maxval > MAX_MAXVAL) {
        return std::nullopt;
    }
    // Samples of one bit (black and white) need no word on their size.
    if (header->maxval == 1) return samples_in_words(*header);
    return QStringLiteral("%1-bit %2").arg(header->maxval > 255 ? 16 : 8).arg(samples_in_words(*header));
}
