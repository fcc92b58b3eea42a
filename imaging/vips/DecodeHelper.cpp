/*
 * Runs decodes in a separate helper process and turns however that process ended into a
 * RasterImage or an ImagingError in plain words. decode_file_in_helper and
 * decode_jpeg2000_in_helper both go through run_helper. run_helper finds the program with
 * decode_helper_path, runs it under the given limits with run_limited, and on a clean exit reads
 * its reply with image_from_helper_reply. The first line the decoder printed on its error output
 * becomes the detail of the failure messages that have room for one.
 */
#include "imaging/vips/DecodeHelper.h"

#include "imaging/ImagingError.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/HelperReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString HELPER_NAME = QStringLiteral("quorvane-decode");

// Only a regular file the user may execute counts, so a directory of that name is passed over.
bool is_program(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The first line a decoder printed, as the detail of its failure: libjxl
// puts its source position first ("./lib/jxl/dec_ma.cc:125: JXL_FAILURE:
// ANS decode final state failed"), which is left out.
QString first_error_line(const QByteArray& errors) {
    for (const QByteArray& raw : errors.split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        // The source position is removed before the tag, since only then does a tag like
        // "JXL_FAILURE: " stand at the start of the line. A line left empty by both removals is
        // skipped, and the kept line is cut to 200 characters.
        static const QRegularExpression source_position(QStringLiteral("^\\S+\\.(cc|cpp|c|h):\\d+:\\s*"));
        static const QRegularExpression library_tag(QStringLiteral("^[A-Z][A-Z_]+:\\s*"));
        line.remove(source_position);
        line.remove(library_tag);
        if (!line.isEmpty()) return line.left(200);
    }
    return QString();
}

// Binary gigabytes with three significant digits: a 4 GiB limit of 4294967296 bytes prints as 4.
QString gigabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024 * 1024), 'g', 3);
}

RasterImage run_helper(const QStringList& arguments, const QByteArray& input, const QString& decoder,
                       const ProcessLimits& limits) {
    const QString program = decode_helper_path();
    // With no helper beside the program or in the build tree, the user is told the decoder is
    // missing and nothing is run.
    if (program.isEmpty()) {
        throw ImagingError(QStringLiteral("cannot decode %1 files: the program's decoder %2 is not installed")
                               .arg(decoder, HELPER_NAME));
    }
    const ProcessOutcome outcome = run_limited(program, arguments, input, limits);
    // The decoder's line is worked out once, before the switch, so every failing end can carry it;
    // failed_saying has it in parentheses only when the decoder printed something.
    const QString failed = QStringLiteral("the %1 decoder failed on this file").arg(decoder);
    const QString said = first_error_line(outcome.errors);
    const QString failed_saying = said.isEmpty() ? failed : QStringLiteral("%1 (%2)").arg(failed, said);
    switch (outcome.end) {
    case ProcessOutcome::End::Exited:
        if (outcome.exit_code == 0) {
            // A refusal from the helper, or a reply that cannot be read, keeps its own text;
            // with_missing_detail adds the decoder's line only when that text is a bare cause from
            // plain_decode_failure.
            try {
                return image_from_helper_reply(outcome.output, decoder);
            } catch (const ImagingError& refusal) {
                throw ImagingError(with_missing_detail(refusal.message(), said));
            }
        }
        // The out-of-memory status is reported as a memory bound only when an address-space limit
        // was set; with 0 it gets the general message.
        if (outcome.exit_code == HELPER_OUT_OF_MEMORY && limits.address_space_bytes > 0) {
            throw ImagingError(QStringLiteral("%1 (it needed more than %2 GB of memory)")
                                   .arg(failed, gigabytes(limits.address_space_bytes)));
        }
        throw ImagingError(failed_saying);
    case ProcessOutcome::End::OutOfTime:
        // Milliseconds are shown as seconds: a wall_milliseconds of 90000 reads as "90 s".
        throw ImagingError(
            QStringLiteral("%1 (it took longer than %2 s)")
                .arg(failed, QString::number(limits.wall_milliseconds / 1000.0)));
    case ProcessOutcome::End::OutOfProcessorTime:
        throw ImagingError(
            QStringLiteral("%1 (it took more than %2 s of processor time)")
                .arg(failed, QString::number(limits.cpu_seconds)));
    case ProcessOutcome::End::NotStarted:
        // Failing to start is no fault of the file, so the message names the helper's path in the
        // platform's separators.
        throw ImagingError(QStringLiteral("cannot decode %1 files: the program's decoder %2 does not start")
                               .arg(decoder, QDir::toNativeSeparators(program)));
    // A crash or too much output leaves the switch and gets the general message below; every other
    // end returns or throws inside it.
    case ProcessOutcome::End::Crashed:
    case ProcessOutcome::End::TooMuchOutput: break;
    }
    throw ImagingError(failed_saying);
}

}  // namespace

QString decode_helper_path() {
    // Looked up on the first call and kept for the life of the process. Without a QCoreApplication
    // the program's directory is unknown, so only the path fixed at build time is tried.
    static const QString found = [] {
        if (QCoreApplication::instance()) {
            const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(HELPER_NAME);
            if (is_program(beside)) return beside;
        }
        const QString built = QStringLiteral(QUORVANE_DECODE_HELPER_BUILT);
        return is_program(built) ? built : QString();
    }();
    return found;
}

RasterImage decode_file_in_helper(const QString& path, const QString& decoder, const ProcessLimits& limits) {
    // The path is one argument of the list, never read by a shell, and the
    // helper takes its arguments by position: a name starting with "-" is
    // still a name.
    return run_helper({QStringLiteral("file"), QFileInfo(path).absoluteFilePath()}, QByteArray(), decoder, limits);
}

RasterImage decode_jpeg2000_in_helper(const QByteArray& bytes, const ProcessLimits& limits) {
    // The data is handed to run_limited as the helper's input, with only the mode as an argument,
    // so no file is named.
    return run_helper({QStringLiteral("jpeg2000")}, bytes, QStringLiteral("JPEG 2000"), limits);
}
