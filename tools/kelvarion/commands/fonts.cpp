// kelvarion fonts: the Windows face names the library knows, and the
// installed family each is drawn with; a face name given is resolved too.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "commands/commands.h"
#include "cli/font_faces.h"
#include "cli/utf8_text.h"
#include "output/output_file.h"

namespace kelvarion::cli {
namespace {

void listFonts(const std::vector<std::string>& faces) {
    const std::vector<FontFaceName> resolved = resolveFontFaces(faces);
    std::size_t width = 0;
    // Widths come from displayWidth and not from size(), because a UTF-8 name such as 仿宋 has more
    // bytes than characters and would push its column out of line. The widest face sets the width,
    // so the subtraction below cannot go under zero.
    for (const FontFaceName& f : resolved) width = std::max(width, displayWidth(f.face));
    std::string text;
    for (const FontFaceName& f : resolved) {
        std::string line = f.face + std::string(width - displayWidth(f.face) + 2, ' ');
        if (f.resolved.family.empty()) {
            line += "(no installed font)";
        } else {
            line += f.resolved.family;
            if (f.resolved.replaced) line += "   (not installed: stands in)";
        }
        // The line goes through printable before the newline is added, so the newline is not part
        // of what it handles.
        text += printable(line, false) + "\n";
    }
    writeTextOutput("-", text);
    finishStandardOutput();
}

}  // namespace

void addFontsCommand(CLI::App& app, Action& action, Detail detail) {
    auto faces = std::make_shared<std::vector<std::string>>();
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* command = app.add_subcommand("fonts", "list the font faces and the installed font each is drawn with");
    // A summary needs the name and description alone, so no options or callback are set up.
    if (detail == Detail::Summary) return;
    command->add_option("face", *faces, "face names to resolve (default: every Windows face name the library knows)")
        ->type_name("FACE");
    command->add_option("--font-file", *files, "a font file to use as well, by the family names it declares")
        ->type_name("FILE");
    command->footer("Example: kelvarion fonts 仿宋 方正小标宋简体");
    command->callback([faces, files, &action] {
        action = [faces, files] {
            // Font files are added before the faces are resolved, so that resolving can take them
            // into account; the reverse order would list the faces without them.
            addFontFiles(*files);
            listFonts(*faces);
        };
    });
}

}  // namespace kelvarion::cli
