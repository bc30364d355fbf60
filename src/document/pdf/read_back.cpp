/*
 * Opens the stamped bytes afresh with QPDF and compares them with the pages, stamps and widgets
 * expected, failing at the first difference. Each page is found either through a fully walked
 * PageTree or by following its path of child indexes down from the root node; both ways give the
 * page and its effective resources to the same comparisons. Streams are compared in their raw,
 * still encoded form, so the expected bytes must be encoded as they were written.
 */
#include "document/pdf/read_back.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include "document/pdf/document_source.h"
#include "document/pdf/page_tree.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

std::string pageText(int32_t position) { return "page " + std::to_string(position); }

// A stamped page as the output's tree shows it, and the resources it has
// or inherits.
struct PageAt {
    QPDFObjectHandle page;
    QPDFObjectHandle resources;
};

PageAt walkedPage(const PageTree& tree, int32_t position) {
    return {tree.page(position), tree.inherited(position, "/Resources")};
}

// The page at the end of `path` from the root node, or why there is none.
PageAt pageOnPath(QPDFObjectHandle root, const std::vector<int>& path, std::string& problem) {
    // A node is told from a page by its /Kids array alone; /Type is not consulted.
    auto isNode = [](QPDFObjectHandle object) { return object.isDictionary() && object.getKey("/Kids").isArray(); };
    std::vector<QPDFObjectHandle> nodes{root};
    QPDFObjectHandle at = root;
    // Path entries are zero-based places in /Kids: {0, 2} takes the root's first child, then that
    // child's third. An empty path leaves the root itself, which is refused below for being a
    // node.
    for (std::size_t i = 0; i < path.size(); ++i) {
        QPDFObjectHandle kids = at.getKey("/Kids");
        if (!isNode(at) || path[i] >= kids.getArrayNItems()) {
            problem = "the page tree has no node where the page was";
            return {};
        }
        at = kids.getArrayItem(path[i]);
        // The last step lands on the page, so only its ancestors are kept for the inheritance
        // lookup.
        if (i + 1 < path.size()) nodes.push_back(at);
    }
    if (!at.isDictionary() || isNode(at)) {
        problem = "the page tree has no page there";
        return {};
    }
    PageAt page{at, at.getKey("/Resources")};
    // The nearest ancestor wins: the walk goes from the page's parent up to the root and stops at
    // the first /Resources that is not null. A page's own entry hides all inherited ones.
    for (auto node = nodes.rbegin(); page.resources.isNull() && node != nodes.rend(); ++node) {
        page.resources = node->getKey("/Resources");
    }
    return page;
}

// Why the page does not carry the stamp, or empty.
std::string stampProblem(const PageAt& at, const ReadBack::Stamp& stamp, std::set<QPDFObjGen>& formsSeen) {
    QPDFObjectHandle page = at.page;
    QPDFObjectHandle contents = page.getKey("/Contents");
    // /Contents may be one stream or an array of them. An empty array stays an array here and so
    // fails the stream test.
    QPDFObjectHandle last = contents.isArray() && contents.getArrayNItems() > 0
                                ? contents.getArrayItem(contents.getArrayNItems() - 1)
                                : contents;
    if (!last.isStream() || rawStreamBytes(last) != stamp.content) return "its content does not end with the stamp";
    QPDFObjectHandle resources = at.resources;
    QPDFObjectHandle form = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    form = form.isDictionary() ? form.getKey(stamp.formName) : QPDFObjectHandle::newNull();
    if (!form.isStream()) return "the stamp's form is not the mark";
    // (Every page paints the one form: its bytes are compared once.)
    if (form.isIndirect() && formsSeen.count(form.getObjGen()) != 0) return {};
    if (rawStreamBytes(form) != stamp.form) return "the stamp's form is not the mark";
    // Only a form whose bytes matched is remembered, so the shortcut above relies on all stamps of
    // one check expecting the same form bytes.
    if (form.isIndirect()) formsSeen.insert(form.getObjGen());
    return {};
}

std::string widgetProblem(QPDFObjectHandle page, const ReadBack::Widget& widget) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary()) continue;
        QPDFObjectHandle appearance = annotation.getKey("/AP");
        // /N can also be a dictionary of appearance states; that is not a stream and does not
        // match. One matching annotation is enough, wherever it stands in the array.
        appearance = appearance.isDictionary() ? appearance.getKey("/N") : QPDFObjectHandle::newNull();
        if (appearance.isStream() && rawStreamBytes(appearance) == widget.appearance) return {};
    }
    return "it has no annotation showing the signature's appearance";
}

}  // namespace

std::string rawStreamBytes(QPDFObjectHandle stream) {
    const std::shared_ptr<Buffer> data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

void checkReadBack(const InputDocument* prefix, std::string_view tail, const ReadBack& expected,
                   const std::string& name) {
    auto fail = [&](const std::string& why) {
        badDocument(name + " does not read back as it was stamped (" + why +
                    "): it is damaged in a way readers would not agree on; repair it first (qpdf in.pdf out.pdf)");
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processInputSource(documentSource(prefix, tail, "the stamped document"));
        // Suppressing warnings only keeps them from being printed; QPDF still collects them, and a
        // single one fails the check.
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
        std::optional<PageTree> tree;
        QPDFObjectHandle root;
        if (expected.wholeTree) {
            tree.emplace(pdf, "the stamped document");
            if (tree->needsRepair()) fail("its page tree still needs repairs");
            if (tree->count() != expected.pages) {
                fail("it has " + std::to_string(tree->count()) + " pages, not " + std::to_string(expected.pages));
            }
        } else {
            // Without the walk, the page total rests on the root's /Count alone; the leaves are
            // not counted.
            root = pdf.getRoot().getKey("/Pages");
            QPDFObjectHandle count = root.isDictionary() ? root.getKey("/Count") : QPDFObjectHandle::newNull();
            if (!count.isInteger() || count.getIntValue() != expected.pages) {
                fail("its page tree does not count " + std::to_string(expected.pages) + " pages");
            }
        }
        // The position finds the page in a walked tree; otherwise the path does, and the position
        // serves only the message.
        auto pageAt = [&](int32_t position, const std::vector<int>& path) {
            if (tree) return walkedPage(*tree, position);
            std::string problem;
            PageAt at = pageOnPath(root, path, problem);
            if (!problem.empty()) fail(pageText(position) + ": " + problem);
            return at;
        };
        std::set<QPDFObjGen> formsSeen;
        for (const ReadBack::Stamp& stamp : expected.stamps) {
            const std::string problem = stampProblem(pageAt(stamp.position, stamp.path), stamp, formsSeen);
            if (!problem.empty()) fail(pageText(stamp.position) + ": " + problem);
        }
        for (const ReadBack::Widget& widget : expected.widgets) {
            const std::string problem = widgetProblem(pageAt(widget.position, widget.path).page, widget);
            if (!problem.empty()) fail(pageText(widget.position) + ": " + problem);
        }
        // QPDF parses objects when they are first used, so the lookups above can raise warnings
        // that opening the file did not.
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
    } catch (const StampError& error) {
        // (The tree's own message names the stamped document.)
        const std::string what = error.what();
        // Failures raised by fail() inside the try block also arrive here; they are already worded
        // and pass on unchanged. Others lose their text up to the first colon and are worded by
        // fail() in turn.
        if (what.find("does not read back") != std::string::npos) throw;
        fail(what.substr(what.find(": ") + 2));
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the document. This handler must precede the
        // next one, which would otherwise report it as damage.
        throw;
    } catch (const std::exception& error) {
        fail(std::string("QPDF: ") + error.what());
    }
}

}  // namespace kelvarion::document
