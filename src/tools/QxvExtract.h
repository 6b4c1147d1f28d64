#pragma once

// `qxv extract [--force] [--slot N] FILE DIR`: writes every image the viewer takes from FILE,
// byte for byte as it sits in the file, into DIR as slot-NN-K.<ext> (NN the slot, K the
// image's place in the slot, both from 0; the extension from the format recognised in the
// bytes, .bin when none is), plus manifest.json describing the slots and their images.
//
// Every name written is built here; nothing from the file reaches a path. Files are created
// inside DIR only, never through a link, and an existing file is replaced only with --force.
//
// An image that the file holds only in part (its listed size runs past the end of the file) is
// written with the bytes that are there, named in a warning on standard error and marked
// "complete": false in the manifest, beside its listed and its written size.
//
// Exit status: 0 done, 3 done with an image written only in part, 1 FILE could not be read or
// is not a QXV file, or DIR could not be written (nothing is written when a file is in the way),
// 2 usage.

#include "QxvToolSupport.h"

#include <QStringList>

namespace qxvtool {

int RunExtract(const ToolCommand& command, const QStringList& arguments);

} // namespace qxvtool
