// vondrel-damgen: a 3D terrain dataset from a synthetic height grid.
//   vondrel-damgen DIR NAME [plane|paraboloid] [--supertile] [--jp2]
// writes DIR/NAME.DDS, its tiles under DIR/3D/, DIR/NAME.D2T and the photo
// DIR/3D/TopDown/AERIALPHOTO00001.tpg.
#include "tools/dam_writer.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR NAME [plane|paraboloid] [--supertile] [--jp2]\n", argv[0]);
        return 2;
    }
    DamGenSpec s;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "paraboloid") == 0)
            s.shape = DAMGEN_PARABOLOID;
        else if (std::strcmp(argv[i], "plane") == 0)
            s.shape = DAMGEN_PLANE;
        else if (std::strcmp(argv[i], "--supertile") == 0)
            s.supertile = true;
        else if (std::strcmp(argv[i], "--jp2") == 0)
            s.rgbCodec = 1;
        else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    const std::string err = DAMGEN_sWrite(s, argv[1], argv[2]);
    if (!err.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
        return 1;
    }
    return 0;
}
