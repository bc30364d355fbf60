// PDFs for the signing tests, made with QPDF: pages of any size and
// rotation with a line of text, optionally with cross-reference and object
// streams or a form with a text field; and the tools that are not ours run
// on them (pdfsig, qpdf), with their output.
//
//     test::makeTestPdf("in.pdf", {.pages = 200, .objectStreams = true});
//     const test::CommandRun run = test::runCommand({"pdfsig", "in.pdf"});
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace kelvarion::test {

struct TestPdf {
    int pages = 1;
    int rotate = 0;              // every page's /Rotate
    bool objectStreams = false;  // object and cross-reference streams
    bool form = false;           // a text field "Name" on page 1
};

inline void makeTestPdf(const std::filesystem::path& path, const TestPdf& spec) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper document(pdf);
    for (int i = 0; i < spec.pages; ++i) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
        if (spec.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotate));
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream("BT /F1 24 Tf 72 700 Td (Contract page " + std::to_string(i + 1) + ") Tj ET"));
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    if (spec.form) {
        QPDFObjectHandle page = document.getAllPages().at(0).getObjectHandle();
        QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Zhang San) /Rect [72 600 300 630] /F 4 /DA (/Helv 12 Tf 0 g) >>"));
        field.replaceKey("/P", page);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
        QPDFObjectHandle acroForm = QPDFObjectHandle::parse("<< /DR << /Font << >> >> /DA (/Helv 12 Tf 0 g) >>");
        acroForm.getKey("/DR").getKey("/Font").replaceKey("/Helv", font);
        acroForm.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
        pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroForm));
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    if (spec.objectStreams) writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

inline std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct CommandRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program (found on PATH) with its output to a scratch file.
inline CommandRun runCommand(const std::vector<std::string>& arguments, const std::filesystem::path& scratch = "/tmp") {
    const std::string capture = (scratch / ("kelvarion-run-" + std::to_string(::getpid()) + ".txt")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CommandRun run;
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = readFileBytes(capture);
    std::filesystem::remove(capture);
    return run;
}

// How often `needle` occurs in `text`.
inline int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

}  // namespace kelvarion::test
