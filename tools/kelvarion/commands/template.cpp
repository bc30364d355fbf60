/*
 * Keeps seals by name in the library's template store and moves them in and out as JSON, Base64
 * text, preview images or whole copies of the store. The subcommands share one options object;
 * parsing fills it and sets an action, which the caller runs later. Seals from outside are checked
 * before they are stored, so a refused one leaves the store as it was. Library calls made here go
 * through the shared interface context, and their failures are turned into the command's own
 * errors.
 */
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <vector>

#include "cli/errors.h"
#include "cli/interface_context.h"
#include "cli/seal_options.h"
#include "cli/store_problem.h"
#include "cli/utf8_text.h"
#include "commands/commands.h"
#include "descriptions/seal_drawing.h"
#include "kelvarion_seal.h"
#include "output/output_file.h"

namespace kelvarion::cli {

namespace {

// One object serves all the subcommands. That works because exactly one of them runs at a time, so
// name, path and output can each mean what that subcommand needs.
struct TemplateOptions {
    std::string name;
    std::string newName;  // rename
    std::string path;    // a file: the import's text, a backup, a restore
    std::string output = "-";
    std::string previews;
    SealOptions seal;
};

// The library allocates the list, so the library has to free it. Through unique_ptr this also
// happens when encoding or writing a preview throws.
struct ListDeleter {
    void operator()(kelvarion_template_list* list) const { kelvarion_template_list_free(list); }
};

// Each line is the index, a tab and the name, with a further tab and the PNG's path when previews
// are asked for. Lines and encoded images are gathered in memory first, and output starts after
// the loop.
void listTemplates(const TemplateOptions& options) {
    const bool previews = !options.previews.empty();
    if (previews) {
        std::error_code error;
        std::filesystem::create_directories(options.previews, error);
        // The result of the creation is not looked at: what counts is whether a directory is there
        // now. One that existed before is fine, and a plain file of that name is caught.
        if (!std::filesystem::is_directory(options.previews, error)) {
            throw OperationError("--previews: cannot create the directory " + inQuotes(options.previews));
        }
    }
    // The whole store read at once, under its lock: one consistent view
    // however other processes change it meanwhile. The previews appear and
    // the listing is printed only once every preview is written.
    kelvarion_template_list* read = nullptr;
    const kelvarion_status status = kelvarion_template_list_all(interfaceContext(), nullptr, &read);
    if (status != KELVARION_OK) throwStoreFailure(status, StoreUse::Read);
    const std::unique_ptr<kelvarion_template_list, ListDeleter> list(read);
    std::vector<std::pair<std::string, std::string>> files;  // path, PNG
    std::string listing;
    for (std::size_t i = 0; i < list->count; ++i) {
        const kelvarion_template& item = list->templates[i];
        std::string line = std::to_string(item.index) + "\t" + printable(item.name);
        if (previews) {
            // Files are named by the store's index, not by the seal's name, so no character of a
            // name can reach the path. After a deletion the later seals move up, and the same
            // number may then mean another seal.
            const std::string path =
                (std::filesystem::path(options.previews) / (std::to_string(item.index) + ".png")).string();
            // The preview tinted as GetPreview paints it, opaque: each ink
            // level a step of the palette from white to the seal colour.
            const uint32_t colour = item.seal->colour;
            // The colour is 0xRRGGBB and is taken apart in the order the RGBA pixels need.
            const unsigned ink[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
            std::vector<uint8_t> rgba(static_cast<std::size_t>(KELVARION_PREVIEW_SIDE) * KELVARION_PREVIEW_SIDE * 4);
            // One preview byte makes one pixel of four bytes. The preview array must therefore
            // hold KELVARION_PREVIEW_SIDE squared bytes, or the writes would not fit the buffer
            // above.
            for (std::size_t p = 0; p < sizeof item.preview; ++p) {
                const unsigned level = item.preview[p];
                // Level 0 gives 255, white, and level 255 the ink itself. With ink 200 and level
                // 128, 200 * 128 / 255 is 100, and 100 + 255 - 128 is 227. The first term is never
                // above level, so the sum stays within 0 to 255.
                for (int c = 0; c < 3; ++c) rgba[4 * p + c] = static_cast<uint8_t>(ink[c] * level / 255 + 255 - level);
                rgba[4 * p + 3] = 0xFF;
            }
            kelvarion_image image{};
            image.width = image.height = KELVARION_PREVIEW_SIDE;
            image.stride = static_cast<std::size_t>(KELVARION_PREVIEW_SIDE) * 4;
            image.format = KELVARION_FORMAT_RGBA;
            image.colour = colour;
            // The image only borrows the pixels, which go at the end of this turn; what is kept in
            // files is the encoded PNG.
            image.pixels = rgba.data();
            files.emplace_back(path, imageFile(image, KELVARION_FILE_PNG));
            line += "\t" + path;
        }
        listing += line + "\n";
    }
    // Every preview's place is looked at before any is written, so that a
    // list that cannot write them all writes none.
    for (const auto& [path, png] : files) {
        std::error_code error;
        // With the error code a path that does not exist yet simply gives false and does not
        // throw. An existing plain file passes too.
        if (std::filesystem::is_directory(path, error)) {
            throw OperationError("cannot write " + inQuotes(path) + ": it is a directory");
        }
    }
    for (const auto& [path, png] : files) writeOutput(path, png);
    writeTextOutput("-", listing);
    finishStandardOutput();
}

// A store call of the library on its own store; its failure in the
// command's words.
void storeCall(kelvarion_status status, StoreUse use) {
    // The library call is made in the argument, so it has already run by now; use tells the
    // failure whether the store was being read or written.
    if (status != KELVARION_OK) throwStoreFailure(status, use);
}

// A backup or a restore: a file that cannot be one (a directory, a device,
// a file that is no store) is a failed operation on that file.
void fileCall(kelvarion_status status, StoreUse use) {
    // Only a bad argument is treated as a fault of the named file. Success and every other status
    // go to storeCall.
    if (status != KELVARION_ERROR_BAD_ARGUMENT) return storeCall(status, use);
    std::string message = interfaceMessage();
    // The library's field name is cut off, six characters with its colon and space, because the
    // user gave a file and no option called path.
    if (message.rfind("path: ", 0) == 0) message.erase(0, 6);
    throw OperationError(message);
}

// The name is bound by reference into the shared options, and this function sets no callback. The
// caller has to add one that captures the pointer, which keeps the bound field alive.
CLI::App* addNamed(CLI::App& parent, std::shared_ptr<TemplateOptions> options, const char* name,
                   const char* description) {
    CLI::App* command = parent.add_subcommand(name, description);
    command->add_option("name", options->name, "the template's name (UTF-8, at most 255 bytes as the store keeps it)")
        ->required()
        ->type_name("TEXT");
    return command;
}

}  // namespace

void addTemplateCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<TemplateOptions>();
    CLI::App* group = app.add_subcommand("template", "keep seals by name in the template store");
    if (detail == Detail::Summary) return;
    // Exactly one subcommand must be given; the shared options rely on it.
    group->require_subcommand(1);
    group->footer("The store is $XDG_DATA_HOME/kelvarion/ZUMKelvarion.dat (default ~/.local/share/...).\n"
                  "Names are UTF-8; the store keeps them as the library's other hosts do (in GBK).\n"
                  "It keeps an emblem only as a number: a round seal stored with an emblem comes\n"
                  "back with the star; give --emblem again for a picture of your own.");

