#include "imaging/vips/DecodeFailure.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString ENDS_EARLY = QStringLiteral("the file ends before the picture does");
const QString UNSUPPORTED_SAMPLES = QStringLiteral("unsupported sample format");
const QString DAMAGED = QStringLiteral("the file is damaged or incomplete");

// Words of the libraries (libpng, libjpeg, libtiff, libwebp, libheif,
// OpenJPEG, Qt) that mean the data stops before the picture is complete.
const QStringList ENDS_EARLY_WORDS = {
    "premature end", "truncated", "unexpected end", "end of file", "end of stream", "not enough data",
    "not enough image data", "short read", "read error on strip", "read error on tile", "read error at scanline",
    "out of data", "insufficient data", "too short",
};

const QStringList UNSUPPORTED_SAMPLE_WORDS = {
    "samples out of range", "unsupported sample format", "sample format", "bits per sample", "bitspersample",
};

// Valid files of kinds the libraries do not decode, told by what the
// library says of them: the format and a short word on the kind.
struct UnsupportedKind {
    QRegularExpression said;
    QString format;
    QString kind;
};

const QList<UnsupportedKind>& unsupported_kinds() {
    static const QList<UnsupportedKind> kinds = {
        // OpenJPEG, asked by libvips for the picture from the grid's origin.
        {QRegularExpression(QStringLiteral("region_[xy][01]=-?\\d+\\) is outside the image area \\([XY]Osiz=")),
         QStringLiteral("JPEG 2000"), QStringLiteral("a picture placed away from the grid origin")},
        // libvips's TIFF loader reads samples of whole bytes (and 1-bit ones).
        {QRegularExpression(QStringLiteral("samples_per_pixel not a whole number of bytes")), QStringLiteral("TIFF"),
         QStringLiteral("samples that are not whole bytes")},
    };
    return kinds;
}

// A detail that only names the library function that failed ("error
// JxlDecoderProcessInput") says nothing to the user.
bool names_only_a_function(const QString& detail) {
    static const QRegularExpression function_name(QStringLiteral("^(error\\s+)?(Jxl|opj_|heif_)\\w*$"));
    return function_name.match(detail.trimmed()).hasMatch();
}

bool mentions_any(const QString& text, const QStringList& words) {
    for (const QString& word : words) {
        if (text.contains(word, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// The first sentence of `detail`, with the file's path (and a "path: "
// prefix libtiff puts first) taken out.
QString first_sentence(QString detail, const QString& path) {
    if (!path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        // libtiff starts its messages with the path, or puts the name
        // after its own function's: "TIFFReadDirectory: x.tif: ...".
        for (const QString& named : {path, QFileInfo(path).absoluteFilePath(), name}) {
            detail.replace(named + QStringLiteral(": "), QString());
            detail.replace(named, name);
        }
    }
    detail = detail.section(QStringLiteral("; "), 0, 0).trimmed();
    static const QRegularExpression sentence_end(QStringLiteral("[.!?](\\s|$)"));
    const QRegularExpressionMatch end = sentence_end.match(detail);
    if (end.hasMatch()) detail = detail.left(end.capturedStart());
    while (detail.endsWith(QLatin1Char(':')) || detail.endsWith(QLatin1Char(','))) detail.chop(1);
    return detail.trimmed();
}

}  // namespace

QString plain_decode_failure(const QString& detail, const QString& path) {
    for (const UnsupportedKind& kind : unsupported_kinds()) {
        if (kind.said.match(detail).hasMatch()) return unsupported_kind_message(kind.format, kind.kind);
    }
    QString said = first_sentence(detail, path);
    if (names_only_a_function(said)) said.clear();
    QString cause = DAMAGED;
    if (mentions_any(detail, UNSUPPORTED_SAMPLE_WORDS)) cause = UNSUPPORTED_SAMPLES;
    else if (mentions_any(detail, ENDS_EARLY_WORDS)) cause = ENDS_EARLY;
    return said.isEmpty() ? cause : QStringLiteral("%1 (%2)").arg(cause, said);
}

QString unsupported_kind_message(const QString& format, const QString& kind) {
    return QStringLiteral("%1 files of this kind are not supported (%2)").arg(format, kind);
}

QString with_missing_detail(const QString& message, const QString& detail) {
    const QString said = detail.trimmed();
    if (said.isEmpty() || (message != DAMAGED && message != ENDS_EARLY)) return message;
    return QStringLiteral("%1 (%2)").arg(message, said);
}
