// One entry of a plug-in library's factory table: a plug-in name and the
// function that makes one. A table is an array of entries that ends with an
// entry whose name is empty and whose creator has no target.
#pragma once

#include <functional>
#include <memory>
#include <string>

class KestoPlugin;

struct PluginFactoryEntry {
    using Creator = std::function<std::shared_ptr<KestoPlugin>()>;

    std::string name;
    Creator creator;
};
