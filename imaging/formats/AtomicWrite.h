#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a temporary file in the same folder that
// replaces the target only once every byte is on disk (written, synced and
// its size checked). On any failure the target is left as it was, byte for
// byte, the temporary file is gone, and the error names the system's cause:
// "cannot write photo.png: No space left on device". A target the user may
// not write is refused ("cannot write photo.png: Permission denied"), and a
// folder that takes no new file fails with "cannot create a file in
// {folder}: {cause}". An existing target keeps its permissions, and its
// owner and group where the process may give them. Saving through a link,
// or a chain of them, replaces the file at the chain's end, and every link
// stays a link. The temporary file's name keeps within the folder's name
// limit, so a target whose name fills it can be saved over. Throws
// ImagingError.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// The pattern mkstemp() completes for the temporary file beside `target`:
// "{folder}/.{name}.XXXXXX", with as much of the name as the folder's name
// limit leaves room for, cut between UTF-8 characters.
QByteArray temporary_file_template(const QString& target);
