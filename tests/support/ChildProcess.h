#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

// Root reads every file; as the user nobody a test meets one it may not.
namespace child_process {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// Runs `work` in a child process, as the user nobody (uid and gid 65534, no
// other groups) when `as_nobody`, and gives back what it returned, or what
// went wrong on the way. Only the calling thread goes on in the child, so
// the work there must not start threads of its own.
QString run_as(bool as_nobody, const std::function<QString()>& work);

}  // namespace child_process
