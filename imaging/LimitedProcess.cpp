#include "imaging/LimitedProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>
#include <sys/resource.h>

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

// Runs in the child between fork and exec, so it calls nothing but
// setrlimit.
void apply_limits(const ProcessLimits& limits) {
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
}

ProcessOutcome ended(ProcessOutcome::End end, QProcess& process, QByteArray output = {}) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    ProcessOutcome outcome;
    outcome.end = end;
    outcome.output = std::move(output);
    return outcome;
}

}  // namespace

ProcessOutcome run_limited(const QString& program, const QStringList& arguments, const QByteArray& input,
                           const ProcessLimits& limits) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([limits] { apply_limits(limits); });
    const QDeadlineTimer deadline(limits.wall_milliseconds);
    process.start(program, arguments);
    if (!process.waitForStarted(int(deadline.remainingTime()))) return ended(ProcessOutcome::End::NotStarted, process);
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();

    QByteArray output;
    for (;;) {
        output += process.readAllStandardOutput();
        if (limits.max_output_bytes > 0 && output.size() > limits.max_output_bytes) {
            return ended(ProcessOutcome::End::TooMuchOutput, process);
        }
        if (process.state() == QProcess::NotRunning) break;
        if (deadline.hasExpired()) return ended(ProcessOutcome::End::OutOfTime, process, std::move(output));
        // Returns early when output arrives or the process ends; either way
        // the loop looks again.
        if (!process.waitForReadyRead(int(deadline.remainingTime()))) {
            process.waitForFinished(int(deadline.remainingTime()));
        }
    }

    ProcessOutcome outcome;
    outcome.output = std::move(output);
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.end = ProcessOutcome::End::Exited;
        outcome.exit_code = process.exitCode();
        return outcome;
    }
    // After a crash QProcess reports the signal's number as the exit code.
    // The soft processor limit's SIGXCPU ends the process (nothing handles
    // it); a SIGKILL may have come from anyone, the kernel's out-of-memory
    // killer among them, and counts as a crash.
    const bool processor_limit = limits.cpu_seconds > 0 && process.exitCode() == SIGXCPU;
    outcome.end = processor_limit ? ProcessOutcome::End::OutOfProcessorTime : ProcessOutcome::End::Crashed;
    return outcome;
}
