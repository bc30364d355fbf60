/*
 * Reads a PDF's page tree into two flat lists, nodes and pages, linked by indexes, and repairs the
 * parts of it that an update touches. The constructor walks the tree depth first with a stack of
 * its own, refusing trees whose pages cannot be told apart, and notes wrong counts, repeated pages
 * and pages written directly into /Kids. Lookups then follow the recorded parents rather than the
 * file's /Parent entries. ownPages() settles what the walk noted, keeping the lists in step with
 * the QPDF objects, and reports which objects it changed.
 */
#include "document/pdf/page_tree.h"

#include <map>
#include <set>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

// The attributes that PDF lets a page take from the nodes above it.
const char* const kInherited[] = {"/MediaBox", "/CropBox", "/Rotate", "/Resources"};

std::string objectName(QPDFObjectHandle object) {
    return "object " + std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration());
}

// The /Kids array decides, not /Type: a dictionary without one is taken for a page.
bool isNode(QPDFObjectHandle object) { return object.isDictionary() && object.getKey("/Kids").isArray(); }

}  // namespace

PageTree::PageTree(QPDF& pdf, const std::string& name) {
    QPDFObjectHandle catalog = pdf.getRoot();
    QPDFObjectHandle root = catalog.getKey("/Pages");
    if (!isNode(root)) badDocument(name + " has no page tree (its catalog's /Pages is no node with /Kids)");
    // The root is node 0, with no parent and no place among kids (-1 each). When it is written
    // directly into the catalog, the catalog is the object that has to be rewritten for a change
    // to it.
    nodes_.push_back({root, root.getKey("/Kids"), root.isIndirect() ? root : catalog, -1, -1, 0});

    // The walk: a node's index and the next of its kids to look at, for
    // every node from the root down to the one being read.
    struct Step {
        int node;
        int next;
    };
    std::vector<Step> path{{0, 0}};
    std::set<QPDFObjGen> nodesSeen;
    if (root.isIndirect()) nodesSeen.insert(root.getObjGen());
    std::set<QPDFObjGen> pagesSeen;
    while (!path.empty()) {
        Step& step = path.back();
        Node& node = nodes_[static_cast<std::size_t>(step.node)];
        if (step.next >= node.kids.getArrayNItems()) {
            // The node is read: its pages are known, and what it says it has.
            QPDFObjectHandle count = node.dictionary.getKey("/Count");
            // The kids below have all been popped by now, so the total is final. For a root
            // listing a node of two pages and then a page, the node adds 2 to the root when it is
            // popped and the page adds 1, so the root's /Count must be 3.
            if (!count.isInteger() || count.getIntValue() != node.pages) miscounted_.push_back(step.node);
            if (node.parent >= 0) nodes_[static_cast<std::size_t>(node.parent)].pages += node.pages;
            path.pop_back();
            continue;
        }
        // Both indexes are copied out because the push_back calls below can move the elements that
        // step and node refer to; after a push, only indexes may be used.
        const int kidIndex = step.next++;
        const int nodeIndex = step.node;
        QPDFObjectHandle kid = node.kids.getArrayItem(kidIndex);
        const std::string where = "kid " + std::to_string(kidIndex + 1) + " of the page tree's node " +
                                  (node.dictionary.isIndirect() ? objectName(node.dictionary) : "at its root");
        if (isNode(kid)) {
            if (!kid.isIndirect()) {
                badDocument(name + "'s page tree has a node written directly into a /Kids array (" + where +
                            "), which readers take apart differently");
            }
            // A node met before is refused either way; the search along the current path only
            // decides the wording. On the path it is its own ancestor, elsewhere it is listed
            // under two places.
            if (!nodesSeen.insert(kid.getObjGen()).second) {
                bool loop = false;
                for (const Step& above : path) {
                    loop = loop || nodes_[static_cast<std::size_t>(above.node)].dictionary.getObjGen() == kid.getObjGen();
                }
                badDocument(name + "'s page tree " + (loop ? "loops back to " : "lists the node ") + objectName(kid) +
                            (loop ? "" : " twice") + " (" + where + "): its pages cannot be told apart");
            }
            // The path holds the root too, so a tree may have kMaxDepth nodes from the root down,
            // itself included.
            if (static_cast<int>(path.size()) >= kMaxDepth) {
                badDocument(name + "'s page tree is nested more than " + std::to_string(kMaxDepth) +
                            " levels deep (" + where + "), which no document needs and readers that recurse "
                            "through it cannot take");
            }
            nodes_.push_back({kid, kid.getKey("/Kids"), kid, nodeIndex, kidIndex, 0});
            path.push_back({static_cast<int>(nodes_.size()) - 1, 0});
            continue;
        }
        if (!kid.isDictionary()) {
            const std::string type = kid.getTypeName();
            std::string why = name + "'s page tree lists " + (kid.isIndirect() ? objectName(kid) + ", which" : "a kid that") +
                              " is no page but " + (type.find_first_of("aeiou") == 0 ? "an " : "a ") + type + " (" +
                              where + ")";
            // (An object QPDF could not read is a null.)
            if (pdf.anyWarnings()) why += "; QPDF: " + pdf.getWarnings().front().getMessageDetail();
            badDocument(why);
        }
        if (count() >= kMaxPages) {
            badDocument(name + "'s page tree lists more than " + std::to_string(kMaxPages) + " pages");
        }
        Page page{kid, nodeIndex, kidIndex, false};
        if (!kid.isIndirect()) {
            ++direct_;
        } else if (!pagesSeen.insert(kid.getObjGen()).second) {
            // Only the later listings are marked; the first keeps the original object. The limit
            // matters because ownPages() makes a new object for each repeat.
            page.repeat = true;
            if (++repeats_ > kMaxRepeats) {
                badDocument(name + "'s page tree lists page objects that it lists already more than " +
                            std::to_string(kMaxRepeats) + " times (" + objectName(kid) + " again as " + where +
                            "): no document repeats its pages so often");
            }
        }
        pages_.push_back(page);
        ++nodes_[static_cast<std::size_t>(nodeIndex)].pages;
    }
}

