// This program links only the toolkit and exports no symbols, so all that it learns of the toy components
// crosses a real library boundary.

#include "OstrelIface/IAnodePlane.h"
#include "OstrelIface/IConfigurable.h"
#include "OstrelIface/IFunctionNode.h"
#include "OstrelIface/INamed.h"
#include "OstrelUtil/NamedFactory.h"
#include "OstrelUtil/PluginManager.h"

#include "OstrelTesting/Json.h"
#include "OstrelTesting/LogCapture.h"
#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using namespace Ostrel::Testing;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class Plugins : public testing::Test {
protected:
    // GoogleTest builds a fixture for each test, so one process adds the same library repeatedly,
    // while the registries carry over. Each test therefore uses instance names of its own.
    const Plugin& toys = PluginManager::instance().add(OSTREL_TOYS);
};

TEST_F(Plugins, ProgramAndPluginShareTheRegistries)
{
    EXPECT_THAT(Factory::registry<IConfigurable>().known_types(), ElementsAre("Count", "Scale"));

    const auto maker = reinterpret_cast<void* (*)()>(toys.raw("make_Scale_factory"));
    ASSERT_NE(maker, nullptr);
    // A void pointer may only be cast back to the type it was made from, so the library has to
    // hand out an INamedFactory pointer.
    auto* factory = static_cast<INamedFactory*>(maker());
    EXPECT_EQ(maker(), factory);
    EXPECT_EQ(Factory::registry<INamed>().lookup_factory("Scale"), factory);

    // Must precede create(), which registers an instance under this name.
    EXPECT_EQ(factory->find("shared"), nullptr);
    const Interface* made = factory->create("shared").get();
    EXPECT_EQ(Factory::lookup_tn<IConfigurable>("Scale:shared").get(), made);
    EXPECT_NE(factory->create().get(), made);
    EXPECT_EQ(factory->create(), Factory::lookup_tn<INamed>("Scale"));
}

TEST_F(Plugins, ANamedInstanceIsCreatedConfiguredAndDriven)
{
    // The name is all that follows the first colon.
    configure(*Factory::lookup_tn<IConfigurable>("Scale:a:b", true), "{'offset': 1}");
    // Without the create flag this has to find the instance made above, so the 41 below comes from
    // the configured object.
    const auto node = Factory::lookup<IFunctionNodeBase>("Scale", "a:b");
    EXPECT_EQ(node->category(), 3);

    boost::any out;
    ASSERT_TRUE((*node)(std::make_shared<const int>(4), out));
    EXPECT_EQ(*boost::any_cast<std::shared_ptr<const int>>(out), 41);
}

TEST_F(Plugins, FindingNeverCreates)
{
    // Has to run before the creating lookup, after which the same search succeeds.
    EXPECT_TRUE(raises<FactoryException>([] { Factory::find_tn<INamed>("Scale:late"); }, "Failed to find"));
    const auto made = Factory::lookup_tn<INamed>("Scale:late", true);
    EXPECT_EQ(Factory::find_tn<INamed>("Scale:late"), made);
}

TEST_F(Plugins, KnownClassesAreThoseWithAFactory)
{
    NamedFactoryRegistry<INamed> registry;
    registry.hello("Unused");
    for (const char* classname : {"Print", "Scale", "Missing", "Count"}) {
        registry.lookup_factory(classname);
    }
    // Sorted by name, not in lookup order. "Unused" was only announced and "Missing" has no
    // factory, so neither is listed.
    EXPECT_THAT(registry.known_classes(), ElementsAre("Count", "Print", "Scale"));
}

TEST_F(Plugins, FailedLookupsSayWhyUnlessNullIsAllowed)
{
    // One failing lookup, run twice. With null allowed it logs just `always_logged`; otherwise it
    // logs those lines, then `logged_before_throwing`, and raises `message`.
    struct Case {
        std::string tn;
        std::string message;
        std::vector<std::string> always_logged;
        std::vector<std::string> logged_before_throwing;
    };
    // The braces and %s belong to the instance name and must come out unchanged, which fails if
    // the name is taken for a format string.
    const std::string not_found = R"(NamedFactory: Failed to find instance "{}%s" of class "Print")";
    const std::string not_cast = "NamedFactory: Failed to cast instance: p of class Print c++ type: "
                                 "std::shared_ptr<Ostrel::Interface> to std::shared_ptr<Ostrel::IAnodePlane>";
    // The class is the text before the first colon, so "Nothing" has an empty instance name and
    // ":n" an empty class.
    const Case cases[] = {
        {"", "Empty type:name string", {}, {}},
        {"Print:{}%s", not_found, {}, {"error: " + not_found}},
        {"Print:p", not_cast, {}, {"error: " + not_cast}},
        {"Missing:m",
         "No factory for class Missing",
         {R"(error: no plugin for "Missing")"},
         {R"(error: no factory for class "Missing" (instance "m"))"}},
        {"Nothing",
         "No factory for class Nothing",
         {R"(error: no factory for "Nothing")"},
         {R"(error: no factory for class "Nothing" (instance ""))"}},
        {":n",
         "No factory for class ",
         {R"(error: no class name given for type "Ostrel::IAnodePlane")"},
         {R"(error: no factory for class "" (instance "n"))"}},
    };
    // Gives the "Print:p" case an instance to find, so that it fails at the cast to IAnodePlane
    // and not at the search.
    Factory::lookup_tn<INamed>("Print:p", true);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.tn);
        const LogCapture log;
        EXPECT_EQ(Factory::lookup_tn<IAnodePlane>(c.tn, false, true), nullptr);
        EXPECT_THAT(log.lines(), ElementsAreArray(c.always_logged));

        // A fresh capture, since the exact comparison below must not see the first call's lines.
        const LogCapture second_log;
        EXPECT_TRUE(raises<FactoryException>([&] { Factory::lookup_tn<IAnodePlane>(c.tn); }, c.message));
        auto expected = c.always_logged;
        expected.insert(expected.end(), c.logged_before_throwing.begin(), c.logged_before_throwing.end());
        EXPECT_EQ(second_log.lines(), expected);
    }
}

TEST_F(Plugins, AConstructorThatThrowsLeavesNoInstance)
{
    EXPECT_TRUE(raises<RuntimeError>([] { Factory::lookup<INamed>("Reluctant", "r", true); }, "not yet"));
    // Null here shows that the failed construction registered nothing; the next lookup then builds
    // the object under the same name.
    EXPECT_EQ(Factory::lookup<INamed>("Reluctant", "r", false, true), nullptr);
    EXPECT_NE(Factory::lookup<INamed>("Reluctant", "r", true), nullptr);
}

} // namespace
