#pragma once

/// How components are registered, made and found by name. Nothing here takes a lock: one thread at a time
/// loads plug-ins and looks components up.

#include "OstrelUtil/Exceptions.h"
#include "OstrelUtil/IFactory.h"
#include "OstrelUtil/Singleton.h"

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace spdlog {
class logger;
}

namespace Ostrel {

struct FactoryException : virtual Exception {};

/// The factory of one component class. It owns its instances and never drops one.
template <typename Type>
class NamedFactory : public INamedFactory {
public:
    using pointer_type = std::shared_ptr<Type>;

    Interface::pointer create() override { return create(""); }

    Interface::pointer create(const std::string& name) override
    {
        if (auto existing = find(name)) {
            return existing;
        }
        return m_objects.emplace(name, std::make_shared<Type>()).first->second;
    }

    Interface::pointer find(const std::string& name) override
    {
        const auto found = m_objects.find(name);
        return found == m_objects.end() ? nullptr : found->second;
    }

    void set_classname(const std::string& name) override { m_classname = name; }
    const std::string& classname() override { return m_classname; }

private:
    std::unordered_map<std::string, pointer_type> m_objects;
    std::string m_classname;
};

/// All of a `NamedFactoryRegistry` that doesn't depend on its interface.
class FactoryRegistry {
public:
    using factory_ptr = INamedFactory*;
    using factory_lookup = std::unordered_map<std::string, factory_ptr>;
    using known_type_set = std::set<std::string>;

    /// Notes that a class of this name implements the interface. Returns how many are known to.
    size_t hello(const std::string& classname);
    known_type_set known_types() const { return m_known_types; }

    /// Makes `factory` the one for this class name, in place of any earlier one.
    bool associate(const std::string& classname, factory_ptr factory);

    /// The names that have a factory so far, sorted.
    std::vector<std::string> known_classes() const;

    /// The factory associated with the name, or else the one that a plug-in's maker gives. Logs an error and
    /// returns null if there is none.
    factory_ptr lookup_factory(const std::string& classname);

protected:
    explicit FactoryRegistry(const std::type_info& interface);

    Interface::pointer untyped_instance(const std::string& classname, const std::string& instname,
                                        bool create, bool nullok);
    [[noreturn]] void fail_cast(const std::string& classname, const std::string& instname,
                                const std::type_info& wanted) const;

private:
    [[noreturn]] void fail(const std::string& message) const;

    std::shared_ptr<spdlog::logger> l;
    factory_lookup m_lookup;
    known_type_set m_known_types;
    const std::type_info& m_interface;
};

/// The factories of the classes that implement one interface.
template <typename IType>
class NamedFactoryRegistry : public FactoryRegistry {
public:
    using interface_ptr = std::shared_ptr<IType>;

    NamedFactoryRegistry() : FactoryRegistry(typeid(IType)) {}

    /// The named instance of a class, made first if it is missing and `create` is set. A failure throws
    /// `FactoryException`, or with `nullok` gives null.
    interface_ptr instance(const std::string& classname, const std::string& instname, bool create,
                           bool nullok)
    {
        auto typed = std::dynamic_pointer_cast<IType>(untyped_instance(classname, instname, create, nullok));
        if (!typed && !nullok) {
            fail_cast(classname, instname, typeid(interface_ptr));
        }
        return typed;
    }
};

namespace Factory {

/// The process's one registry for the interface.
template <typename IType>
NamedFactoryRegistry<IType>& registry()
{
    return Singleton<NamedFactoryRegistry<IType>>::Instance();
}

/// The symbol under which a plug-in exports the maker of a class's factory.
std::string maker_symbol(const std::string& classname);

template <typename IType>
bool associate(const std::string& classname, INamedFactory* factory)
{
    return registry<IType>().associate(classname, factory);
}

template <typename IType>
std::shared_ptr<IType> lookup(const std::string& classname, const std::string& instname = "",
                              bool create = false, bool nullok = false)
{
    return registry<IType>().instance(classname, instname, create, nullok);
}

/// As `lookup`, for a text "type:name", or "type" for the instance with the empty name.
template <typename IType>
std::shared_ptr<IType> lookup_tn(const std::string& tn, bool create = false, bool nullok = false)
{
    if (tn.empty()) {
        if (nullok) {
            return nullptr;
        }
        raise<FactoryException>("Empty type:name string");
    }
    const auto [classname, instname] = String::parse_pair(tn, ":");
    return lookup<IType>(classname, instname, create, nullok);
}

/// As `lookup_tn`, for an instance that must exist already.
template <typename IType>
std::shared_ptr<IType> find_tn(const std::string& tn)
{
    return lookup_tn<IType>(tn, false);
}

} // namespace Factory

/// Enters the name in the registry of each interface, making no factory. Returns the number of interfaces.
template <typename Concrete, typename... Interfaces>
size_t namedfactory_hello(const std::string& name)
{
    static_assert((std::is_base_of_v<Interfaces, Concrete> && ...), "the class lacks a listed interface");
    (Factory::registry<Interfaces>().hello(name), ...);
    return sizeof...(Interfaces);
}

/// The class's one factory, as the address of its `INamedFactory`. The first call makes it and associates it
/// with the name in the registry of each interface.
template <typename Concrete, typename... Interfaces>
void* make_named_factory_factory(const std::string& name)
{
    // Never freed: instances must outlive every static object that may still refer to one at exit.
    static void* void_factory = nullptr;
    if (!void_factory) {
        INamedFactory* factory = new NamedFactory<Concrete>;
        void_factory = factory;
        (Factory::associate<Interfaces>(name, factory), ...);
    }
    return void_factory;
}

} // namespace Ostrel

/// Registers the class CONCRETE under the type name NAME for the interfaces that follow, and exports the
/// maker `make_NAME_factory`. Use it once, at file scope, in the component's source.
#define OSTREL_FACTORY(NAME, CONCRETE, ...)                                                                  \
    [[maybe_unused]] static const size_t hello_##NAME##_me =                                                 \
        Ostrel::namedfactory_hello<CONCRETE, __VA_ARGS__>(#NAME);                                            \
    extern "C" [[gnu::visibility("default")]] void* make_##NAME##_factory()                                  \
    {                                                                                                        \
        return Ostrel::make_named_factory_factory<CONCRETE, __VA_ARGS__>(#NAME);                             \
    }