    CLI::App* save = addNamed(*group, options, "save", "draw a seal and store it under a name (replacing one of that name)");
    addSealOptions(*save, options->seal);
    save->callback([options, &action] {
        action = [options] {
            // Resolving and the layout check both come before the save and throw on a bad seal, so
            // the template of that name is replaced only by one that passed.
            const SealDescription seal = resolveSeal(options->seal);
            checkSealLayout(seal, options->seal);
            saveTemplate(options->name, seal);
        };
    });

    CLI::App* load = addNamed(*group, options, "load", "print a stored seal as a JSON description");
    load->add_option("-o,--output", options->output, "the JSON file (default: standard output)")->type_name("FILE");
    load->callback([options, &action] {
        action = [options] {
            // The seal is loaded and turned into text before writeTextOutput is entered, so an
            // unknown name leaves an existing output file alone.
            writeTextOutput(options->output, sealToJson(loadTemplate(options->name)).dump(2) + "\n");
            if (options->output == "-") finishStandardOutput();
        };
    });

    CLI::App* remove = addNamed(*group, options, "delete", "remove a stored seal (the ones after it move up)");
    remove->callback([options, &action] {
        action = [options] {
            storeCall(kelvarion_template_delete(interfaceContext(), nullptr, options->name.c_str()), StoreUse::Write);
        };
    });

