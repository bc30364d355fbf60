// Changes to a PDF written as an incremental update: the document's bytes
// first, unchanged, then the new version of each changed object and every
// new object reachable from them, then a cross-reference section of the
// same kind as the document's last one (a table or a stream) whose trailer
// points back to it. Everything else, the document's earlier updates
// included, stays as it was, so signatures over the earlier bytes hold.
//
//     QPDF pdf;  // read from `input`
//     IncrementalUpdate update(pdf, input);   // finds the last section
//     page.replaceKey("/Contents", ...);      // change objects through QPDF
//     update.change(page);                    // and name them
//     const IncrementalUpdate::Written written = update.write(output);
//
// Objects are changed through QPDF as usual; new objects are made with
// QPDF (makeIndirectObject, newStream, copyForeignObject) and need no
// naming: each one reachable from a changed object goes into the update.
// A document that readers must repair to read (damage) has no section to
// append to.
#pragma once

#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/stamping/document_files.h"

namespace kelvarion::document {

class IncrementalUpdate {
public:
    // Reads where the document's last cross-reference section is and what
    // objects it has; StampError (bad document) when it has none at its end.
    IncrementalUpdate(QPDF& pdf, const InputDocument& input);

    // Why an update cannot go on top of the document as QPDF read it: what
    // QPDF repaired as it opened it (its first warning: a header, table or
    // trailer it had to look for, a table it rebuilt), or an entry of the
    // cross-reference table whose offset holds no such object (QPDF and
    // other readers rebuild the table when they come to it); empty when
    // the file's offsets hold. Reads a few bytes at each entry's offset.
    static std::string damage(QPDF& pdf, const InputDocument& input);

    // Names an object of the document (or a new one) whose current version
    // goes into the update, with every new object it reaches.
    void change(QPDFObjectHandle object);

    struct Written {
        long long headerOffset = 0;  // where "%PDF-" is: offsets below count from it
        std::map<QPDFObjGen, long long> offsets;  // each object written, to its "N G obj"
        long long crossReference = 0;  // the new section's offset
        long long end = 0;             // the output's size, counted from the header
    };

    // Writes the document and the update to `out`.
    Written write(OutputDocument& out);

    // The update alone, as it follows the document's bytes (with the line
    // end put after them when they lack one): write() is the document, then
    // these bytes.
    Written writeUpdate(std::string& bytes);

private:
    QPDF& pdf_;
    const InputDocument& input_;
    long long base_ = 0;      // the header's offset
    long long previous_ = 0;  // the last section's offset
    bool table_ = true;       // a table (else a stream)
    int size_ = 1;            // the trailer's /Size
    std::set<QPDFObjGen> existing_;
    std::vector<QPDFObjectHandle> changed_;
};

}  // namespace kelvarion::document
