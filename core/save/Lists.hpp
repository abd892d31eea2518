#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/Bytes.hpp"
#include "core/save/SaveFlex.hpp"

namespace tarnveil {

struct LogItem {
    std::string key;
    std::int64_t stamp = 0;

    bool operator==(const LogItem&) const = default;
};

struct LogList {
    std::string name;
    std::vector<LogItem> items;

    bool operator==(const LogList&) const = default;
};

// "LISTS.FLX": the World's named log lists, one container entry per list.
struct Lists {
    static constexpr std::int64_t nameWidth = 13;

    SaveFlex flex;

    static Lists parse(ByteView bytes);
    // Builds the container; a template lends its header (comment and all).
    static Lists fromLists(const std::vector<LogList>& lists, const Lists* templ = nullptr);

    std::vector<LogList> lists() const;
    Bytes encode() const { return flex.encode(); }

    bool operator==(const Lists&) const = default;
};

} // namespace tarnveil
