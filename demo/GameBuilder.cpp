/*
 * Assembles a small set of game data in memory and writes it out as a folder of files. smallGame()
 * makes the base of levels, scripts, figures, rooms and sounds; the with... methods extend it in
 * place and return the same builder for chaining. Several of them look up what the base put there,
 * so they belong on top of it, and those that loop over figures reach just the figures present at
 * that moment. The parts become files in writeInto(), which leaves the builder unchanged; build()
 * gives it a fresh folder.
 */
#include "demo/GameBuilder.hpp"

#include "demo/ExecutableWriter.hpp"
#include "demo/ScriptTokenizer.hpp"

namespace tarnveil::fixtures {

namespace {

MotionWriter motion(const std::string& name, int frameTime, std::vector<std::vector<IVec3>> framesLimbs, int flags = 0) {
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = frameTime;
    w.motion.flags = flags;
    for (auto& limbs : framesLimbs) w.motion.frames.push_back({{0, 0, 0}, {0, 0, 0}, std::move(limbs)});
    return w;
}

// A motion whose frames carry root offsets (x, y, height) and root yaws; the head limb stays still.
MotionWriter rootMotion(const std::string& name, int frameTime, const std::vector<std::pair<IVec3, int>>& frames,
                        int flags = 0, int kind = 0) {
    // The yaw is the third value of the first limb's triple, and each frame has two limbs to suit
    // the BODY and HEAD of figureType().
    MotionWriter w;
    w.motion.name = name;
    w.motion.frameTime = frameTime;
    w.motion.flags = flags;
    w.motion.kind = kind;
    for (const auto& [root, yaw] : frames) w.motion.frames.push_back({root, {0, 0, 0}, {{0, 0, yaw}, {0, 0, 0}}});
    return w;
}

} // namespace

// A trigger box: its second corner at 33, the once flag at 21 and the camera it forces at 45.
Bytes triggerRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, bool once,
                    const std::string& camera) {
    LevelFileWriter box;
    box.object("IMAG", name, lo, hi, 60);
    Bytes r = box.chunks.front().record;
    r[21] = once ? 1 : 0;
    // At most nine bytes go in, at 45 to 53; a longer name is cut, and after a shorter one the
    // bytes stay as object() left them.
    for (std::size_t i = 0; i < camera.size() && i < 9; ++i) r[45 + i] = static_cast<std::uint8_t>(camera[i]);
    return r;
}

// A PHYS box with its flag byte (2: climbable) and material; its last byte is its state.
Bytes physRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, std::uint8_t state,
                 std::uint8_t flags, const std::string& material) {
    LevelFileWriter box;
    box.object("PHYS", name, lo, hi, 60);
    Bytes r = box.chunks.front().record;
    r[21] = flags;
    for (std::size_t i = 0; i < material.size() && i < 9; ++i) r[45 + i] = static_cast<std::uint8_t>(material[i]);
    r.back() = state;
    return r;
}

// A PHYS box; its last byte is its state.
Bytes physRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, std::uint8_t state) {
    LevelFileWriter box;
    box.object("PHYS", name, lo, hi, 60);
    Bytes r = box.chunks.front().record;
    r.back() = state;
    return r;
}

namespace {

Bytes greyPalette() {
    Bytes palette(768, 0);
    // Dividing by four gives six-bit levels from 0 to 63, so four neighbouring indices share one
    // grey: 20 to 23 are all level 5.
    for (std::size_t i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i / 4);
    return palette;
}

CAMWriter room(std::uint8_t colour) {
    CAMWriter cam;
    cam.palette = greyPalette();
    cam.entrySize = 21;
    cam.add({CAMWriter::solid(320, 200, colour)}, "BACK");
    return cam;
}

} // namespace

