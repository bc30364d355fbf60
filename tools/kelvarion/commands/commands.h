// The subcommands. Each adds itself to the application and sets `action` to
// its work when it is the one chosen; the work reports failure by throwing
// UsageError or OperationError.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace kelvarion::cli {

using Action = std::function<void()>;

// How much of a command to add: the whole of it, or only its name and
// summary, which is all that the list of commands shows. Only the command
// that runs needs its options; the others cost nothing but their names.
enum class Detail { Whole, Summary };

void addRenderCommand(CLI::App& app, Action& action, Detail detail);
void addPresetsCommand(CLI::App& app, Action& action, Detail detail);
void addTemplateCommand(CLI::App& app, Action& action, Detail detail);
void addSignCommand(CLI::App& app, Action& action, Detail detail);
void addFontsCommand(CLI::App& app, Action& action, Detail detail);
void addStampCommand(CLI::App& app, Action& action, Detail detail);
void addDatasetCommand(CLI::App& app, Action& action, Detail detail);
void addCheckCommand(CLI::App& app, Action& action, Detail detail);
void addVerifyCommand(CLI::App& app, Action& action, Detail detail);
void addCompleteSignatureCommand(CLI::App& app, Action& action, Detail detail);
void addServeCommand(CLI::App& app, Action& action, Detail detail);

}  // namespace kelvarion::cli
