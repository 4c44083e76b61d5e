// imagegen: writes the editor's five images as PNG files.
//
//   imagegen OUTPUT_FOLDER      (the images live in src/resources/images)

#include "ImageGen.h"
#include "common/Files.h"

#include <cstdio>
#include <string>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: imagegen OUTPUT_FOLDER\n");
        return 2;
    }

    const std::string folder = argv[1];

    for (const auto& image : imagegen::generateImages())
    {
        const auto bytes = imagegen::encodePng (image);
        const std::string path = folder + "/" + image.name + ".png";

        if (! writeFile (path, bytes))
        {
            std::fprintf (stderr, "imagegen: cannot write %s\n", path.c_str());
            return 1;
        }

        std::printf ("%-10s %3d x %3d  %7zu bytes\n", image.name.c_str(), image.width, image.height, bytes.size());
    }

    return 0;
}
