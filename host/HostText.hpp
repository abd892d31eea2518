#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnveil {

// Every sentence the player can see in a message box or the game-folder screens, in UTF-8.
namespace HostText {

// A short line and the paragraph under it.
struct Alert {
    std::string message;
    std::string info;
    bool operator==(const Alert&) const = default;
};

// The first five names, then " and <n> more" for the rest.
std::string missingList(const std::vector<std::string>& names);
std::string incompleteEmptyState(const std::string& folder, const std::vector<std::string>& missing);
Alert incompleteAlert(const std::string& folder, const std::vector<std::string>& missing);
Alert unknownDataNotice(const std::vector<std::string>& unknown);
// Never shown: stored so that the notice comes once per folder and set of unknown files.
std::string unknownDataFingerprint(const std::string& folderPath, const std::vector<std::string>& unknown);
std::string folderGone(const std::string& path);
Alert notAGameFolder(const std::string& name);
std::string unreadableData(const std::string& folder);
Alert unreadableAlert(const std::string& error, const std::string& folderPath);
Alert fileError(bool load, std::int64_t slot, const std::string& reason);

} // namespace HostText

} // namespace tarnveil
