#include "document/pdf/page_content.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <memory>
#include <new>
#include <string>

namespace kelvarion::document {

ContentNesting contentNesting(QPDF& pdf, QPDFObjectHandle page) {
    ContentNesting nesting;
    std::string content;
    const std::size_t warned = pdf.numWarnings();
    try {
        Pl_String sink("page content", nullptr, content);
        QPDFPageObjectHelper(page).pipeContents(&sink);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        nesting.damage = error.what();
    }
    // (Content QPDF had to recover, or could not read, is read by each
    // reader its own way.)
    if (nesting.damage.empty() && pdf.numWarnings() > warned) nesting.damage = pdf.getWarnings().back().getMessageDetail();
    if (!nesting.damage.empty()) return nesting;
    auto input = std::make_shared<BufferInputSource>("page content", content);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int64_t depth = 0;
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "page content", true);
        const QPDFTokenizer::token_type_e type = token.getType();
        if (type == QPDFTokenizer::tt_eof) break;
        if (type != QPDFTokenizer::tt_word) continue;
        const std::string& word = token.getValue();
        if (word == "q") {
            ++depth;
        } else if (word == "Q") {
            if (depth == 0) {
                ++nesting.unmatchedRestores;
            } else {
                --depth;
            }
        } else if (word == "ID") {
            // An inline image's data up to its EI, which may hold anything
            // (read from after the one white-space character after ID).
            char space = ' ';
            input->read(&space, 1);
            tokenizer.expectInlineImage(input);
            tokenizer.readToken(input, "page content", true);
        }
    }
    nesting.openSaves = depth;
    return nesting;
}

}  // namespace kelvarion::document
