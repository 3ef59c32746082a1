/*
 * Uses a tree whose nodes own their children, with values that can record the insertions and
 * removals they hear of, and facades that hang on those values. News of a change starts at the
 * moved node and climbs parent by parent as long as each value agrees. Facades are made on demand
 * and know the node of their value; a parent facade also keeps a list of its children's facades.
 * The last tests check when that list is refreshed and that a failed build is not kept.
 */
#include "OstrelUtil/NaryTreeFacade.h"

#include "OstrelTesting/Raises.h"

#include <gmock/gmock.h>

using namespace Ostrel;
using testing::ElementsAre;
using testing::IsEmpty;
using Testing::raises;

namespace {

using Journal = std::vector<std::string>;

/// Writes down each path that it is told, as "+cba" for an insertion and "-cba" for a removal.
struct Letter : NaryTree::Faced<Letter> {
    explicit Letter(char name = '?', Journal* journal = nullptr) : name(name), journal(journal) {}

    bool on_insert(const path_type& path) override { return note("+", path); }
    bool on_remove(const path_type& path) override { return note("-", path); }

    // The path runs from the changed node up to the one being told, so c under b under a is noted
    // as "+c", "+cb" and "+cba". A false result keeps the news from the parent.
    bool note(std::string line, const path_type& path) const
    {
        for (const node_type* node : path) {
            line += node->value.name;
        }
        if (journal) {
            journal->push_back(line);
        }
        return tells_parent;
    }

    char name;
    Journal* journal;
    bool tells_parent = true;
};

using Node = NaryTree::Node<Letter>;

struct Plain : NaryTree::Facade<Letter> {};
struct Parent : NaryTree::FacadeParent<Plain, Letter> {};

/// Refuses a node without a name.
struct Picky : NaryTree::Facade<Letter> {
    void on_construct(node_type* node) override
    {
        Facade::on_construct(node);
        if (node->value.name == '?') {
            raise<ValueError>("nameless");
        }
    }
};
struct PickyParent : NaryTree::FacadeParent<Picky, Letter> {};

std::string child_names(const Node& node)
{
    std::string names;
    for (const Node* child : node.children()) {
        EXPECT_EQ(child->parent, &node);
        names += child->value.name;
    }
    return names;
}

TEST(NaryTree, ChildrenKeepTheirOrderAsTheyComeGoAndMove)
{
    Node left;
    Node right;
    Node* const a = left.insert(Letter('a'));
    Node* const b = left.insert(Letter('b'));
    left.insert(Letter('c'));
    right.insert(Letter('z'));

    EXPECT_TRUE(raises<std::runtime_error>([&] { left.insert(Node::owned_ptr()); }, "insert on null node"));
    EXPECT_EQ(right.remove(b), nullptr);
    EXPECT_EQ(child_names(left), "abc");

    // Removal hands over ownership; the result has to live on because b is read below.
    const Node::owned_ptr removed = left.remove(b);
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(child_names(left), "ac");

    right.take_children(left);
    EXPECT_EQ(child_names(left), "");
    EXPECT_EQ(child_names(right), "zac");

    // It still has a parent, which must give it up.
    left.insert(a);
    EXPECT_EQ(child_names(left), "a");
    EXPECT_EQ(child_names(right), "zc");
}

TEST(NaryTree, NewsClimbsToTheRootUnlessAValueStopsIt)
{
    Journal journal;
    Node a(Letter('a', &journal));
    Node* const b = a.insert(Letter('b', &journal), false);
    EXPECT_THAT(journal, IsEmpty());

    Node* const c = b->insert(Letter('c', &journal));
    EXPECT_THAT(std::exchange(journal, {}), ElementsAre("+c", "+cb", "+cba"));

    a.take_children(*b);
    // Taking c from b is heard by a as well, since b is its child; the insertion that follows then
    // starts from c again.
    EXPECT_THAT(std::exchange(journal, {}), ElementsAre("-c", "-cb", "-cba", "+c", "+ca"));

    b->value.tells_parent = false;
    b->insert(c);
    // b now stops the insertion, so a never hears "+cba"; the removal went from c straight to a.
    EXPECT_THAT(std::exchange(journal, {}), ElementsAre("-c", "-ca", "+c", "+cb"));

    // A facade starts a climb of its own.
    c->value.facade<Plain>();
    b->remove(c);
    // The second "-cb" is the facade's climb. b stops both, so there is no "-cba".
    EXPECT_THAT(journal, ElementsAre("-c", "-cb", "-cb"));
}

TEST(NaryTreeFacade, LearnsItsNodeWheneverItsValueGetsOne)
{
    Letter first('a');
    const Plain* const facade = first.facade<Plain>();
    EXPECT_EQ(facade->node(), nullptr);

    Node node(std::move(first));
    EXPECT_EQ(facade->node(), &node);
    // The value already holds a Plain, so asking for another type gives null and leaves it in
    // place.
    EXPECT_EQ(node.value.facade<Parent>(), nullptr);
    EXPECT_EQ(node.value.facade<Plain>(), facade);

    Letter second('b');
    second.facade<Parent>();
    node.value = std::move(second);
    EXPECT_EQ(node.value.node(), &node);
    EXPECT_EQ(node.value.facade<Parent>()->node(), &node);
}

TEST(NaryTreeFacade, ChildListFollowsOnlyChangesMadeThroughTheFacade)
{
    Node node;
    Node other_node;
    Parent& parent = *node.value.facade<Parent>();
    Parent& other = *other_node.value.facade<Parent>();
    Plain& first = parent.make_child();
    Plain& foreign = other.make_child();
    EXPECT_THAT(other.children(), ElementsAre(&foreign));
    EXPECT_THAT(parent.children(), ElementsAre(&first));

    Node* const direct = node.insert();
    // The node count sees the direct insertion at once, but the list stays as it was until a
    // change is made through the facade.
    EXPECT_THAT(parent.children(), ElementsAre(&first));
    EXPECT_EQ(parent.nchildren(), 2u);

    parent.take_children(other);
    EXPECT_THAT(other.children(), IsEmpty());
    EXPECT_THAT(parent.children(), ElementsAre(&first, direct->value.facade<Plain>(), &foreign));

    parent.remove_child(first);
    EXPECT_THAT(parent.children(), ElementsAre(direct->value.facade<Plain>(), &foreign));
}

TEST(NaryTreeFacade, AFailureLeavesNothingHalfMadeAndSoRepeats)
{
    Node node;
    PickyParent& parent = *node.value.facade<PickyParent>();
    node.insert(Letter('a'));
    EXPECT_TRUE(raises<ValueError>([&] { parent.make_child(); }, "nameless"));
    EXPECT_EQ(child_names(node), "a");

    Node* const bad = node.insert();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(raises<ValueError>([&] { parent.children(); }, "nameless"));
        // Without a type, facade only looks; null means that the failed one was not kept for the
        // next attempt.
        EXPECT_EQ(bad->value.facade(), nullptr);
    }
    // This facade is not a Picky, so the list can't take it.
    bad->value.facade<Plain>();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(raises<TypeError>([&] { parent.children(); }, "type mismatch in facade tree node"));
    }
}

} // namespace
