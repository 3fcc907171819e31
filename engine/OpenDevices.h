// The devices that one backend has open. A handle is looked up here before
// it is dereferenced, so a call on a handle that is not open (never was, or
// closed already) fails instead of touching freed memory. The five calls come
// from one thread, so the list needs no lock.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/WaveOut.h"

template <typename Device>
class OpenDevices {
public:
    Device* find(HWAVEOUT handle) const {
        const auto found =
            std::find_if(devices_.begin(), devices_.end(),
                         [handle](const auto& device) { return device.get() == handle; });
        return found == devices_.end() ? nullptr : found->get();
    }
    Device& add(std::unique_ptr<Device> device) {
        return *devices_.emplace_back(std::move(device));
    }
    void remove(const Device* device) {
        std::erase_if(devices_, [device](const auto& open) { return open.get() == device; });
    }
    bool empty() const { return devices_.empty(); }
    auto begin() const { return devices_.begin(); }
    auto end() const { return devices_.end(); }

private:
    std::vector<std::unique_ptr<Device>> devices_;
};
