// A stamped PDF read again, as a reader that opens it afresh would read it,
// before it is handed out or put in place: QPDF opens it without a repair,
// its page tree has as many pages, and each stamped page is, at its place
// in the tree, the page the stamp wrote, painting the mark. A document that
// is read differently once written (damage the stamp did not see, a tree
// that changes meaning) fails here instead of reaching a reader.
//
// A tree that the stamp put right, or a document written anew, is walked
// whole again as the stamp walked the input's (page_tree.h); any other
// (whose walk found nothing wrong, and whose objects the update leaves as
// they were but for the pages stamped) is read along the way to each
// stamped page, each node on it a node and the root counting the pages, so
// that stamping one page of a large document reads that page's branch
// again, not the document.
//
//     ReadBack expected;
//     expected.pages = tree.count();
//     expected.stamps.push_back({3, tree.path(3), content, "/KelvarionSeal", formBytes});
//     checkReadBack(&input, update, expected, input.name());
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/stamping/document_files.h"

namespace kelvarion::document {

struct ReadBack {
    int32_t pages = 0;
    bool wholeTree = true;  // walk the whole tree again (else each stamped page's path)
    // A page whose last content stream is `content`, painting the form
    // XObject `formName` of its resources, a stream of `form`'s bytes.
    struct Stamp {
        int32_t position = 0;
        std::vector<int> path;  // PageTree::path of the position
        std::string content;
        std::string formName;
        std::string form;
    };
    std::vector<Stamp> stamps;
    // A page with an annotation whose normal appearance is a stream of
    // `appearance`'s bytes (a signature's widget).
    struct Widget {
        int32_t position = 0;
        std::vector<int> path;
        std::string appearance;
    };
    std::vector<Widget> widgets;
};

// The raw bytes of a stream, as they are written.
std::string rawStreamBytes(QPDFObjectHandle stream);

// Reads the document made of `prefix`'s bytes (null: none) followed by
// `tail`; StampError (bad document) saying what does not read back, for
// `name`, the input as messages name it.
void checkReadBack(const InputDocument* prefix, std::string_view tail, const ReadBack& expected,
                   const std::string& name);

}  // namespace kelvarion::document
