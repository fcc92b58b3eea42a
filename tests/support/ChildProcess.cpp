/*
 * Forks, lets the child run the work (as nobody when asked), and has it write its text into a
 * pipe. The parent reads that pipe to the end before reaping the child.
 */
#include "support/ChildProcess.h"

#include <QByteArray>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_process {

QString run_as(bool as_nobody, const std::function<QString()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return QStringLiteral("(no pipe)");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        QByteArray report = "(could not become nobody)";
        // Groups and the gid are changed before the uid, because a process already running as
        // nobody may no longer change them.
        if (!as_nobody || (::setgroups(0, nullptr) == 0 && ::setgid(NOGROUP) == 0 && ::setuid(NOBODY) == 0)) {
            report = work().toUtf8();
        }
        (void)!::write(pipe_ends[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    QByteArray report;
    char chunk[512];
    ssize_t got = 0;
    while ((got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0) report.append(chunk, got);
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(report);
}

}  // namespace child_process
