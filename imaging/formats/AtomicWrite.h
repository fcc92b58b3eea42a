#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// Writes `bytes` to `path` through a temporary file in the same folder that
// replaces the target only once every byte is on disk (written, synced and
// its size checked). On any failure the target is left as it was, byte for
// byte, the temporary file is gone, and the error names the system's cause:
// "cannot write photo.png: No space left on device". A target the user may
// not write is refused ("cannot write photo.png: Permission denied"), and a
// folder that takes no new file fails with "cannot create a file in
// {folder}: {cause}". An existing target keeps its permissions, and its
// owner and group where the process may give them; a new file gets those
// the umask leaves (note_process_umask). Saving through a link, or a chain
// of them, replaces the file at the chain's end, and every link stays a
// link. The temporary file's name keeps within the folder's name limit, so
// a target whose name fills it can be saved over. Throws ImagingError.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// The pattern mkstemp() completes for the temporary file beside `target`:
// "{folder}/.{name}.XXXXXX", with as much of the name as the folder's name
// limit leaves room for, cut between UTF-8 characters.
QByteArray temporary_file_template(const QString& target);

// A new file a save creates gets rw for everyone less the process's umask.
// umask() reads the mask only by setting it, and a file another thread
// creates in between would get a mode of 0666; so main() calls this at
// start-up, before any thread that saves or creates files runs, and it is
// never called again while other threads are about. A program that never
// called it has the mask read from umask_in_process_status() at each save,
// and without that either, a new file is its owner's alone (0600).
void note_process_umask();

// The umask as the "Umask:" line of /proc/self/status gives it (Linux 4.7
// and later), read without changing it; absent where the system does not say.
std::optional<mode_t> umask_in_process_status();
