#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "cli/errors.h"
#include "commands/commands.h"
#include "cli/interface_context.h"
#include "kelvarion.h"
#include "kelvarion_seal.h"
#include "output/output_file.h"
#include "descriptions/seal_drawing.h"
#include "cli/seal_options.h"
#include "cli/store_problem.h"
#include "cli/template_names.h"
#include "cli/gbk_text.h"

namespace kelvarion::cli {

namespace {

constexpr int32_t kPreviewSide = 64;
constexpr uint64_t kRecordSize = 6132;  // bytes of one template in the store

struct TemplateOptions {
    std::string name;
    std::string newName;  // rename
    std::string path;    // a file: the import's text, a backup, a restore
    std::string output = "-";
    std::string previews;
    SealOptions seal;
};

// The store keeps what MakeSeal draws: what a seal says beyond that is
// named and left out.
void warnStylesNotKept(const SealDescription& seal, const std::string& where) {
    if (seal.styles.empty()) return;
    std::string fields;
    for (const StyleField& field : styleFields()) {
        const nlohmann::ordered_json value = sealToJson(seal)[field.key];
        const bool set = value.is_string() ? !value.get<std::string>().empty() : value.get<double>() != 0;
        if (!set) continue;
        if (!fields.empty()) fields += ", ";
        fields += field.key;
    }
    warn(where + " keeps one face and weight for the texts, no sequence number and an inner border as wide as the "
                 "border: " + fields + " not kept");
}

void saveSeal(const std::string& name, const SealDescription& seal) {
    storedTemplateName(name);  // a bad name is bad usage before anything is drawn
    EmblemRegistry emblems;
    const uint32_t number = emblems.emblemNumber(seal);
    const InkImage image = drawSeal(seal, number);
    const bool legacy = hasLegacyTemplate(name);
    warnStylesNotKept(seal, "the template store");
    saveTemplate(name, seal, number, image);
    if (number != 0 && seal.emblem != kStarEmblem) {
        // The store keeps an emblem as a number only.
        warn("the template store cannot keep the picture " + inQuotes(printable(seal.emblem)) +
             ": the template keeps only an emblem number and comes back with the star (give --emblem again "
             "when drawing it)");
    }
    if (legacy) {
        warn("the store also holds an earlier record of " + inQuotes(name) +
             " with its name in UTF-8; the new record, in GBK, is the one found from now on");
    }
}

struct HostDc {
    HDC dc;
    ~HostDc() { DeleteHostDc(dc); }
};

void listTemplates(const TemplateOptions& options) {
    const bool previews = !options.previews.empty();
    if (previews) {
        std::error_code error;
        std::filesystem::create_directories(options.previews, error);
        if (!std::filesystem::is_directory(options.previews, error)) {
            throw OperationError("--previews: cannot create the directory " + inQuotes(options.previews));
        }
    }
    // GetPreview is the store's only listing: it gives each name and paints
    // the preview, which is kept only when asked for. The previews appear and
    // the listing is printed only once every preview is written.
    const HostDc preview{CreateHostDc(kPreviewSide, kPreviewSide)};
    if (preview.dc == nullptr) throw OperationError("cannot create a DC for the previews");
    std::vector<std::pair<std::string, std::string>> files;  // path, PNG
    std::string listing;
    char name[256];
    for (int32_t index = 0; GetPreview(index, name, preview.dc) != 0; ++index) {
        name[sizeof name - 1] = '\0';
        std::string line = std::to_string(index) + "\t" + readableTemplateName(name);
        if (previews) {
            const std::string path =
                (std::filesystem::path(options.previews) / (std::to_string(index) + ".png")).string();
            // The painted preview, opaque, as the library's PNG.
            std::vector<uint8_t> rgba(static_cast<std::size_t>(kPreviewSide) * kPreviewSide * 4);
            for (int32_t y = 0; y < kPreviewSide; ++y) {
                for (int32_t x = 0; x < kPreviewSide; ++x) {
                    const uint32_t colour = GetHostPixel(preview.dc, x, y);
                    uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kPreviewSide + x) * 4];
                    p[0] = colour & 0xFF;
                    p[1] = (colour >> 8) & 0xFF;
                    p[2] = (colour >> 16) & 0xFF;
                    p[3] = 0xFF;
                }
            }
            kelvarion_image image{};
            image.width = image.height = kPreviewSide;
            image.stride = static_cast<std::size_t>(kPreviewSide) * 4;
            image.format = KELVARION_FORMAT_RGBA;
            image.colour = static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
            image.pixels = rgba.data();
            files.emplace_back(path, imageFile(image, KELVARION_FILE_PNG));
            line += "\t" + path;
        }
        listing += line + "\n";
    }
    // The listing ends at the first index GetPreview has no record for, or
    // when the store cannot be read.
    throwIfStoreProblem(storeLocation(), StoreUse::Read);
    // Every preview's place is looked at before any is written, so that a
    // list that cannot write them all writes none.
    for (const auto& [path, png] : files) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            throw OperationError("cannot write " + inQuotes(path) + ": it is a directory");
        }
    }
    for (const auto& [path, png] : files) writeOutput(path, png);
    writeTextOutput("-", listing);
    finishStandardOutput();
}

void backupStore(const std::string& path) {
    throwIfStoreProblem(storeLocation(), StoreUse::Read);
    std::error_code error;
    if (!std::filesystem::exists(storeLocation(), error)) {
        throw OperationError("there is no template store to back up (" + inQuotes(storeLocation()) + ")");
    }
    if (BackupTemplate(path.c_str()) == 0) {
        throwIfStoreProblem(storeLocation(), StoreUse::Read);
        throw OperationError("cannot write the backup " + inQuotes(path));
    }
}

