#pragma once

#include <deque>
#include <string>

namespace Ostrel {

/// A loaded library. It is never unloaded, since its factories and their instances live until exit.
class Plugin {
public:
    explicit Plugin(void* handle) : m_handle(handle) {}

    /// The address of an exported symbol, or null.
    void* raw(const std::string& symbol) const;

private:
    void* m_handle;
};

class PluginManager {
public:
    static PluginManager& instance();

    /// Loads a library, given by path or by a file name for the dynamic linker to search for. Raises
    /// `ValueError` with the linker's reason if it can't.
    const Plugin& add(const std::string& filename);

    /// Takes the running program and the libraries that it links as a plug-in. The program's own
    /// components are found only if it exports its symbols.
    const Plugin& add_program();

    /// The first plug-in added that exports the symbol, or null.
    const Plugin* find(const std::string& symbol) const;

private:
    std::deque<Plugin> m_plugins;
};

} // namespace Ostrel
