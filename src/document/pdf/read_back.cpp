#include "document/pdf/read_back.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include "document/pdf/document_source.h"
#include "document/pdf/page_tree.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

std::string pageText(int32_t position) { return "page " + std::to_string(position); }

// Why the page does not carry the stamp, or empty.
std::string stampProblem(QPDFObjectHandle page, const PageTree& tree, const ReadBack::Stamp& stamp,
                         std::set<QPDFObjGen>& formsSeen) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle last = contents.isArray() && contents.getArrayNItems() > 0
                                ? contents.getArrayItem(contents.getArrayNItems() - 1)
                                : contents;
    if (!last.isStream() || rawStreamBytes(last) != stamp.content) return "its content does not end with the stamp";
    QPDFObjectHandle resources = tree.inherited(stamp.position, "/Resources");
    QPDFObjectHandle form = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
    form = form.isDictionary() ? form.getKey(stamp.formName) : QPDFObjectHandle::newNull();
    if (!form.isStream()) return "the stamp's form is not the mark";
    // (Every page paints the one form: its bytes are compared once.)
    if (form.isIndirect() && formsSeen.count(form.getObjGen()) != 0) return {};
    if (rawStreamBytes(form) != stamp.form) return "the stamp's form is not the mark";
    if (form.isIndirect()) formsSeen.insert(form.getObjGen());
    return {};
}

std::string widgetProblem(QPDFObjectHandle page, const ReadBack::Widget& widget) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary()) continue;
        QPDFObjectHandle appearance = annotation.getKey("/AP");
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
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
        PageTree tree(pdf, "the stamped document");
        if (tree.needsRepair()) fail("its page tree still needs repairs");
        if (tree.count() != expected.pages) {
            fail("it has " + std::to_string(tree.count()) + " pages, not " + std::to_string(expected.pages));
        }
        std::set<QPDFObjGen> formsSeen;
        for (const ReadBack::Stamp& stamp : expected.stamps) {
            const std::string problem = stampProblem(tree.page(stamp.position), tree, stamp, formsSeen);
            if (!problem.empty()) fail(pageText(stamp.position) + ": " + problem);
        }
        for (const ReadBack::Widget& widget : expected.widgets) {
            const std::string problem = widgetProblem(tree.page(widget.position), widget);
            if (!problem.empty()) fail(pageText(widget.position) + ": " + problem);
        }
        if (pdf.anyWarnings()) fail("QPDF: " + pdf.getWarnings().front().getMessageDetail());
    } catch (const StampError& error) {
        // (The tree's own message names the stamped document.)
        const std::string what = error.what();
        if (what.find("does not read back") != std::string::npos) throw;
        fail(what.substr(what.find(": ") + 2));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        fail(std::string("QPDF: ") + error.what());
    }
}

}  // namespace kelvarion::document
