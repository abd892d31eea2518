/*
 * Gives a figure or an item one interface for velocity, step and position. Reads and writes go
 * straight to the shared object, so a change made here is seen by its other holders at once.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/figures/Figure.hpp"
#include "core/items/Item.hpp"

namespace tarnveil {

// The moving-body view of a figure or an item, shared by LEAP, SETVELOCITY and the bounce.
class VelocityObject {
public:
    explicit VelocityObject(std::shared_ptr<Figure> figure) : figure_(std::move(figure)) {}
    explicit VelocityObject(std::shared_ptr<Item> item) : item_(std::move(item)) {}

    const std::shared_ptr<Figure>& figure() const { return figure_; }
    const std::shared_ptr<Item>& item() const { return item_; }

    std::int64_t vx() const { return figure_ ? figure_->vx : item_->vel[0]; }
    std::int64_t vy() const { return figure_ ? figure_->vy : item_->vel[1]; }
    std::int64_t vz() const { return figure_ ? figure_->vz : item_->vel[2]; }
    // Both branches of the conditional name the field itself, so the assignment changes the figure
    // or item and not a copy.
    void setVx(std::int64_t v) { (figure_ ? figure_->vx : item_->vel[0]) = v; }
    void setVy(std::int64_t v) { (figure_ ? figure_->vy : item_->vel[1]) = v; }
    void setVz(std::int64_t v) { (figure_ ? figure_->vz : item_->vel[2]) = v; }
    const std::array<std::int64_t, 3>& step() const { return figure_ ? figure_->step : item_->step; }
    void setStep(const std::array<std::int64_t, 3>& s) { (figure_ ? figure_->step : item_->step) = s; }
    const std::optional<Vec3>& pos() const { return figure_ ? figure_->pos : item_->pos; }

private:
    // Each constructor fills one pointer and leaves the other null. Without a figure the accessors
    // dereference item_, so the pointer passed in must not be null.
    std::shared_ptr<Figure> figure_;
    std::shared_ptr<Item> item_;
};

} // namespace tarnveil