void restoreStore(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        throw OperationError("cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw OperationError("cannot restore " + inQuotes(path) + ": not a file");
    // The library takes any file as a store; one that is not whole records
    // is not one of its stores, and would corrupt every later save.
    if (static_cast<uint64_t>(status.st_size) % kRecordSize != 0) {
        throw OperationError(inQuotes(path) + " is not a template store: its " + std::to_string(status.st_size) +
                             " bytes are not a whole number of " + std::to_string(kRecordSize) + "-byte templates");
    }
    if (RestoreTemplate(path.c_str()) == 0) {
        throwIfStoreProblem(storeLocation(), StoreUse::Write);
        throw OperationError("cannot restore the template store " + inQuotes(storeLocation()) + " from " + inQuotes(path));
    }
}

// A change through the library's UTF-8 interface, which keeps names in
// GBK and finds names an earlier version stored in UTF-8 as well.
void changeTemplate(const std::function<kelvarion_status(kelvarion_context*)>& change) {
    struct ContextDeleter {
        void operator()(kelvarion_context* context) const { kelvarion_context_free(context); }
    };
    kelvarion_context* made = nullptr;
    if (kelvarion_context_create(&made) != KELVARION_OK) throw OperationError("out of memory");
    const std::unique_ptr<kelvarion_context, ContextDeleter> context(made);
    const kelvarion_status status = change(context.get());
    if (status == KELVARION_OK) return;
    // The library names the argument ("name: ...", "to: ...").
    std::string message = kelvarion_context_message(context.get());
    for (const auto& [field, said] : {std::pair<std::string, std::string>{"name: ", "the template name: "},
                                      std::pair<std::string, std::string>{"to: ", "the new name: "}}) {
        if (message.compare(0, field.size(), field) == 0) message = said + message.substr(field.size());
    }
    if (status == KELVARION_ERROR_BAD_ARGUMENT || status == KELVARION_ERROR_SIZE_LIMIT) throw UsageError(message);
    if (status == KELVARION_ERROR_IO) throwIfStoreProblem(storeLocation(), StoreUse::Write);
    throw OperationError(message);
}

CLI::App* addNamed(CLI::App& parent, std::shared_ptr<TemplateOptions> options, const char* name,
                   const char* description) {
    CLI::App* command = parent.add_subcommand(name, description);
    command->add_option("name", options->name, "the template's name (at most 255 bytes in GBK)")
        ->required()
        ->type_name("TEXT");
    return command;
}

}  // namespace

void addTemplateCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<TemplateOptions>();
    CLI::App* group = app.add_subcommand("template", "keep seals by name in the template store");
    if (detail == Detail::Summary) return;
    group->require_subcommand(1);
    group->footer("The store is $XDG_DATA_HOME/kelvarion/ZUMKelvarion.dat (default ~/.local/share/...).\n"
                  "Names are kept in GBK, as the library's other hosts keep them.\n"
                  "It keeps an emblem only as a number: a round seal stored with an emblem comes\n"
                  "back with the star; give --emblem again for a picture of your own.");

    CLI::App* save = addNamed(*group, options, "save", "draw a seal and store it under a name (replacing one of that name)");
    addSealOptions(*save, options->seal);
    save->callback([options, &action] {
        action = [options] {
            const SealDescription seal = resolveSeal(options->seal);
            checkSealLayout(seal, options->seal);
            saveSeal(options->name, seal);
        };
    });

    CLI::App* load = addNamed(*group, options, "load", "print a stored seal as a JSON description");
    load->add_option("-o,--output", options->output, "the JSON file (default: standard output)")->type_name("FILE");
    load->callback([options, &action] {
        action = [options] {
            writeTextOutput(options->output, sealToJson(loadTemplate(options->name)).dump(2) + "\n");
            if (options->output == "-") finishStandardOutput();
        };
    });

    CLI::App* remove = addNamed(*group, options, "delete", "remove a stored seal (the ones after it move up)");
    remove->callback([options, &action] {
        action = [options] {
            changeTemplate([&](kelvarion_context* context) {
                return kelvarion_template_delete(context, nullptr, options->name.c_str());
            });
        };
    });

    CLI::App* rename = addNamed(*group, options, "rename", "give a stored seal another name");
    rename->add_option("new-name", options->newName, "its new name")->required()->type_name("TEXT");
    rename->callback([options, &action] {
        action = [options] {
            changeTemplate([&](kelvarion_context* context) {
                return kelvarion_template_rename(context, nullptr, options->name.c_str(), options->newName.c_str());
            });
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
            const std::string source = options->path == "-" ? "standard input" : options->path;
            storedTemplateName(options->name);
            const SealDescription seal = sealFromTemplateText(readFile(options->path, "import"), source);
            validateSeal(seal);
            checkSealLayout(seal, options->seal);
            saveSeal(options->name, seal);
        };
    });

    CLI::App* backup = group->add_subcommand("backup", "copy the whole store to a file");
    backup->add_option("file", options->path, "the copy to write")->required()->type_name("FILE");
    backup->callback([options, &action] { action = [options] { backupStore(options->path); }; });

    CLI::App* restore = group->add_subcommand("restore", "replace the whole store with a copy");
    restore->add_option("file", options->path, "a copy made by backup")->required()->type_name("FILE");
    restore->callback([options, &action] { action = [options] { restoreStore(options->path); }; });
}

}  // namespace kelvarion::cli
