/*
 * Builds the player's messages about game folders, data files and saved games out of plain
 * strings, without keeping state or touching the disk. Functions that name files to the player
 * pass the list through missingList, which shortens it for display. unknownDataFingerprint keeps
 * the whole list instead, because its text identifies a folder's state and isn't meant for
 * reading.
 */
#include "host/HostText.hpp"

namespace tarnveil::HostText {

std::string missingList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    // The size is unsigned, so the subtraction relies on this test. Seven names give five and "
    // and 2 more"; exactly five get no suffix.
    if (names.size() > 5) text += " and " + std::to_string(names.size() - 5) + " more";
    return text;
}

std::string incompleteEmptyState(const std::string& folder, const std::vector<std::string>& missing) {
    return "The game data in “" + folder + "” is incomplete: " + missingList(missing) +
           (missing.size() == 1 ? " is" : " are") + " missing. Choose another folder.";
}

Alert incompleteAlert(const std::string& folder, const std::vector<std::string>& missing) {
    return {"The game data is incomplete.",
            "Missing from “" + folder + "”: " + missingList(missing) + ".\n\nReinstall the game or choose another folder."};
}

Alert unknownDataNotice(const std::vector<std::string>& unknown) {
    return {"The game files differ from the tested release.",
            "These files aren’t the ones in the GOG release 2.1.0.14 Tarnveil was tested with: " + missingList(unknown) +
                ". The game may still work. Help > Report a Bug lists them."};
}

// Names go in unshortened, so a change in a sixth file still changes the text. Order counts too:
// the same names in another order give a different fingerprint.
std::string unknownDataFingerprint(const std::string& folderPath, const std::vector<std::string>& unknown) {
    std::string text = folderPath;
    for (const std::string& name : unknown) text += "\n" + name;
    return text;
}

std::string folderGone(const std::string& path) {
    return "The game folder used last time can’t be found: " + path + ". If you moved it, choose it again.";
}

Alert notAGameFolder(const std::string& name) {
    return {"“" + name + "” isn’t a Tarnveil game folder.",
            "Choose the folder that contains TARNVEIL.EXE and a ROOMS folder. In a GOG installation it’s the Tarnveil "
            "folder inside the app folder."};
}

std::string unreadableData(const std::string& folder) {
    return "The game data in “" + folder +
           "” couldn’t be read. Make sure the installation is complete, or choose another folder.";
}

Alert unreadableAlert(const std::string& error, const std::string& folderPath) {
    return {"Tarnveil couldn’t read the game data.", error + "\n\nFolder: " + folderPath};
}

Alert fileError(bool load, std::int64_t slot, const std::string& reason) {
    const std::string line = "Slot " + std::to_string(slot) + ": " + reason;
    if (load) return {"The saved game couldn’t be loaded.", line};
    // Only a failed save gets this second paragraph; a failed load returned above.
    return {"The game couldn’t be saved.", line + "\n\nAny earlier save in that slot is unchanged."};
}

} // namespace tarnveil::HostText
