#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo/CAMWriter.hpp"
#include "demo/EORWriter.hpp"
#include "demo/FNTWriter.hpp"
#include "demo/FigureWriter.hpp"
#include "demo/LevelFileWriter.hpp"
#include "demo/MonitorWriter.hpp"
#include "demo/ObjRecWriter.hpp"
#include "demo/ScriptDefsWriter.hpp"
#include "demo/SoundBankWriter.hpp"
#include "demo/TempGameFolder.hpp"

namespace tarnveil::fixtures {

// Object records of a level file: a trigger box (IMAG) with its once flag and the camera it forces, and a
// physics box (PHYS) with its state (0 open, 1 solid) and, in the longer form, its flag byte (2: climbable) and
// material.
Bytes triggerRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, bool once,
                    const std::string& camera);
Bytes physRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, std::uint8_t state);
Bytes physRecord(const std::string& name, LevelFileWriter::Triple lo, LevelFileWriter::Triple hi, std::uint8_t state,
                 std::uint8_t flags, const std::string& material);

// A whole game folder: the executable with its cosine table, the DATA fonts, the SCRIPT definitions and
// tokenised scripts, the INITGAME levels with their script lists, the ROOMS pictures, the "E" sound bank and
// the BODY figure files. Start from smallGame(), change what a test needs, then build().
struct GameBuilder {
    bool executable = true; // TARNVEIL.EXE holding the cosine table
    FNTWriter captionFont;  // DATA/1.FNT
    FNTWriter smallFont;    // DATA/SMALL.FNT
    ScriptDefsWriter defs;  // its sound names come from `sounds`
    std::map<std::string, std::string> scripts;                   // "<NAME>.SCP" to script text
    std::map<std::string, std::vector<std::string>> levelScripts; // level to the ".scr" names of its list
    std::map<std::string, LevelFileWriter> levels;                // INITGAME/<level>.IFF
    std::map<std::string, CAMWriter> rooms;                       // ROOMS/<room>.CAM
    std::vector<FigureWriter> figures;                            // BODY/<type>.*
    SoundBankWriter sounds;                                       // SOUND/ESAMPLES.FLX
    std::map<std::string, SoundBankWriter> languageSounds;        // SOUND/<code>SAMPLES.FLX of other languages
    std::vector<MonitorWriter> monitors;                          // MONITORS/<name>.CAM
    std::map<std::string, Bytes> pointers;                        // MONITORS/<name>.CAM, from MonitorWriter::pointer
    // Language code to the text archive's (key, text) entries: MONITORS/TEXT.FLX for "E", else <code>TEXT.FLX.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> monitorTexts;
    std::map<std::string, Bytes> shows;                           // SHOW/<NAME>.SHO, FLIC files
    std::optional<std::string> installOpt;                        // INSTALL.OPT when set
    std::optional<std::string> optionTexts = "<TITLE = \"Options\">\n"; // SCRIPT/PIMM.SCP when set
    std::map<std::string, EORWriter> itemMeshes;                  // ITEMS/<type>.IFF
    std::map<std::string, Bytes> files;                           // any other file, by its path in the folder

    // The small game: figure types KAI and GUARD (see figureType), figure properties in FIGURES.scr, rooms
    // CAM1 and CAM2, two sounds, and the levels TITLE (its scripts define TITLE_LOAD and GUARD_AI, which
    // waits 5 ticks) and SECOND. TITLE holds, in this order:
    //   1 CAMR CAM1, 2 CAMR CAM2, 3 PHYS ROOM (-1000,-1000,0)-(1000,1000,500) open,
    //   4 PHYS TABLE (100,100,0)-(200,200,50) solid, 5 IMAG DOOR (-50,900,0)-(50,1000,200) once, camera CAM2,
    //   6 WAYP START (0,0,0), 7 WAYP EXIT (0,950,0),
    //   8 FIGR GUARD instance GUARD1 at (300,0,0) facing 180 degrees, gravity, cameras CAM1, AI GUARD, energy 40,
    //   9 FIGR GUARD instance GUARD2 at (-300,0,0), hidden, no cameras, AI hold 1, energy 0,
    //   10 ITEM SWORD lying at (10,20,0), record 7, 11 ITEM KEY held by object 8 in RTHAND,
    //   12 ITEM KEY named SPAREKEY lying at (0,0,30).
    // SECOND holds CAMR CAM3, WAYP ARRIVE and FIGR GUARD instance WARDEN.
    // Art for packs: DATA/PALETTE.IFF (paletteFile of the rooms' grey palette); the monitor picture MAP without a
    // background, whose only entry PINS has the 1×1 placeholder and two 6×4 boxes at (40, 30) in 51 and 52; the
    // item mesh CANDLE, one triangle, textures GLASS (4×4 of 30 + i, its corner texel 255) and FLAME (animated,
    // 2×2 frames all 70 and all 71).
    // The options dialog: the screen MonitorWriter::optionsScreen(), the text table optionsTextTable() and a
    // CREDITS entry in the English and German text archives (optionsCredits()).
    static GameBuilder smallGame();

    // SCRIPT/PIMM.SCP with every text of the dialog in English, German and French ("/E", "/G", "/F"): the
    // English word is the key without "STR", capitalised (EXITSTR "Exit", QSAVEOVERSTR "Qsaveover"); German
    // and French prefix it with "G-" and "F-".
    static std::string optionsTextTable();
    // A palette file: FORM PAL holding a PALT chunk of four zero bytes and the 768 palette bytes (6-bit levels).
    static Bytes paletteFile(ByteView sixBitPalette);
    // The credits of a language: a heading, a blank line and lines "Role\tName" up to `lines` in all.
    static std::string optionsCredits(const std::string& language, std::size_t lines = 24);

