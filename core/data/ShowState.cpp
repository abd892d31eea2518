#include "core/data/ShowState.hpp"

#include "core/data/GameText.hpp"

namespace tarnveil {

FlicPlayer::FlicPlayer(const std::string& showName, std::shared_ptr<const Bytes> bytes)
    : name(GameText::upper(showName)), data(std::move(bytes)), decoder(std::make_shared<FlicDecoder>(data)) {}

} // namespace tarnveil
