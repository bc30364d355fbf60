// How a page's content leaves the graphics state: the saves (q) it leaves
// open and the restores (Q) it makes of states it never saved. A stamp
// painted after the content must start from the page's own state, and a
// single q ... Q around it is not enough for content that leaves a q open
// after a top-level cm (the mark would be drawn through that matrix, moved
// and scaled) or restores more than it saves (the first extra Q would undo
// the wrapping q).
//
//     const ContentNesting nesting = contentNesting(page);
//     prefix: "q\n" repeated nesting.before(), suffix: "Q\n" repeated nesting.after()
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>

namespace kelvarion::document {

struct ContentNesting {
    int64_t unmatchedRestores = 0;  // Q with no q of the content's own before it
    int64_t openSaves = 0;          // q still open at the end
    std::string damage;             // why QPDF could not read the content (it warned or failed); empty when it could

    // The saves to put before the content so that none of its restores
    // reaches the state it started from, and the restores after it that
    // bring the state back there (its extra restores have taken the rest:
    // one restore too many would undo a save of the reader's own).
    int64_t before() const { return 1 + unmatchedRestores; }
    int64_t after() const { return 1 + openSaves; }
};

// The nesting of the page's content streams of `pdf`, read as one (an
// array's streams are one content), its inline images skipped.
ContentNesting contentNesting(QPDF& pdf, QPDFObjectHandle page);

}  // namespace kelvarion::document
