// Draws every case of the table through the Linux stand-in of GDI and
// writes the canvases as PBM files:  standin_probe OUTDIR [NAME-PREFIX]
#include <sys/stat.h>

#include "frame/gdi.h"

using namespace kelvarion::gdi;
#define KV_OBJ(h) asObject(h)
#define KV_FACE(p) (p)
#include "../common/draw.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: standin_probe OUTDIR [NAME-PREFIX]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    mkdir(dir.c_str(), 0755);
    const HDC screen = GetWindowDC(GetDesktopWindow());
    int written = 0;
    for (const probe::Case& c : probe::allCases()) {
        if (c.name.compare(0, only.size(), only) != 0) continue;
        const auto rows = probe::render(screen, c, [](HDC, const probe::Op&) {});
        if (rows.empty() || !probe::writePbm(dir + "/" + c.name + ".pbm", c, rows)) {
            std::fprintf(stderr, "%s: not drawn\n", c.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d cases written to %s\n", written, dir.c_str());
    return 0;
}
