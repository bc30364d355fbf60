// A document's pages in order, read from its page tree the way readers
// walk it, without recursion and without changing it: each /Pages node's
// kids in order, a kid with /Kids a node, any other dictionary a page, and
// what a page inherits (its boxes, rotation and resources) taken from the
// nodes it is found under.
//
//     PageTree tree(pdf, name);                  // StampError: a tree no reader agrees on
//     const int32_t count = tree.count();
//     const std::vector<QPDFObjectHandle> pages = tree.ownPages(pdf, {1, 3}, changed);
//
// A tree that readers would take apart differently, or whose walk would
// cost more than the document is worth, is refused with a message saying
// what is wrong with it: a node nested deeper than kMaxDepth, a node listed
// twice (a loop, or a subtree shared by two nodes), a kid that is neither a
// page nor a node, more than kMaxPages pages, more than kMaxRepeats
// references to pages listed already. Everything is counted before it is
// kept, so that a small file cannot make the walk hold much more than the
// file itself.
//
// What readers repair each in their own way is put right in the update by
// ownPages: a page object listed at several places (QPDF copies it, others
// show the one object twice) becomes a page of its own at each place after
// the first; a page written directly in /Kids (which QPDF makes indirect and
// poppler refuses) an object of its own; a node whose /Count is not the
// number of pages under it (readers that find a page by the counts go
// astray) counts them. A node written directly in /Kids is refused.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarion::document {

class PageTree {
public:
    // No document's pages need more than a few levels (a tree of two kids a
    // node holds 2^256 pages at this depth); readers that recurse through
    // the tree run out of stack long before 30,000.
    static constexpr int kMaxDepth = 256;
    // More pages than any real document has, and about 100 MB of QPDF's
    // objects for the walk.
    static constexpr int32_t kMaxPages = 1000000;
    // A page listed again is a writer's fault; a few are repaired, a million
    // (a 6 MB file) would be a million copies.
    static constexpr int32_t kMaxRepeats = 1000;

    // Walks the tree of `pdf`; StampError (bad document) naming what is
    // wrong, with `name` the document as messages name it.
    PageTree(QPDF& pdf, const std::string& name);

    int32_t count() const { return static_cast<int32_t>(pages_.size()); }

    // The page at `position` (1-based) as the tree lists it: its dictionary
    // (indirect, or written directly in its node's /Kids).
    QPDFObjectHandle page(int32_t position) const { return pages_.at(static_cast<std::size_t>(position - 1)).object; }

    // An attribute of that page that pages inherit (/MediaBox, /CropBox,
    // /Rotate, /Resources): its own, else the nearest node's above it on the
    // walk; null when none has it.
    QPDFObjectHandle inherited(int32_t position, const std::string& key) const;

    // Where the page at `position` is: the index in /Kids at each node from
    // the root down to it, the page's last.
    std::vector<int> path(int32_t position) const;

    // Whether the tree needs ownPages to put anything right (besides
    // separating the pages asked for).
    bool needsRepair() const { return repeats_ > 0 || direct_ > 0 || !miscounted_.empty(); }

    // The page objects at `positions` (1-based, ascending, each once), each
    // one that no other position shows and that carries what it inherits
    // where its /Parent is not the node it is found under; the tree's faults
    // above put right on the way. Every existing object changed (nodes,
    // /Kids arrays, pages) is appended to `changed`, for the update.
    std::vector<QPDFObjectHandle> ownPages(QPDF& pdf, const std::vector<int32_t>& positions,
                                           std::vector<QPDFObjectHandle>& changed);

private:
    struct Node {
        QPDFObjectHandle dictionary;  // the /Pages node
        QPDFObjectHandle kids;        // its /Kids array
        QPDFObjectHandle self;        // the indirect object that holds the node (the catalog for a direct root)
        int parent = -1;              // index of the node above
        int kid = -1;                 // where in the node above's /Kids
        int32_t pages = 0;            // pages under it
    };
    struct Page {
        QPDFObjectHandle object;
        int node = 0;     // index in nodes_
        int kid = 0;      // where in the node's /Kids
        bool repeat = false;  // the object is listed earlier too
    };
    std::vector<Node> nodes_;
    std::vector<Page> pages_;
    std::vector<int> miscounted_;  // nodes whose /Count is wrong
    int32_t repeats_ = 0;
    int32_t direct_ = 0;  // kids written directly in /Kids
};

}  // namespace kelvarion::document
