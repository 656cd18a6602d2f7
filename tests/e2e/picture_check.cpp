// Says whether a picture (a binary PPM of the whole 1280x1024 screen) is one
// the viewer draws: only black and the grid's colour, and the grid as seen
// from the start pose turned by one of the pointer offsets given.
// `gridwalk_picture_check FILE.ppm [DX,DY ...]`; no offset means 0,0.
// Exit status 0 when it is, 1 with the reason when not, 2 on bad input.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame.h"
#include "grid_model.h"

namespace {

// Reads a binary PPM with 8-bit samples, as ImageMagick's `convert x.png
// ppm:` writes it. "" on success, otherwise why not.
std::string readPpm(const char* path, e2e::Frame& frame)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::string(path) + ": cannot open";
    int max_value = 0;
    std::string why;
    if (std::fscanf(file, "P6 %d %d %d", &frame.width, &frame.height, &max_value) != 3 || max_value != 255 ||
        frame.width <= 0 || frame.height <= 0 || std::fgetc(file) == EOF) {
        why = std::string(path) + ": not a binary PPM with 8-bit samples";
    } else {
        const std::size_t count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
        std::vector<unsigned char> rgb(count * 3);
        if (std::fread(rgb.data(), 1, rgb.size(), file) != rgb.size()) {
            why = std::string(path) + ": cut short";
        } else {
            frame.pixels.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                frame.pixels[i] = (static_cast<std::uint32_t>(rgb[3 * i]) << 16) |
                                  (static_cast<std::uint32_t>(rgb[(3 * i) + 1]) << 8) | rgb[(3 * i) + 2];
            }
        }
    }
    std::fclose(file);
    return why;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.ppm [DX,DY ...]\n", argv[0]);
        return 2;
    }
    e2e::Frame frame;
    const std::string error = readPpm(argv[1], frame);
    if (!error.empty()) {
        std::fprintf(stderr, "picture_check: %s\n", error.c_str());
        return 2;
    }
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const std::uint32_t pixel = frame.pixels[i];
        if (pixel != e2e::kBlackRgb && pixel != e2e::kGridRgb) {
            std::printf("pixel (%zu, %zu) is #%06x, neither black nor the grid's colour\n",
                        i % static_cast<std::size_t>(frame.width), i / static_cast<std::size_t>(frame.width), pixel);
            return 1;
        }
    }
    std::vector<std::string> offsets(argv + 2, argv + argc);
    if (offsets.empty()) offsets.emplace_back("0,0");
    std::string differences;
    for (const std::string& offset : offsets) {
        int dx = 0;
        int dy = 0;
        if (std::sscanf(offset.c_str(), "%d,%d", &dx, &dy) != 2) {
            std::fprintf(stderr, "picture_check: %s: not an offset DX,DY\n", offset.c_str());
            return 2;
        }
        const std::string difference = e2e::compareWithGrid(frame, e2e::lookedByPointer(dx, dy));
        if (difference.empty()) {
            std::printf("the grid from the start pose turned by a pointer offset of (%d, %d)\n", dx, dy);
            return 0;
        }
        differences.append("  turned by (").append(offset).append("): ").append(difference).append("\n");
    }
    std::printf("not the grid from the start pose turned by any offset given:\n%s", differences.c_str());
    return 1;
}
