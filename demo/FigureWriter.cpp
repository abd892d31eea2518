/*
 * Writes a figure's files under BODY, with a text file that names the mesh, skeleton, skin and
 * motions.
 */
#include "demo/FigureWriter.hpp"

#include "demo/ColWriter.hpp"
#include "demo/SkeletonWriter.hpp"
#include "demo/SkinWriter.hpp"

namespace tarnveil::fixtures {

std::string FigureWriter::bedText() const {
    std::string text = "; figure " + type + "\r\nREAL = " + type + ".EOR\r\nSKEL = " + type +
                       ".SKL\r\nSKIN = " + type + ".SKN\r\n";
    // Without motions the whole line is left out; with two files, A and B, it reads "LIST = A+B"
    // under the default key.
    if (!motionFiles.empty()) {
        text += motionKey + " = ";
        for (std::size_t i = 0; i < motionFiles.size(); ++i) text += (i ? "+" : "") + motionFiles[i].first;
        text += "\r\n";
    }
    return text;
}

// These names must match those in bedText(), except the COL file, which the text doesn't mention.
void FigureWriter::writeInto(TempGameFolder& folder) const {
    folder.writeText("BODY/" + type + ".BED", bedText());
    folder.write("BODY/" + type + ".EOR", mesh.build());
    folder.write("BODY/" + type + ".SKL", skeletonFile(limbs));
    folder.write("BODY/" + type + ".SKN", skinFile(links));
    for (const auto& [name, motions] : motionFiles) folder.write("BODY/" + name, MotionWriter::file(motions));
    if (col) folder.write("BODY/" + type + ".COL", colFile(*col));
}

} // namespace tarnveil::fixtures
