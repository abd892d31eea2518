/*
 * Turns the numeric codes of a tokenised script back into names from two sources: constant tables
 * for statements and functions, and name lists read out of the game's definition files. The
 * constructors copy the tables into maps first, and the one given a game folder then fills the
 * lists, where a name's position is its index. Which lines count as names, and the order in which
 * the sound files are joined, therefore decide what an index means.
 */
#include "core/script/ScriptSymbols.hpp"

#include "core/data/GameText.hpp"

namespace tarnveil {

namespace {

constexpr ScriptSymbols::CodeName kStatements[] = {
    {14, "SUSPENDWHILE"}, {15, "KILLPROCESS"}, {16, "MON_SETPTR"}, {17, "MON_SETPTRFRAME"},
    {18, "MON_SETFRAME"}, {19, "MON_JUMP"}, {20, "MON_DEFINEVIEWPORT"}, {21, "MON_STOP"},
    {22, "MON_DEFINETEXT"}, {23, "MON_DEFINEBUTTON"}, {24, "MON_START"}, {25, "STOPAMBIENT"},
    {26, "STOPSOUND"}, {27, "REPLACESOUND"}, {28, "SETVOLUME"}, {29, "ADDTOPITCH"},
    {30, "SETPITCH"}, {31, "ADDVIEWINGCAMS"}, {33, "DEBUG"}, {65, "AI"},
    {66, "BANKINSFX"}, {67, "CAMERA"}, {68, "DAMAGE"}, {69, "ELSE"},
    {70, "CREATEFIGURE"}, {71, "GO"}, {72, "FORCERELOAD"}, {73, "IF"},
    {74, "JUMP"}, {75, "KILL"}, {76, "LOOP"}, {77, "MOTION"},
    {78, "SWITCH"}, {79, "MUSIC"}, {80, "LOCALVAR"}, {81, "CAPTION"},
    {82, "LEAP"}, {83, "LOADLEVEL"}, {84, "TURN"}, {85, "CASE"},
    {86, "DEFAULT"}, {87, "WAIT"}, {88, "BREAK"}, {89, "DEFINEVIEWINGCAMS"},
    {90, "GRAVITY"}, {97, "SETFLAG"}, {98, "CLEARFLAG"}, {99, "TOGGLEFLAG"},
    {100, "STOPALLSOUNDS"}, {101, "CREATEITEM"}, {102, "PLACEITEM"}, {103, "MON_MAKEINVENTORY"},
    {104, "MON_SETITEM"}, {105, "ADDLOGENTRY"}, {106, "MON_DEFINELIST"}, {107, "MON_SCROLLLIST"},
    {108, "EXPLODE"}, {109, "MON_HIDEALL"}, {110, "INDIVIDUALIZE"}, {111, "STOPMOTION"},
    {112, "TURNTOENEMY"}, {113, "SNAPTOPOSE"}, {114, "BOUNCINESS"}, {115, "MON_SETSCALE"},
    {116, "CAMERAFOLLOW"}, {117, "COLLISIONS"}, {118, "ANIMATE"}, {119, "APPLY"},
    {120, "RUNEDITORTOOL"}, {121, "PLANTFEET"}, {122, "RESTARTGAME"}, {129, "SETREFERENT"},
    {130, "RETURN"}, {131, "SUSPEND"}, {132, "REVERTSOUND"}, {133, "MON_CODE"},
    {134, "SET_PTR_MOVEMENT"}, {135, "SET_PTR_PRESS_TIME"}, {136, "MON_DEFINETEXTAREA"}, {137, "REMOVELOGENTRY"},
    {138, "COMBATMODE"}, {139, "DEFINEENEMY"}, {140, "ADDKEY"}, {141, "RUMBLE"},
    {142, "LIMB"}, {143, "MON_ENABLEINPUT"}, {144, "FREEHAND"}, {145, "CAPTUREKEYBOARD"},
    {146, "RELEASEKEYBOARD"}, {147, "BLUR"}, {148, "SETAI"}, {149, "RESETREALTIME"},
    {150, "SETFIGUREBYINDEX"}, {151, "CHANGEMYFORM"}, {152, "SUSPENDPROCESS"}, {153, "RESUMEPROCESS"},
    {154, "CHANGEPALETTE"}, {155, "ROTATEPALETTE"}, {156, "FACE"}, {157, "ADDAVOIDANCEPOINT"},
    {158, "REMOVEAVOIDANCEPOINT"}, {159, "CAMERAAUTOACTIVATE"}, {160, "MON_SET_TAB_STOPS"}, {161, "INT3"},
    {162, "LINKMETOCAMERAS"}, {163, "MAKEFLATOBJECT"}, {164, "STOPVELOCITY"}, {165, "CONTROL"},
    {166, "FLOATATHEIGHT"}, {167, "SETFLOOROFPHYS"}, {168, "CONTROLALLINTRIG"}, {169, "RELEASEALLINTRIG"},
    {170, "TELEPORTALLINTRIG"}, {171, "FINDFIRSTFIGURE"}, {172, "TELEPORTALLONPHYS"}, {173, "REMOVEENTRY"},
    {174, "ADDENTRY"}, {175, "SETVELOCITY"}, {176, "GRABCRITTER"}, {177, "STARTFLIC"},
    {178, "JUMPON"}, {179, "STOPFLIC"}, {180, "KILLCURITEM"}, {181, "RELEASEFROMLIMB"},
    {182, "THROWCURITEM"}, {183, "SETFLICRATE"}, {184, "BANKOUTSFX"}, {185, "FINDFIRSTITEM"},
    {186, "INVULNERABLE"}, {187, "FREEZE"}, {188, "THAW"}, {189, "SETOPTDATA"},
    {190, "MENU"}, {191, "UNMENU"}, {192, "EXIT"}, {193, "CONFRONTENEMY"},
    {194, "SPARWITHPLAYER"}, {195, "FLICLOOP"}, {196, "MON_SETPTRPOS"}, {197, "DEBUGINFO"},
    {198, "MON_SIMULATE"}, {199, "SETSOUNDCACHE"}, {200, "REVERTSOUNDCACHE"}, {201, "INCVIRTUALSECONDS"},
    {202, "MON_DESTROYOPTIONS"},
};

// A number space of its own, running from 1 to 80 without gaps: 14 is ISCURRENTCAMERA here but
// SUSPENDWHILE among the statements, so the two tables cannot share one map. Some names, such as
// 2DDISTFROMITEM, start with a digit.
constexpr ScriptSymbols::CodeName kFunctions[] = {
    {1, "COORDX"}, {2, "COORDY"}, {3, "COORDZ"}, {4, "COMPASS"}, {5, "RANDOM"},
    {6, "SOUND"}, {7, "AMBIENT"}, {8, "GETROOMAMBIENT"}, {9, "GETCAMERAAMBIENT"}, {10, "MODIFYVAREVERYNTH"},
    {11, "MODIFYPITCHOVERTIME"}, {12, "MODIFYVOLUMEOVERTIME"}, {13, "PROCESS"}, {14, "ISCURRENTCAMERA"}, {15, "GETFLAG"},
    {16, "GETDATA"}, {17, "ISCARRYING"}, {18, "ISCARRYINGANYTHING"}, {19, "ISMYMOTION"}, {20, "ISPLAYERSMOTION"},
    {21, "DISTFROMENEMY"}, {22, "ISHANDLEPLAYING"}, {23, "ISSOUNDPLAYING"}, {24, "GETSOUNDHANDLE"}, {25, "ANGLEFROMENEMY"},
    {26, "SETCURRENTITEM"}, {27, "SETCURRENTFIGURE"}, {28, "FADE"}, {29, "CALL"}, {30, "MON_LISTGETINDEX"},
    {31, "ISINCOMBATMODE"}, {32, "DISTFROMTRIGGER"}, {33, "AMINTRIGGER"}, {34, "ISPROCESSVALID"}, {35, "ISMONITORRUNNING"},
    {36, "ISKEYPRESSED"}, {37, "WASALTPRESSED"}, {38, "WASSHIFTPRESSED"}, {39, "WASCONTROLPRESSED"}, {40, "ANGLEFROMTRIGGER"},
    {41, "ISMYFORM"}, {42, "GETFIGUREINDEX"}, {43, "MOTIONEXISTS"}, {44, "DISTFROMEXTENT"}, {45, "AMINEXTENT"},
    {46, "ANGLEFROMEXTENT"}, {47, "COUNTBITS"}, {48, "MON_INVITEMFRAME"}, {49, "DISTFROMWAYPOINT"}, {50, "AMINWAYPOINT"},
    {51, "ANGLEFROMWAYPOINT"}, {52, "ATTACKRADIUS"}, {53, "PLAYFLIC"}, {54, "FIRE"}, {55, "HEADING"},
    {56, "CHANNELOPEN"}, {57, "MAKEMISSILE"}, {58, "SUBTITLE"}, {59, "2DDISTFROMWAYPOINT"}, {60, "2DDISTFROMTRIGGER"},
    {61, "2DDISTFROMEXTENT"}, {62, "ISAION"}, {63, "ISKEYBOARDCAPTURED"}, {64, "2DDISTFROMITEM"}, {65, "DISTFROMITEM"},
    {66, "VELOCITYX"}, {67, "VELOCITYY"}, {68, "VELOCITYZ"}, {69, "DISTFROMCOORDS"}, {70, "2DDISTFROMCOORDS"},
    {71, "ISGRAVITYON"}, {72, "ISHIDDEN"}, {73, "FINDNEXTFIGURE"}, {74, "FINDNEXTITEM"}, {75, "RUNFLIC"},
    {76, "GETOPTDATA"}, {77, "MINORSUBTITLE"}, {78, "ISLEVEL"}, {79, "ISINVULNERABLE"}, {80, "CREDITSSTATE"},
};

// Catches a row lost or added in an edit; it does not notice two rows with the same code.
static_assert(std::size(kStatements) == 145);
static_assert(std::size(kFunctions) == 80);

// Vertical tab, form feed, 0x1C to 0x1E and 0x85 end a line just as LF and CR do, so a name that
// follows one of them gets an index of its own.
bool isDefLineEnd(std::uint8_t b) {
    return b == 0x0A || b == 0x0D || b == 0x0B || b == 0x0C || b == 0x1C || b == 0x1D || b == 0x1E || b == 0x85;
}

bool isAsciiLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Adds at most one name for the bytes from `from` up to but not including `to`. A blank line, or
// one whose first non-space byte is neither a letter nor "_", adds nothing and uses up no index:
// `a`, an empty line and `b` give a = 0 and b = 1.
void nameOfLine(ByteView bytes, std::size_t from, std::size_t to, std::vector<std::string>& names) {
    std::size_t i = from;
    while (i < to && GameText::isSpace(static_cast<char>(bytes[i]))) ++i;
    if (i >= to || !(isAsciiLetter(bytes[i]) || bytes[i] == '_')) return;
    std::size_t end = i + 1;
    while (end < to && GameText::isWordChar(static_cast<char>(bytes[end]))) ++end;
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + i), end - i);
}

