// kelvarion dataset: labelled, aged seals for recognition research.
#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/dataset_run.h"

namespace kelvarion::cli {

// Binds the command line to one DatasetJob, which the stored action shares, because runDataset()
// runs after this function has returned. Few values are checked here; most are judged later by
// runDataset() or the data set library.
void addDatasetCommand(CLI::App& app, Action& action, Detail detail) {
    auto job = std::make_shared<DatasetJob>();
    CLI::App* command = app.add_subcommand("dataset", "make a data set of aged, labelled seals (PNG and JSON)");
    if (detail == Detail::Summary) return;
    command->add_option("--count", job->count, "how many samples")->required()->type_name("N");
    command->add_option("--seed", job->seed, "the seed: the same seed gives the same files (default 0)")->type_name("S");
    command->add_option("--out", job->out, "the folder: images/, labels/, rest.json, dataset.json")
        ->required()
        ->type_name("DIR");
    command->add_flag("--resume", job->resume, "go on with the data set already in the folder");
    // The range keeps 0 from being typed, since runDataset() reads a 0 as "not given" and takes
    // every core.
    command->add_option("--threads", job->threads, "threads to make samples on (default: every core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u));
    command->add_option("--dpi", job->dpi, "the images' resolution (default 300)")->type_name("DPI");
    // Each use adds one EFFECT=VALUE text to a list; applySettings() splits it at the equals sign.
    command->add_option("--strength", job->strengths, "an effect's strength, 0 to 1 (repeat for more)")
        ->type_name("EFFECT=VALUE");
    command->add_flag("--plain", job->plain, "no aging: the seals as drawn, on white");
    // Handed on as one text, commas and all; it is not split here.
    command->add_option("--kinds", job->kinds, "only these seal kinds, separated by commas")->type_name("KIND,...");
    command->add_flag("--quiet", job->quiet, "no progress bar");
    // The lists come from the data set library, loaded only when the help
    // is shown.
    command->footer(std::function<std::string()>([] {
        std::string text =
            "Writes images/NNNNNN.png, labels/NNNNNN.json (texts with their polygons, characters with\n"
            "their boxes, the outline and the parameters), rest.json (the ICDAR 2023 ReST form) and\n"
            "dataset.json. Run again with --resume to go on where an interrupted run stopped.\n\n";
        // The help must appear even when the data set library cannot be loaded: the error is
        // dropped and the text goes out without the lists of effects and kinds.
        try {
            text += datasetHelp();
        } catch (const std::exception&) {
        }
        return text + "\nExample: kelvarion dataset --count 10000 --seed 7 --out seals --strength blur=0.6";
    }));
    command->callback([job, &action] { action = [job] { runDataset(*job); }; });
}

}  // namespace kelvarion::cli