    CLI::App* rename = addNamed(*group, options, "rename", "give a stored seal another name");
    // Positionals are filled in the order they are added: addNamed has put the old name first, so
    // this is the second word.
    rename->add_option("new-name", options->newName, "its new name")->required()->type_name("TEXT");
    rename->callback([options, &action] {
        action = [options] {
            storeCall(kelvarion_template_rename(interfaceContext(), nullptr, options->name.c_str(),
                                                options->newName.c_str()),
                      StoreUse::Write);
        };
    });

    CLI::App* list = group->add_subcommand("list", "list the stored seals: index and name");
    list->add_option("--previews", options->previews,
                     "also write each 64 x 64 preview as DIR/INDEX.png")
        ->type_name("DIR");
    list->callback([options, &action] { action = [options] { listTemplates(*options); }; });

    CLI::App* exportText = addNamed(*group, options, "export", "print a stored seal as template Base64 text");
    exportText->add_option("-o,--output", options->output, "the text file (default: standard output)")->type_name("FILE");
    exportText->callback([options, &action] {
        action = [options] {
            writeTextOutput(options->output, storedTemplateText(options->name) + "\n");
            if (options->output == "-") finishStandardOutput();
        };
    });

    CLI::App* importText = addNamed(*group, options, "import", "store a seal given as template Base64 text");
    importText->add_option("file", options->path, "the text file, \"-\" for standard input")->required()->type_name("FILE");
    importText->callback([options, &action] {
        action = [options] {
            // Used only to name the origin of the text in messages, where a bare "-" would say
            // little.
            const std::string source = options->path == "-" ? "standard input" : options->path;
            const SealDescription seal = sealFromTemplateText(readFile(options->path, "import"), source);
            // The seal comes from text and not from options, so resolveSeal is not used and the
            // validation is called here. This subcommand has no seal options, so the layout check
            // gets them at their defaults.
            validateSeal(seal);
            checkSealLayout(seal, options->seal);
            saveTemplate(options->name, seal);
        };
    });

    CLI::App* backup = group->add_subcommand("backup", "copy the whole store to a file");
    backup->add_option("file", options->path, "the copy to write")->required()->type_name("FILE");
    backup->callback([options, &action] {
        action = [options] {
            // A backup only reads the store, though it writes a file; the restore below is the one
            // that counts as a write.
            fileCall(kelvarion_template_backup(interfaceContext(), nullptr, options->path.c_str()), StoreUse::Read);
        };
    });

    CLI::App* restore = group->add_subcommand("restore", "replace the whole store with a copy");
    restore->add_option("file", options->path, "a copy made by backup")->required()->type_name("FILE");
    restore->callback([options, &action] {
        action = [options] {
            fileCall(kelvarion_template_restore(interfaceContext(), nullptr, options->path.c_str()), StoreUse::Write);
        };
    });
}

}  // namespace kelvarion::cli
