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

void addRenderCommand(CLI::App& app, Action& action);
void addPresetsCommand(CLI::App& app, Action& action);
void addTemplateCommand(CLI::App& app, Action& action);
void addSignCommand(CLI::App& app, Action& action);
void addFontsCommand(CLI::App& app, Action& action);

}  // namespace kelvarion::cli
