#pragma once
// The registry's state, shared with its boxes so that a box can unregister itself (and a box
// that outlives its registry finds it gone).

#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/TypeRegistry.h"
#include "app/core/Async.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace brevlin::tarn {

class Box;

struct RegistryState {
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<TypeRegistry> types = std::make_shared<TypeRegistry>();
    std::optional<QString> home;
    std::map<QString, std::shared_ptr<Box>> open;
    // Names whose box was closed or deleted while file work of it still runs: an opening of the
    // name waits for it, so the old box releases its lock before the new one takes it.
    std::map<QString, Completion> closing;
    // Names whose box is being read from its file on a worker: openings and deletions of the
    // name wait for it, and then find the box open (or not, when reading it failed).
    std::map<QString, Completion> opening;
};

}  // namespace brevlin::tarn
