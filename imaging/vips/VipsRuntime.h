#pragma once

// libvips, started once per process, and which of its loaders may run here.

// Starts libvips once per process: small operation cache, every loader
// that libvips marks untrusted (ImageMagick, JPEG 2000 and JPEG XL among
// them) blocked, and Qt's image reader held to the pixel limit of
// ImageLimits.h.
// Safe to call any number of times.
void ensure_vips_started();

// Whether `loader_name` (as vips_foreign_find_load names it) is the JPEG
// 2000 or the JPEG XL loader: formats users bring, whose loaders libvips
// does not trust, decoded by the program in its helper process.
bool is_helper_loader(const char* loader_name);

// For the decode helper alone: lets those two loaders run in this process.
void allow_helper_loaders();

// libvips 8.14 caches loads by file name without looking at the file again,
// so opening a file that was replaced since (by a save of ours or by another
// program) would give back the pixels it had before. Every load calls this
// first.
void forget_cached_loads();
