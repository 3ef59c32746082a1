/*
 * Finds the factory for a class by name and has it create or find named instances.
 * `untyped_instance` asks `lookup_factory`, which first tries the factories already registered and
 * then the loaded plug-ins, where it calls a maker function with a name derived from the class. A
 * factory obtained that way is registered for later calls. Failures are logged, and
 * `untyped_instance` turns them into a `FactoryException` unless the caller accepts null.
 */
#include "OstrelUtil/NamedFactory.h"

#include "OstrelUtil/Logging.h"
#include "OstrelUtil/PluginManager.h"
#include "OstrelUtil/Type.h"

#include <algorithm>
#include <iostream>

namespace Ostrel {

// A class "Foo" gives "make_Foo_factory". A plug-in has to export its maker under exactly this
// name, without C++ mangling.
std::string Factory::maker_symbol(const std::string& classname)
{
    return "make_" + classname + "_factory";
}

FactoryRegistry::FactoryRegistry(const std::type_info& interface)
    : l(Log::logger("factory", true)), m_interface(interface)
{
}

// Recording a name here does not make the class available, since `lookup_factory` reads only
// `m_lookup`.
size_t FactoryRegistry::hello(const std::string& classname)
{
    m_known_types.insert(classname);
    return m_known_types.size();
}

bool FactoryRegistry::associate(const std::string& classname, factory_ptr factory)
{
    // A second factory for the same name replaces the first.
    m_lookup[classname] = factory;
    return true;
}

// Lists the classes that were associated or already looked up with success. A class that a plug-in
// offers is missing until it is first asked for.
std::vector<std::string> FactoryRegistry::known_classes() const
{
    std::vector<std::string> names;
    for (const auto& [classname, factory] : m_lookup) {
        names.push_back(classname);
    }
    std::ranges::sort(names);
    return names;
}

FactoryRegistry::factory_ptr FactoryRegistry::lookup_factory(const std::string& classname)
{
    if (classname.empty()) {
        l->error("no class name given for type \"{}\"", demangle(m_interface.name()));
        return nullptr;
    }
    if (const auto found = m_lookup.find(classname); found != m_lookup.end()) {
        return found->second;
    }

    const std::string factory_maker = Factory::maker_symbol(classname);
    const Plugin* plugin = PluginManager::instance().find(factory_maker);
    if (!plugin) {
        l->error("no plugin for \"{}\"", classname);
        return nullptr;
    }
    // The symbol's type can't be checked: the maker must take no arguments and return a void
    // pointer.
    const auto maker = reinterpret_cast<void* (*)()>(plugin->raw(factory_maker));
    if (!maker) {
        l->error("no factory maker symbol for \"{}\"", classname);
        return nullptr;
    }
    // Cast back without any adjustment, so the maker must have converted from this same pointer
    // type to void*.
    const auto factory = static_cast<factory_ptr>(maker());
    if (!factory) {
        l->error("no factory for \"{}\"", classname);
        return nullptr;
    }
    // Only success is remembered, so a class that failed can still be found after its plug-in is
    // loaded.
    return m_lookup[classname] = factory;
}

Interface::pointer FactoryRegistry::untyped_instance(const std::string& classname,
                                                     const std::string& instname, bool create, bool nullok)
{
    const factory_ptr factory = lookup_factory(classname);
    if (!factory) {
        // Null is returned without an exception, but `lookup_factory` has already logged an error.
        if (nullok) {
            return nullptr;
        }
        l->error("no factory for class \"{}\" (instance \"{}\")", String::printable(classname),
                 String::printable(instname));
        std::cerr << "Ostrel::NamedFactory: no factory for class \"" << String::printable(classname)
                  << "\", (instance \"" << String::printable(instname) << "\"\n";
        raise<FactoryException>("No factory for class %s", String::printable(classname));
    }

    Interface::pointer object = create ? factory->create(instname) : factory->find(instname);
    // With `nullok`, a null from the factory goes to the caller as it is.
    if (!object && !nullok) {
        fail(String::format("NamedFactory: Failed to %s instance \"%s\" of class \"%s\"",
                            create ? "create" : "find", String::printable(instname),
                            String::printable(classname)));
    }
    return object;
}

void FactoryRegistry::fail_cast(const std::string& classname, const std::string& instname,
                                const std::type_info& wanted) const
{
    fail(String::format("NamedFactory: Failed to cast instance: %s of class %s c++ type: %s to %s",
                        String::printable(instname), String::printable(classname), type(Interface::pointer()),
                        demangle(wanted.name())));
}

// Does not return, which is why `untyped_instance` can go on after its check without a null
// object.
void FactoryRegistry::fail(const std::string& message) const
{
    l->error("{}", message);
    THROW(FactoryException() << errmsg{message});
}

} // namespace Ostrel
