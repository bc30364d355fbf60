#include "store/store_path.h"

#include "store/platform_file.h"

namespace kelvarion::store {

std::string storeDirectory(const char* storePath) {
    const std::string path = storePath;
    std::size_t separator = std::string::npos;
    for (std::size_t k = path.size(); k-- > 0;) {
        if (isSeparator(path[k])) {
            separator = k;
            break;
        }
    }
    if (path.empty()) return {};
    // A bare file name lies in the working directory.
    if (separator == std::string::npos) return ".";
    return path.substr(0, separator == 0 ? 1 : separator);
}

}  // namespace kelvarion::store
