#include "imaging/vips/LimitedProcess.h"

#include "imaging/WorkControl.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// A file that lives in memory only, gone with its last descriptor. The
// process reads its input from one and writes its output to another: a
// pipe would hand a decoded image over 64 KB at a time, each step waiting
// for the other side to be scheduled, which on a busy machine took seconds.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("quorvane-decode", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // A name the process can be pointed at; QProcess opens it before the
    // program starts.
    QString path() const { return QStringLiteral("/proc/%1/fd/%2").arg(getpid()).arg(fd_); }

    bool write_all(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (written <= 0) return false;
            done += written;
        }
        return true;
    }

    // Everything written to it, or nothing when it holds more than `limit`
    // bytes (0: no limit).
    std::optional<QByteArray> contents(qint64 limit) const {
        struct stat info {};
        if (fstat(fd_, &info) != 0) return std::nullopt;
        if (limit > 0 && info.st_size > limit) return std::nullopt;
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(fd_, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (got <= 0) return std::nullopt;
            done += got;
        }
        return bytes;
    }

private:
    int fd_;
};

// Runs in the child between fork and exec, so it calls nothing but
// setpgid and setrlimit.
void apply_limits(const ProcessLimits& limits) {
    // A group of its own, so that ending it ends whatever it started too:
    // a decoder's worker processes, a shell's commands.
    setpgid(0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (limits.address_space_bytes > 0 && !ADDRESS_SANITIZER) {
        const rlimit space{rlim_t(limits.address_space_bytes), rlim_t(limits.address_space_bytes)};
        setrlimit(RLIMIT_AS, &space);
    }
    if (limits.cpu_seconds > 0) {
        // SIGXCPU at the soft limit; the hard one, a second later, is SIGKILL.
        const rlimit cpu{rlim_t(limits.cpu_seconds), rlim_t(limits.cpu_seconds) + 1};
        setrlimit(RLIMIT_CPU, &cpu);
    }
    if (limits.max_output_bytes > 0) {
        // Writing past it raises SIGXFSZ, which ends the process.
        const rlimit output{rlim_t(limits.max_output_bytes), rlim_t(limits.max_output_bytes)};
        setrlimit(RLIMIT_FSIZE, &output);
    }
}

// How often a waiting run looks whether its work was cancelled.
constexpr qint64 CANCEL_CHECK_MS = 50;

ProcessOutcome ended(ProcessOutcome::End end, const QByteArray& errors = QByteArray()) {
    ProcessOutcome outcome;
    outcome.end = end;
    outcome.errors = errors;
    return outcome;
}

// Ends the process and its group before it is reaped: while the process
// is not waited for, its number is still its group's and no one else's.
void end_group(QProcess& process) {
    const qint64 leader = process.processId();
    if (leader > 0) ::kill(pid_t(-leader), SIGKILL);
    process.kill();
    process.waitForFinished(-1);
}

}  // namespace

ProcessOutcome run_limited(const QString& program, const QStringList& arguments, const QByteArray& input,
                           const ProcessLimits& limits) {
    MemoryFile in;
    MemoryFile out;
    if (!in.is_open() || !out.is_open() || !in.write_all(input)) return ended(ProcessOutcome::End::NotStarted);

    QProcess process;
    process.setStandardInputFile(in.path());
    process.setStandardOutputFile(out.path());
    // Its standard error comes back through a pipe, read as it arrives so
    // that the pipe never fills; only the start of it is kept.
    QByteArray errors;
    const auto keep_errors = [&process, &errors] {
        const QByteArray chunk = process.readAllStandardError();
        errors.append(chunk.left(std::max<qsizetype>(0, MAX_KEPT_ERROR_BYTES - errors.size())));
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, keep_errors);
    process.setChildProcessModifier([limits] { apply_limits(limits); });
    const QDeadlineTimer deadline(limits.wall_milliseconds);
    process.start(program, arguments);
    // Whether the program started is known as soon as exec has run or
    // failed; waiting for that under the decode's deadline would call a
    // slow start on a busy machine "does not start".
    if (!process.waitForStarted(-1)) return ended(ProcessOutcome::End::NotStarted);
    // The helper says nothing of how far it has come; a cancel of the work
    // this runs for ends its group within a step.
    report_progress(-1);
    const auto next_wait = [&deadline] {
        return int(deadline.isForever() ? CANCEL_CHECK_MS : std::min(CANCEL_CHECK_MS, deadline.remainingTime()));
    };
    while (!process.waitForFinished(next_wait())) {
        if (current_work() && current_work()->cancelled()) {
            end_group(process);
            throw WorkCancelled();
        }
        if (deadline.hasExpired()) {
            end_group(process);
            return ended(ProcessOutcome::End::OutOfTime, errors);
        }
    }
    keep_errors();

    if (process.exitStatus() == QProcess::CrashExit) {
        // After a crash QProcess reports the signal's number as the exit
        // code. The soft processor limit's SIGXCPU ends the process (nothing
        // handles it), as the output limit's SIGXFSZ does; a SIGKILL may
        // have come from anyone, the kernel's out-of-memory killer among
        // them, and counts as a crash.
        const int signal = process.exitCode();
        if (limits.cpu_seconds > 0 && signal == SIGXCPU) {
            return ended(ProcessOutcome::End::OutOfProcessorTime, errors);
        }
        if (limits.max_output_bytes > 0 && signal == SIGXFSZ) return ended(ProcessOutcome::End::TooMuchOutput, errors);
        return ended(ProcessOutcome::End::Crashed, errors);
    }
    std::optional<QByteArray> output = out.contents(limits.max_output_bytes);
    if (!output) return ended(ProcessOutcome::End::TooMuchOutput, errors);
    ProcessOutcome outcome = ended(ProcessOutcome::End::Exited, errors);
    outcome.exit_code = process.exitCode();
    outcome.output = std::move(*output);
    return outcome;
}
