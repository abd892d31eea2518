// An EOR mesh, read and drawn in front of a camera with every texture frame.
#include "core/data/FormatError.hpp"
#include "core/data/Framebuffer.hpp"
#include "core/render/Compositor.hpp"
#include "core/render/EORMesh.hpp"
#include "fuzz/Harness.hpp"
#include "fuzz/Seeds.hpp"
#include "fuzz/harnesses/FigureSeeds.hpp"

using namespace tarnveil;

namespace eor_mesh_harness {

namespace {

// The mesh is read before anything is drawn, so a FormatError from its constructor skips the whole
// render.
bool run(ByteView input) {
    try {
        auto mesh = std::make_shared<const EORMesh>(input);
        DrawFigure figure{"FUZZ", mesh, {}, {}};
        // One world vertex is pushed per mesh vertex in the same order, so mesh indices hold for
        // figure.world too; a vertex at (1, 2, 3) lands at (1, 402, 3).
        for (const Vec3& v : mesh->verts) figure.world.push_back({v[0], v[1] + 400, v[2]});
        // The key is at most eight characters; textures whose names agree that far share one
        // entry.
        for (const EORTexture& t : mesh->textures) figure.anim[t.name.substr(0, 8)] = 1;
        Camera camera;
        camera.name = "FRONT";
        camera.rows = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
        const Compositor compositor;
        Framebuffer fb;
        compositor.render(camera, {figure}, {}, {}, fb);
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

std::vector<Bytes> seeds() {
    std::vector<Bytes> out = fuzz::seedFiles("ITEMS", "IFF");
    out.push_back(fuzz::seedFigure().mesh.build());
    return out;
}

} // namespace

TARNVEIL_FUZZ_HARNESS("eor_mesh", run, seeds);

} // namespace eor_mesh_harness
