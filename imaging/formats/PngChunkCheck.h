#pragma once

class QIODevice;

// Refuses a PNG file one of whose chunks claims more bytes than the file
// holds. libpng skips such a chunk by reading, and on a file that ends early
// that takes tens of seconds for a chunk claiming gigabytes; a truncated
// file is refused anyway, so it is refused at once. Files that are not PNG
// pass untouched. `file` is open for reading; its position is left
// anywhere. Throws ImagingError.
void check_png_chunks(QIODevice& file);
