/*
 * Loads shared libraries and looks up symbols in them. `add` and `add_program` append to one list,
 * and `find` walks it in order, so the library added first wins where several have a symbol.
 */
#include "OstrelUtil/PluginManager.h"

#include "OstrelUtil/Exceptions.h"

#include <dlfcn.h>

namespace Ostrel {

void* Plugin::raw(const std::string& symbol) const
{
    return dlsym(m_handle, symbol.c_str());
}

PluginManager& PluginManager::instance()
{
    static PluginManager manager;
    return manager;
}

const Plugin& PluginManager::add(const std::string& filename)
{
    // RTLD_NOW makes unresolved symbols fail here rather than at their first call; RTLD_GLOBAL
    // offers this library's symbols to those loaded later.
    void* handle = dlopen(filename.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        raise<ValueError>("can't load the plug-in \"%s\": %s", String::printable(filename), dlerror());
    }
    return m_plugins.emplace_back(handle);
}

const Plugin& PluginManager::add_program()
{
    // A null name opens the running program itself.
    return m_plugins.emplace_back(dlopen(nullptr, RTLD_NOW));
}

const Plugin* PluginManager::find(const std::string& symbol) const
{
    for (const Plugin& plugin : m_plugins) {
        if (plugin.raw(symbol)) {
            return &plugin;
        }
    }
    return nullptr;
}

} // namespace Ostrel
