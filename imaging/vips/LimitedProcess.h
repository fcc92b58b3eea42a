#pragma once

// Private to imaging/: running a program under limits and collecting what it
// writes, for the decode helper.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

struct ProcessLimits {
    // Address space the process may map, in bytes; 0 for no limit. Not
    // applied in builds under AddressSanitizer, which reserves terabytes of
    // address space for itself before main().
    qint64 address_space_bytes = 0;
    // Processor time, all threads together; the kernel ends the process
    // with SIGXCPU after it. 0 for no limit.
    int cpu_seconds = 0;
    // Wall-clock time from the start; the caller kills the process after it.
    int wall_milliseconds = 30'000;
    // Standard output beyond this many bytes ends the process too (SIGXFSZ).
    // 0 for no limit.
    qint64 max_output_bytes = 0;
};

struct ProcessOutcome {
    enum class End {
        Exited,            // on its own, with `exit_code`
        Crashed,           // by a signal the limits do not explain
        OutOfTime,         // killed after the wall-clock bound
        OutOfProcessorTime,
        TooMuchOutput,
        NotStarted,        // the program is missing or cannot be run
    };
    End end = End::NotStarted;
    int exit_code = 0;
    QByteArray output;
    // The start of what it wrote to its standard error, however it ended.
    QByteArray errors;
};

// How much of a process's standard error is kept: a damaged file can make
// a decoder print a line for every block it gives up on.
inline constexpr qsizetype MAX_KEPT_ERROR_BYTES = 64 * 1024;

// Runs `program` with `arguments` (an argument list handed to the program
// as it is: no shell reads it), with `input` as its standard input, and
// collects its standard output until it ends or a limit ends it. Its
// standard error is collected too, never passed on to ours. It runs in a
// process group of its own, which is ended with it when the wall-clock
// bound runs out. It dumps no core file.
ProcessOutcome run_limited(const QString& program, const QStringList& arguments, const QByteArray& input,
                           const ProcessLimits& limits);
