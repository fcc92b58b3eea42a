#pragma once

#include <QByteArray>
#include <QIODevice>
#include <optional>

// The item type of a HEIF file's primary picture ("hvc1", "av01", "grid",
// "unci" ...), from its "pitm" and "iinf" boxes, read without trusting the
// lengths they claim. Nothing when `file` holds no such boxes or they are
// malformed; the position of `file` is left anywhere.
std::optional<QByteArray> heif_primary_item_type(QIODevice& file);

// Whether the HEIF file on `file` holds a "cmpC" property: a picture of
// the generic compression that stores its samples deflated or the like.
bool heif_has_generic_compression(QIODevice& file);
