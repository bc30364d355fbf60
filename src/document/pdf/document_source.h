// A document as QPDF reads it: the input's bytes, and bytes in memory after
// them (an update not yet written), as one file. The input is read through
// an aligned window of its own: QPDF reads a few dozen bytes at a time and
// seeks back and forth around each object, which on a FILE of stdio costs a
// system call and a refilled buffer a seek (about forty an object), and the
// input's stream is read only at the offsets asked for, whoever else reads it.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/InputSource.hh>

#include <memory>
#include <string>
#include <string_view>

#include "document/stamping/document_files.h"

namespace kelvarion::document {

// `prefix` (null: none) and `tail` must outlive the source; `name` is the
// name QPDF's messages give it.
std::shared_ptr<InputSource> documentSource(const InputDocument* prefix, std::string_view tail, const std::string& name);

}  // namespace kelvarion::document