// The value that applies to the page at this position, counted from 1: its own, else that of the
// nearest node above that has one, else null. A key set to null counts as absent. A position
// outside the list makes at() throw, 0 included, as it wraps to a huge index.
QPDFObjectHandle PageTree::inherited(int32_t position, const std::string& key) const {
    const Page& page = pages_.at(static_cast<std::size_t>(position - 1));
    QPDFObjectHandle object = page.object;  // (QPDF's accessors are not const)
    QPDFObjectHandle value = object.getKey(key);
    for (int node = page.node; value.isNull() && node >= 0; node = nodes_[static_cast<std::size_t>(node)].parent) {
        QPDFObjectHandle dictionary = nodes_[static_cast<std::size_t>(node)].dictionary;
        value = dictionary.getKey(key);
    }
    return value;
}

// The kid indexes, counted from 0, that lead from the root to the page. They are gathered from the
// page upwards and then reversed: the third kid of the root's second kid gathers 2, 1 and returns
// 1, 2. The root adds none, as it is nobody's kid.
std::vector<int> PageTree::path(int32_t position) const {
    const Page& page = pages_.at(static_cast<std::size_t>(position - 1));
    std::vector<int> kids{page.kid};
    for (int node = page.node; nodes_[static_cast<std::size_t>(node)].parent >= 0;
         node = nodes_[static_cast<std::size_t>(node)].parent) {
        kids.push_back(nodes_[static_cast<std::size_t>(node)].kid);
    }
    return {kids.rbegin(), kids.rend()};
}

// Returns the objects of the pages at these positions, in the order asked for, each fit to be
// changed without altering another listed page. The whole tree is put right first, not just the
// chosen pages, and what that touches is appended to changed. A position given twice is returned
// twice but its object is reported once.
std::vector<QPDFObjectHandle> PageTree::ownPages(QPDF& pdf, const std::vector<int32_t>& positions,
                                                 std::vector<QPDFObjectHandle>& changed) {
    std::set<QPDFObjGen> marked;
    auto change = [&](QPDFObjectHandle object) {
        if (marked.insert(object.getObjGen()).second) changed.push_back(object);
    };
    // What a page that moves away from its /Parent's attributes takes with it.
    auto carryInherited = [&](QPDFObjectHandle page, int32_t position) {
        for (const char* key : kInherited) {
            if (page.hasKey(key)) continue;
            QPDFObjectHandle value = inherited(position, key);
            if (!value.isNull()) page.replaceKey(key, value);
        }
    };
    // An indirect /Kids array is an object in its own right, so then it changes and the node that
    // refers to it does not.
    auto kidsChanged = [&](Node& node) { change(node.kids.isIndirect() ? node.kids : node.self); };

    // Repeated and direct pages get objects of their own, in their place.
    if (repeats_ > 0 || direct_ > 0) {
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            Page& page = pages_[i];
            if (page.object.isIndirect() && !page.repeat) continue;
            Node& node = nodes_[static_cast<std::size_t>(page.node)];
            // The copy is shallow: the page gets its own top-level keys, while indirect values
            // such as its contents stay shared with the original.
            QPDFObjectHandle own = pdf.makeIndirectObject(page.object.shallowCopy());
            carryInherited(own, static_cast<int32_t>(i + 1));
            if (node.dictionary.isIndirect()) own.replaceKey("/Parent", node.dictionary);
            // Replacing the entry in place keeps every kid index and page count valid. Only the
            // /Kids holder is reported here; the new page itself is reported below if its position
            // was chosen.
            node.kids.setArrayItem(page.kid, own);
            kidsChanged(node);
            page.object = own;
            page.repeat = false;
        }
        // With these cleared, a later call does not copy the same pages again.
        repeats_ = direct_ = 0;
    }
    for (const int index : miscounted_) {
        Node& node = nodes_[static_cast<std::size_t>(index)];
        // The total from the walk still holds, since the step above replaced pages without adding
        // or removing any.
        node.dictionary.replaceKey("/Count", QPDFObjectHandle::newInteger(node.pages));
        change(node.self);
    }
    miscounted_.clear();

    std::vector<QPDFObjectHandle> chosen;
    for (const int32_t position : positions) {
        Page& page = pages_.at(static_cast<std::size_t>(position - 1));
        Node& node = nodes_[static_cast<std::size_t>(page.node)];
        // Where the page's /Parent is not the node it is listed under,
        // readers that inherit through /Parent would see another page: it
        // gets what it inherits here, and the node as its parent.
        if (node.dictionary.isIndirect() && !(page.object.getKey("/Parent").isIndirect() &&
                                              page.object.getKey("/Parent").getObjGen() == node.dictionary.getObjGen())) {
            // Keys the page already has are left alone, so only what it lacked is filled in from
            // the nodes it is listed under.
            carryInherited(page.object, position);
            page.object.replaceKey("/Parent", node.dictionary);
        }
        // Chosen pages are reported even when nothing here altered them, because the caller is
        // handed them to change.
        change(page.object);
        chosen.push_back(page.object);
    }
    return chosen;
}

}  // namespace kelvarion::document