    // Script blocks the World runs on its own, each counting its runs in a global: PIMM_INVENTORY and PIMM
    // (_pimm_inventory, _pimm_plain), CANNOT_SAVE (_cannot_save), CREDITSROLLING (_credits_rolling), and the
    // key hook KEYHOOK (_hook_runs, with its scan and modifiers in _hook_scan and _hook_mods), in the script
    // "INPUT.scr" of level TITLE.
    GameBuilder& withInputBlocks();

    // Items in hands, in the script "ITEMS.scr" of level TITLE: KAI gains the limbs LTHAND and RTHAND, GUARD
    // the limb CLAW with MY_HAND CLAW; both gain the hand motions PICK_UP_LTHAND and PICK_UP_RTHAND (cues
    // 1 TAKE 2) and PUT_DOWN_LTHAND and PUT_DOWN_RTHAND (cues 1 DROP 2), three frames of 1 each, and GRAB
    // (frames 0 to 3, cues 1 TAKE 2 DROP 3 252 253 TAKE 254 244). Meshes: SWORD (a triangle reaching 30 below its
    // origin) and KEY; TORCH has none. Tables: SWORD HANDEDNESS RTHAND, IS_WEAPON 1, ON_RTHAND 0 0 0, EXTENT
    // 10 10 10; KEY ON_LTHAND 0 0 0 and ON_GROUND 90 0 0; BALL IS_BOUNCY 1, EXTENT 10 10 10.
    GameBuilder& withHands();

    // A two-limb figure type (BODY and HEAD) with the motions, in this order (frame time, frames):
    //   STAND (4, 2), WALK (2, 3) and DIE (3, 3, not looping), all without root offsets;
    //   RUN (1): root (0,0), (0,-10), (0,-20), straight ahead at heading 0;
    //   TURN_LEFT and ATK_M4 (1, turning): root yaw 0, 8, 16; TURN_RIGHT and ATK_M6 (1, turning): 0, -8, -16;
    //   ATK_STAND (4, 2); ATK_H1 (2, attack): root (0,0), (0,-6), (0,-12); ATK_F9 (2, 2 frames, attack);
    //   CLIMB (2, rising): root (0,0,0), (0,-5,40), (0,-10,80); LAND_SOFT (1): root height -20, -10, 0.
    static FigureWriter figureType(const std::string& type);

    // A walking course far east of ROOM on level TITLE, after its other objects (boxes 2 to 6):
    //   2 PHYS YARD (20000,-4000,0)-(32000,4000,6000) open; nothing lies beyond its sides (the hole);
    //   3 PHYS LEDGE (26000,-2000,0)-(28000,2000,1500) solid, climbable, material "STONE";
    //   4 PHYS KERB (22000,-4000,0)-(22500,4000,40) solid;
    //   5 PHYS QPIT (23000,-1000,-3000)-(24000,1000,0) open, a "Q" pit under the yard's floor;
    //   6 PHYS SLAB (29000,3000,0)-(30000,4000,3000) solid, material "IRON", not climbable.
    // The figure type HIKER (figureType's motions, then LAND_MEDIUM, LAND_HARD, the four WHOAH_ motions and
    // MANTLE_3, MANTLE_6, MANTLE_9, each of two still frames) has EXTENT 10 10 10 and PERSONAL_RADIUS 45.
    GameBuilder& withCourse();

    // Script-driven motions of the figure statements and player control: KAI and GUARD gain RECOIL (frame time
    // 2, 3 frames), TAUNT2 and WAVE (1, 3 frames closing a loop) and TEN (1, 10 frames); RECOIL and TEN do not
    // loop.
    GameBuilder& withScriptMotions();
    // Effects: room CAM1 gains the picture sequences BURST (5 pictures, solid colours 200 to 204, of sizes 1x1,
    // 4x2, 10x6, 6x8 and 2x2), GLOW (2: 3x3 and 5x7 in 210 and 211) and DOT (1: 1x1 in 220); CAM2 gains DOT.
    // Every picture has its hot spot at its top left corner. Figure types SHARDS10, SHARDS11 and SHARDS25
    // (shardFigureType) and TORN, SHARDS25 whose polygon 10 names the vertex 250, which it does not have.
    GameBuilder& withEffects();
    // A one-limb figure type of `polygons` separate triangles, triangle i in colour i on vertices 3i to 3i + 2
    // at (20i, 0, 0), (20i + 10, 0, 0) and (20i, 0, 10); motion STAND of two still frames.
    static FigureWriter shardFigureType(const std::string& type, int polygons);

    // The sound bank of the sound side's tests, at 11025 Hz, each sample's frames telling it apart:
    //   0 STEP (4 frames), 1 DOOR (4), 2 LONG (22050), 3 HUM (11025, looping over 2205-11025), 4 SPEECH (11025),
    //   5 CAM_AMBIENT, 6 CAM1_AMBIENT, 7 CAM2 (each 1000, looping whole), 8 CAM2_AMBIENT (1000, looping whole).
    // SOUNDS2.DEF adds the aliases _WALK_3_GUARD (DOOR), _WALK_3_CAM (STEP) and _ECHO (STEP), and _BROKEN with
    // the sample number -3; the "G" bank holds STEP and DOOR only.
    GameBuilder& withSoundSide();

    void writeInto(TempGameFolder& folder) const;
    std::unique_ptr<TempGameFolder> build() const;
};

} // namespace tarnveil::fixtures