void fillCodes(std::map<int, std::string>& map, std::span<const ScriptSymbols::CodeName> table) {
    for (const auto& entry : table) map.emplace(entry.code, entry.name);
}

} // namespace

ScriptSymbols::ScriptSymbols() {
    fillCodes(statements, statementTable());
    fillCodes(functions, functionTable());
}

// Delegates first, so the code maps are filled before a file is read; a missing file throws out of
// the constructor and leaves no half-filled object.
ScriptSymbols::ScriptSymbols(const GameFolder& game) : ScriptSymbols() {
    variables = readNames(readScriptFile(game, "VARS.DEF"));
    defines = readNames(readScriptFile(game, "DEFINES.DEF"));
    sounds = readNames(readScriptFile(game, "SOUNDS.DEF"));
    // SOUNDS2 continues the numbering of SOUNDS: after 300 names from the first file, the first
    // name of the second has index 300. The names own their text, so they outlive the file bytes,
    // which are a temporary.
    for (std::string& name : readNames(readScriptFile(game, "SOUNDS2.DEF"))) sounds.push_back(std::move(name));
}

std::span<const ScriptSymbols::CodeName> ScriptSymbols::statementTable() { return kStatements; }
std::span<const ScriptSymbols::CodeName> ScriptSymbols::functionTable() { return kFunctions; }

std::vector<std::string> ScriptSymbols::readNames(ByteView bytes) {
    std::vector<std::string> names;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!isDefLineEnd(bytes[i])) {
            ++i;
            continue;
        }
        nameOfLine(bytes, start, i, names);
        // CR LF counts as one line end. For the bytes a, CR, LF, b, the CR at 1 closes the line
        // holding a, and the next line starts at 3.
        i += (bytes[i] == 0x0D && i + 1 < bytes.size() && bytes[i + 1] == 0x0A) ? 2 : 1;
        start = i;
    }
    // A last line without a line end never reaches the call above, so its name is picked up here.
    if (start < bytes.size()) nameOfLine(bytes, start, bytes.size(), names);
    return names;
}

Bytes readScriptFile(const GameFolder& game, const std::string& file) { return game.read("SCRIPT/" + file); }

} // namespace tarnveil