FigureWriter GameBuilder::figureType(const std::string& type) {
    FigureWriter f;
    f.type = type;
    // One quad over four points; links has one entry per point, so the first two go with BODY and
    // the others with HEAD.
    f.mesh.verts = {{0, 0, 0}, {0, 10, 0}, {5, 10, 0}, {0, 14, 0}};
    f.mesh.quads = {{1, 2, {0, 1, 2, 3}}};
    f.limbs = {{"BODY", -1, {0, 0, 0}, {0, 0, 0}, 10, {0, 0, 0}}, {"HEAD", 0, {0, 0, 0}, {0, 0, 0}, 4, {0, 0, 0}}};
    f.links = {0, 0, 1, 1};
    // Later methods add to motionFiles.front(), so a type must have at least this one file. RUN
    // moves the root by -10 in y per frame, TURN_LEFT adds 8 to the yaw each time, and LAND_SOFT
    // reaches height 0 by way of -20 and -10.
    f.motionFiles = {{type + ".MTN",
                      {motion("STAND", 4, {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}),
                       motion("WALK", 2, {{{0, 0, 0}, {0, 0, 0}}, {{5, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}),
                       motion("DIE", 3, {{{0, 0, 0}, {0, 0, 0}}, {{64, 0, 0}, {0, 0, 0}}, {{128, 0, 0}, {0, 0, 0}}}),
                       rootMotion("RUN", 1, {{{0, 0, 0}, 0}, {{0, -10, 0}, 0}, {{0, -20, 0}, 0}}),
                       rootMotion("TURN_LEFT", 1, {{{0, 0, 0}, 0}, {{0, 0, 0}, 8}, {{0, 0, 0}, 16}}, 1),
                       rootMotion("TURN_RIGHT", 1, {{{0, 0, 0}, 0}, {{0, 0, 0}, -8}, {{0, 0, 0}, -16}}, 1),
                       rootMotion("ATK_STAND", 4, {{{0, 0, 0}, 0}, {{0, 0, 0}, 0}}),
                       rootMotion("ATK_M4", 1, {{{0, 0, 0}, 0}, {{0, 0, 0}, 8}, {{0, 0, 0}, 16}}, 1),
                       rootMotion("ATK_M6", 1, {{{0, 0, 0}, 0}, {{0, 0, 0}, -8}, {{0, 0, 0}, -16}}, 1),
                       rootMotion("ATK_H1", 2, {{{0, 0, 0}, 0}, {{0, -6, 0}, 0}, {{0, -12, 0}, 0}}, 0, 1),
                       rootMotion("ATK_F9", 2, {{{0, 0, 0}, 0}, {{0, 0, 0}, 0}}, 0, 1),
                       rootMotion("CLIMB", 2, {{{0, 0, 0}, 0}, {{0, -5, 40}, 0}, {{0, -10, 80}, 0}}, 2),
                       rootMotion("LAND_SOFT", 1, {{{0, 0, -20}, 0}, {{0, 0, -10}, 0}, {{0, 0, 0}, 0}})}}};
    return f;
}

GameBuilder GameBuilder::smallGame() {
    GameBuilder g;
    g.captionFont.addSolid(128, 4, 6, 15);
    g.smallFont.addSolid(128, 3, 5, 15);
    g.defs.var("_difficulty_level", "1").define("_TRUE", "1");
    g.sounds.add("STEP", {1, 2, 3, 4}).add("DOOR", {5, 6, 7, 8});

    // withHands() searches this text for the GUARD heading followed by a newline, so that line
    // must keep its exact form.
    g.scripts["FIGURES.SCP"] = "{GUARD\n"
                               "<EXTENT = 10 20 30>\n"
                               "<MY_SPEED = 600>\n"
                               "<ELASTICITY = \"150\">\n"
                               "}\n"
                               "{KAI\n"
                               "<EXTENT = 12 12 40>\n"
                               "<IS_BOUNCY = 1>\n"
                               "}\n";
    g.scripts["TITLE.SCP"] = "{TITLE_LOAD\nCREATEITEM \"TORCH\"\nWAIT 1\n}\n{GUARD_AI\nWAIT 5\n}\n";
    g.scripts["SECOND.SCP"] = "{SECOND_LOAD\nWAIT 1\n}\n";
    // Level lists name scripts with the ending .scr though the map keys above end in .SCP, and
    // both must be kept in step by hand. FIGURES.SCP is in neither list.
    g.levelScripts["TITLE"] = {"TITLE.scr"};
    g.levelScripts["SECOND"] = {"SECOND.scr"};

    LevelFileWriter title;
    LevelFileWriter::CameraRecord cam1;
    cam1.name = "CAM1";
    cam1.pos = {0, -500, 100};
    LevelFileWriter::CameraRecord cam2;
    cam2.name = "CAM2";
    cam2.pos = {0, 1500, 100};
    title.camera(cam1).camera(cam2);
    title.add("PHYS", physRecord("ROOM", {-1000, -1000, 0}, {1000, 1000, 500}, 0));
    // TABLE names its higher corner first, so a reader of the record can't take the first corner
    // as the lower one.
    title.add("PHYS", physRecord("TABLE", {200, 200, 50}, {100, 100, 0}, 1));
    // The box covers y from 900 to 1000, so the EXIT point at (0, 950, 0) lies inside it, and it
    // names the second camera of this level.
    title.add("IMAG", triggerRecord("DOOR", {-50, 900, 0}, {50, 1000, 200}, true, "CAM2"));
    title.object("WAYP", "START", {0, 0, 0}, {0, 0, 0}); // a point: both corners on it
    title.object("WAYP", "EXIT", {0, 950, 0}, {0, 950, 0});

    ObjRecWriter guard1 = ObjRecWriter::figure("GUARD", "GUARD1");
    guard1.pos = {300, 0, 0};
    guard1.flags = 1;
    // The values are scaled by 256, so this is a half turn about the height axis; the sword below
    // has a quarter turn.
    guard1.matrix = {-256, 0, 0, 0, -256, 0, 0, 0, 256};
    guard1.locals = {40, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    guard1.viewCams = {"CAM1"};
    guard1.aiName = "GUARD";
    guard1.motion = "STAND";
    title.add("FIGR", guard1.build());

    ObjRecWriter guard2 = ObjRecWriter::figure("GUARD", "GUARD2");
    guard2.pos = {-300, 0, 0};
    guard2.flags = 4;
    guard2.aiOff = 1;
    title.add("FIGR", guard2.build());

    ObjRecWriter sword = ObjRecWriter::item("SWORD");
    sword.pos = {10, 20, 0};
    sword.locals = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    sword.matrix = {0, -256, 0, 256, 0, 0, 0, 0, 256};
    title.add("ITEM", sword.build());

    // This key is held: it gives a holder and a hand where the other items give a position.
    ObjRecWriter key = ObjRecWriter::item("KEY");
    key.holder = 8;
    key.hand = "rthand";
    title.add("ITEM", key.build());

    ObjRecWriter spare = ObjRecWriter::item("KEY");
    spare.inst = "SPAREKEY";
    spare.pos = {0, 0, 30};
    spare.flags = 4;
    title.add("ITEM", spare.build());
    // The map gets a copy, so the level must be finished before this line; changes to title
    // afterwards would not reach g.
    g.levels["TITLE"] = title;

    LevelFileWriter second;
    LevelFileWriter::CameraRecord cam3;
    cam3.name = "CAM3";
    second.camera(cam3);
    second.object("WAYP", "ARRIVE", {5, 5, 0}, {5, 5, 0});
    ObjRecWriter warden = ObjRecWriter::figure("GUARD", "WARDEN");
    warden.pos = {50, 50, 0};
    second.add("FIGR", warden.build());
    g.levels["SECOND"] = second;

    // Each camera placed in a level has a room archive under its own name, filled with its own
    // colour index so that pictures can be told apart.
    g.rooms["CAM1"] = room(20);
    g.rooms["CAM2"] = room(40);
    g.rooms["CAM3"] = room(60);
    g.figures = {figureType("KAI"), figureType("GUARD")};

    g.monitors.push_back(MonitorWriter::optionsScreen());
    g.monitors.push_back(MonitorWriter("MAP").element("PINS", 40, 30, 6, 4, 3, 50));
    g.files["DATA/PALETTE.IFF"] = paletteFile(greyPalette());
    EORWriter candle;
    candle.verts = {{0, 0, 0}, {8, 0, 0}, {0, 0, 8}};
    candle.tris = {{0, 9, {0, 1, 2}}};
    // A different value in each of the 16 texels, 30 to 44 and then 255, makes a flipped or
    // transposed picture visible.
    Bytes glass(16);
    for (std::size_t i = 0; i < glass.size(); ++i) glass[i] = static_cast<std::uint8_t>(30 + i);
    glass[15] = 255;
    // Bytes(4, 70) with round brackets means four bytes of value 70, one 2 by 2 picture; FLAME has
    // two such pictures.
    candle.textures = {{"GLASS", 4, 4, {glass}, false}, {"FLAME", 2, 2, {Bytes(4, 70), Bytes(4, 71)}, true}};
    g.itemMeshes["CANDLE"] = candle;
    g.optionTexts = optionsTextTable();
    g.monitorTexts["E"] = {{"CREDITS", optionsCredits("E")}};
    g.monitorTexts["G"] = {{"CREDITS", optionsCredits("G")}};
    return g;
}

GameBuilder& GameBuilder::withCourse() {
    // The reference is into the map, so the additions land in the stored level. New boxes go
    // behind the present objects, and the yard starts at x 20000, far outside ROOM, which ends at
    // 1000.
    LevelFileWriter& title = levels["TITLE"];
    title.add("PHYS", physRecord("YARD", {20000, -4000, 0}, {32000, 4000, 6000}, 0));
    // Flag 2 makes LEDGE climbable; it, KERB and SLAB stand inside YARD, with tops at 1500, 40 and
    // 3000. QPIT lies below the yard's floor, from -3000 up to 0.
    title.add("PHYS", physRecord("LEDGE", {26000, -2000, 0}, {28000, 2000, 1500}, 1, 2, "STONE"));
    title.add("PHYS", physRecord("KERB", {22000, -4000, 0}, {22500, 4000, 40}, 1));
    title.add("PHYS", physRecord("QPIT", {23000, -1000, -3000}, {24000, 1000, 0}, 0));
    title.add("PHYS", physRecord("SLAB", {29000, 3000, 0}, {30000, 4000, 3000}, 1, 0, "IRON"));
    scripts["FIGURES.SCP"] += "{HIKER\n<EXTENT = 10 10 10>\n<PERSONAL_RADIUS = 45>\n}\n";
    FigureWriter hiker = figureType("HIKER");
    for (const char* name : {"LAND_MEDIUM", "LAND_HARD", "WHOAH_FORWARD", "WHOAH_BACKWARD", "WHOAH_LEFT", "WHOAH_RIGHT",
                             "MANTLE_3", "MANTLE_6", "MANTLE_9"})
        hiker.motionFiles.front().second.push_back(motion(name, 2, {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}));
    figures.push_back(hiker);
    return *this;
}

GameBuilder& GameBuilder::withScriptMotions() {
    std::vector<std::vector<IVec3>> ten;
    // Frame i sets the first limb to i * 8, from 0 to 72, so the pose alone tells which frame is
    // shown.
    for (int i = 0; i < 10; ++i) ten.push_back({{i * 8, 0, 0}, {0, 0, 0}});
    for (FigureWriter& figure : figures) {
        // The frames built here carry two limbs, which would not fit the one-limb figures of
        // shardFigureType().
        if (figure.type != "KAI" && figure.type != "GUARD") continue;
        auto& motions = figure.motionFiles.front().second;
        motions.push_back(motion("RECOIL", 2, {{{0, 0, 0}, {0, 0, 0}}, {{32, 0, 0}, {0, 0, 0}}, {{64, 0, 0}, {0, 0, 0}}}));
        motions.push_back(motion("TAUNT2", 1, {{{0, 0, 0}, {0, 0, 0}}, {{16, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}));
        motions.push_back(motion("WAVE", 1, {{{0, 0, 0}, {0, 0, 0}}, {{16, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}}));
        motions.push_back(motion("TEN", 1, ten));
    }
    return *this;
}

FigureWriter GameBuilder::shardFigureType(const std::string& type, int polygons) {
    FigureWriter f;
    f.type = type;
    for (int i = 0; i < polygons; ++i) {
        // Triangles share no vertices: polygon 2 owns vertices 6, 7 and 8 and spans x 40 to 50,
        // with a gap of 10 before the next.
        f.mesh.verts.push_back({20 * i, 0, 0});
        f.mesh.verts.push_back({20 * i + 10, 0, 0});
        f.mesh.verts.push_back({20 * i, 0, 10});
        f.mesh.tris.push_back({1, i, {3 * i, 3 * i + 1, 3 * i + 2}});
    }
    f.limbs = {{"BODY", -1, {0, 0, 0}, {0, 0, 0}, 10, {0, 0, 0}}};
    f.links = std::vector<int>(static_cast<std::size_t>(3 * polygons), 0);
    f.motionFiles = {{type + ".MTN", {motion("STAND", 4, {{{0, 0, 0}}, {{0, 0, 0}}})}}};
    return f;
}

GameBuilder& GameBuilder::withEffects() {
    const auto sequence = [](const std::vector<std::array<int, 3>>& pictures) {
        std::vector<CAMFrame> frames;
        for (const auto& [w, h, colour] : pictures) frames.push_back(CAMWriter::solid(w, h, static_cast<std::uint8_t>(colour)));
        return frames;
    };
    // Sizes and colours change from picture to picture, so each picture has to be read with its
    // own width and height.
    rooms["CAM1"].add(sequence({{1, 1, 200}, {4, 2, 201}, {10, 6, 202}, {6, 8, 203}, {2, 2, 204}}), "BURST");
    rooms["CAM1"].add(sequence({{3, 3, 210}, {5, 7, 211}}), "GLOW");
    rooms["CAM1"].add(sequence({{1, 1, 220}}), "DOT");
    rooms["CAM2"].add(sequence({{1, 1, 220}}), "DOT");
    for (const int n : {10, 11, 25}) figures.push_back(shardFigureType("SHARDS" + std::to_string(n), n));
    FigureWriter torn = shardFigureType("TORN", 25);
    // 25 polygons have vertices 0 to 74, so index 250 names none of them. The patch comes before
    // push_back, which copies the figure.
    torn.mesh.tris[10].vi[2] = 250;
    figures.push_back(torn);
    return *this;
}

Bytes GameBuilder::paletteFile(ByteView sixBitPalette) {
    // Four zero bytes precede the palette, and the levels must be six-bit already, since nothing
    // is scaled here.
    Bytes palt(4, 0);
    palt.insert(palt.end(), sixBitPalette.begin(), sixBitPalette.end());
    return IFFChunk::form("PAL ", {IFFChunk::plain("PALT", std::move(palt))}).build();
}

std::string GameBuilder::optionsTextTable() {
    static const char* const keys[] = {
        "EXITSTR",     "CREDITSSTR",   "LOADSTR",      "AUDIOSTR",      "GAMMACORRECTIONSTR", "SAVESTR",
        "GAMESTR",     "LEVELEASYSTR", "LEVELMEDSTR",  "LEVELHARDSTR",  "SFXSTR",             "MUSICSTR",
        "OKSTR",       "CANCELSTR",    "YESSTR",       "NOSTR",         "NEWSTR",             "QEXITTODOSSTR",
        "QRETURNTOGAMESTR", "QLOADGAMESTR", "QNEWGAMESTR", "QSAVEGAMESTR", "QSAVEOVERSTR",
    };
    std::string text = "; the dialog's words\r\n<TITLE = \"Options\">\r\n";
    for (const std::string key : keys) {
        // EXITSTR loses its last three letters and becomes Exit, giving the value
        // /EExit/GG-Exit/FF-Exit. The shift to lower case works on A to Z only, so keys must
        // consist of capitals.
        std::string word = key.substr(0, key.size() - 3);
        for (std::size_t i = 1; i < word.size(); ++i) word[i] = static_cast<char>(word[i] - 'A' + 'a');
        text += "<" + key + " = \"/E" + word + "/GG-" + word + "/FF-" + word + "\">\r\n";
    }
    return text;
}

std::string GameBuilder::optionsCredits(const std::string& language, std::size_t lines) {
    // The leading byte is a literal of its own, because in one with CREDITS the C would be read as
    // a further hex digit of the escape.
    std::string text = "\x02" + std::string(language == "G" ? "MITWIRKENDE" : "CREDITS") + "\r\n\r\n\r\n";
    // Counting starts at 2, so lines = 5 writes roles 2, 3 and 4, and values up to 2 write the
    // heading alone.
    for (std::size_t i = 2; i < lines; ++i) text += "Role " + std::to_string(i) + "\tName " + std::to_string(i) + "\r\n";
    return text;
}

GameBuilder& GameBuilder::withInputBlocks() {
    // The blocks below write to these variables, so each is defined with a start value first;
    // writeInto() passes the symbols of the defs to writeScript().
    for (const char* v : {"_pimm_inventory", "_pimm_plain", "_cannot_save", "_credits_rolling", "_hook_runs",
                          "_hook_scan", "_hook_mods"})
        defs.var(v, "0");
    scripts["INPUT.SCP"] = "{PIMM_INVENTORY\n_pimm_inventory += 1\n}\n"
                           "{PIMM\n_pimm_plain += 1\n}\n"
                           "{CANNOT_SAVE\n_cannot_save += 1\n}\n"
                           "{CREDITSROLLING\n_credits_rolling += 1\n}\n"
                           "{KEYHOOK\n_hook_runs += 1\n_hook_scan = ~0\n_hook_mods = ~1\n}\n";
    levelScripts["TITLE"].push_back("INPUT.scr");
    return *this;
}

GameBuilder& GameBuilder::withSoundSide() {
    const auto frames = [](std::size_t n, int seed) {
        std::vector<std::int8_t> pcm(n);
        // Values lie between -100 and 99 and repeat after 200 samples; the seed moves the start,
        // as in 31 - 100 = -69 for seed 1. The cast to int comes before the subtraction because
        // the sum is unsigned and would wrap below zero.
        for (std::size_t i = 0; i < n; ++i) pcm[i] = static_cast<std::int8_t>(int((i * 7 + std::size_t(seed) * 31) % 200) - 100);
        return pcm;
    };
    // A fresh bank replaces the base one, or STEP and DOOR would be added a second time.
    sounds = SoundBankWriter{};
    sounds.add("STEP", frames(4, 0))
        .add("DOOR", frames(4, 1))
        .add("LONG", frames(22050, 2))
        .add("HUM", frames(11025, 3), 11025, 2205, 8820)
        .add("SPEECH", frames(11025, 4))
        .add("CAM_AMBIENT", frames(1000, 5), 11025, 0, 1000)
        .add("CAM1_AMBIENT", frames(1000, 6), 11025, 0, 1000)
        .add("CAM2", frames(1000, 7), 11025, 0, 1000)
        .add("CAM2_AMBIENT", frames(1000, 8), 11025, 0, 1000);
    defs.sounds2 = {"_WALK_3_GUARD = _DOOR", "_WALK_3_CAM = _STEP", "_ECHO = _STEP", "_BROKEN = -3"};
    SoundBankWriter german;
    german.add("STEP", frames(4, 0)).add("DOOR", frames(4, 1));
    languageSounds["G"] = german;
    return *this;
}

GameBuilder& GameBuilder::withHands() {
    // A motion of still frames that serves to carry the follow-up bytes; the frame count is given
    // apart from the stream's length.
    const auto cues = [](const std::string& name, std::vector<std::uint8_t> stream, int frames) {
        MotionWriter w = motion(name, 1, std::vector<std::vector<IVec3>>(static_cast<std::size_t>(frames),
                                                                         {{0, 0, 0}, {0, 0, 0}}));
        w.followUps = std::move(stream);
        return w;
    };
    // Every figure present gets hands: KAI two, any other type one CLAW. Methods that add figures
    // must run first if theirs are to have them.
    for (FigureWriter& figure : figures) {
        if (figure.type == "KAI") {
            figure.limbs.push_back({"LTHAND", 0, {0, 0, 0}, {0, 0, 0}, 6, {-3, 0, 0}});
            figure.limbs.push_back({"RTHAND", 0, {0, 0, 0}, {0, 0, 0}, 6, {3, 0, 0}});
        } else {
            figure.limbs.push_back({"CLAW", 0, {0, 0, 0}, {0, 0, 0}, 8, {0, 2, 0}});
        }
        auto& motions = figure.motionFiles.front().second;
        for (const char* hand : {"PICK_UP_LTHAND", "PICK_UP_RTHAND"}) motions.push_back(cues(hand, {1, 239, 2}, 3));
        for (const char* hand : {"PUT_DOWN_LTHAND", "PUT_DOWN_RTHAND"}) motions.push_back(cues(hand, {1, 238, 2}, 3));
        motions.push_back(cues("GRAB", {1, 239, 2, 238, 3, 252, 253, 239, 254, 244}, 4));
    }
    const std::string guard = "{GUARD\n";
    std::string& table = scripts["FIGURES.SCP"];
    // The line goes in right behind the heading, so it belongs to the GUARD block and leaves the
    // KAI block alone.
    table.insert(table.find(guard) + guard.size(), "<MY_HAND = \"claw\">\n");

    EORWriter sword;
    sword.verts = {{0, 0, -30}, {10, 0, 0}, {3, 40, 7}};
    sword.tris = {{0, 3, {0, 1, 2}}};
    itemMeshes["SWORD"] = sword;
    EORWriter key;
    key.verts = {{0, 0, 0}, {4, 0, 0}, {0, -8, 0}};
    key.tris = {{0, 5, {0, 1, 2}}};
    itemMeshes["KEY"] = key;

    scripts["ITEMS.SCP"] = "{SWORD\n<HANDEDNESS = RTHAND>\n<IS_WEAPON = 1>\n<ON_RTHAND = 0 0 0>\n<EXTENT = 10 10 10>\n}\n"
                           "{KEY\n<ON_LTHAND = 0 0 0>\n<ON_GROUND = 90 0 0>\n}\n"
                           "{BALL\n<IS_BOUNCY = 1>\n<EXTENT = 10 10 10>\n}\n";
    levelScripts["TITLE"].push_back("ITEMS.scr");
    return *this;
}

void GameBuilder::writeInto(TempGameFolder& folder) const {
    if (executable) folder.write("TARNVEIL.EXE", executableWithCosTable());
    folder.mkdir("ROOMS");
    folder.write("DATA/1.FNT", captionFont.build());
    folder.write("DATA/SMALL.FNT", smallFont.build());

    // The method is const and the sound names live in the bank, so they are filled into a copy.
    // This must precede symbols(), so that the table handed to the scripts is taken with the
    // sounds in place.
    ScriptDefsWriter allDefs = defs;
    allDefs.sounds = sounds.defNames();
    allDefs.write(folder);
    folder.write("SOUND/ESAMPLES.FLX", sounds.archive());
    for (const auto& [code, bank] : languageSounds) folder.write("SOUND/" + code + "SAMPLES.FLX", bank.archive());
    const ScriptSymbols symbols = allDefs.symbols();
    for (const auto& [file, text] : scripts) writeScript(folder, file, text, symbols);
    for (const auto& [level, names] : levelScripts) writeLevelList(folder, level, names);

    for (const auto& [level, file] : levels) folder.write("INITGAME/" + level + ".IFF", file.build());
    for (const auto& [name, cam] : rooms) folder.write("ROOMS/" + name + ".CAM", cam.build());
    for (const FigureWriter& figure : figures) figure.writeInto(folder);
    for (const MonitorWriter& monitor : monitors) folder.write("MONITORS/" + monitor.name + ".CAM", monitor.build());
    for (const auto& [name, archive] : pointers) folder.write("MONITORS/" + name + ".CAM", archive);
    // English has no prefix: E gives TEXT.FLX and G gives GTEXT.FLX.
    for (const auto& [code, entries] : monitorTexts)
        folder.write("MONITORS/" + (code == "E" ? std::string() : code) + "TEXT.FLX", MonitorWriter::texts(entries));
    for (const auto& [name, bytes] : shows) folder.write("SHOW/" + name + ".SHO", bytes);
    for (const auto& [path, bytes] : files) folder.write(path, bytes);
    for (const auto& [type, mesh] : itemMeshes) folder.write("ITEMS/" + type + ".IFF", mesh.build());
    // An unset option leaves its file out, which differs from writing an empty one.
    if (installOpt) folder.write("INSTALL.OPT", Bytes(installOpt->begin(), installOpt->end()));
    if (optionTexts) folder.write("SCRIPT/PIMM.SCP", Bytes(optionTexts->begin(), optionTexts->end()));
}

std::unique_ptr<TempGameFolder> GameBuilder::build() const {
    auto folder = std::make_unique<TempGameFolder>(false);
    writeInto(*folder);
    return folder;
}

} // namespace tarnveil::fixtures
