// The sample materials of the main job, built in memory so that tools and
// tests share them.
#pragma once

#include <OrvDecoding/OrvWriter.h>

#include <string>
#include <vector>

namespace orv {
namespace samples {

struct Sample {
    std::string fileName;  // e.g. "car_paint.orv"
    writer::File file;
};

// resolution: texture edge in pixels (the tool uses 512 or more; tests may ask
// for less to stay quick).
std::vector<Sample> makeSampleMaterials(std::uint32_t resolution);

}  // namespace samples
}  // namespace orv
