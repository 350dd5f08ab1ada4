// The people-list diff: who left and who came between two lists, names compared without
// regard to case, each name once.

#include "client/people_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(PeopleList, ReportsDeparturesAndArrivals) {
    struct Case {
        const char* name;
        Names before;
        Names after;
        // Separate from the two name lists: a new order or spelling sets it while departures and
        // arrivals stay empty.
        bool changed;
        Names departures;
        Names arrivals;
        // The stored list takes the order and spelling of the latest update, less repeated names:
        // Amy, amy, Bob is kept as Amy, Bob.
        Names now;
    };
    const Case cases[] = {
        {"first list", {}, {"Bot", "Amy"}, true, {}, {"Bot", "Amy"}, {"Bot", "Amy"}},
        {"no change", {"Bot", "Amy"}, {"Bot", "Amy"}, false, {}, {}, {"Bot", "Amy"}},
        {"one comes, one goes",
         {"Bot", "Amy", "Bob"},
         {"Bot", "Bob", "Cy"},
         true,
         {"Amy"},
         {"Cy"},
         {"Bot", "Bob", "Cy"}},
        {"order only", {"Amy", "Bob"}, {"Bob", "Amy"}, true, {}, {}, {"Bob", "Amy"}},
        {"case only: the same person", {"Amy"}, {"AMY"}, true, {}, {}, {"AMY"}},
        {"a name twice counts once",
         {},
         {"Amy", "amy", "Bob"},
         true,
         {},
         {"Amy", "Bob"},
         {"Amy", "Bob"}},
        {"everyone gone", {"Amy", "Bob"}, {}, true, {"Amy", "Bob"}, {}, {}},
        {"non-ASCII case", {"\xc3\x89lise"}, {"\xc3\xa9lise"}, true, {}, {}, {"\xc3\xa9lise"}},
    };
    for (const Case& c : cases) {
        client::PeopleList people;
        // Seeds the list; the change this call returns is not looked at. For the rows with an
        // empty before, the list stays empty.
        people.Update(c.before);
        const client::PeopleChange change = people.Update(c.after);
        EXPECT_EQ(change.changed, c.changed) << c.name;
        EXPECT_EQ(change.departures, c.departures) << c.name;
        EXPECT_EQ(change.arrivals, c.arrivals) << c.name;
        EXPECT_EQ(people.names(), c.now) << c.name;
    }
}

TEST(PeopleList, ClearMakesEveryoneNewAgain) {
    client::PeopleList people;
    people.Update({"Amy", "Bob"});
    people.Clear();
    EXPECT_TRUE(people.names().empty());
    // Amy was in the list before Clear. Had the names been kept, this update would report no
    // arrival and Bob as a departure; after Clear she counts as new.
    EXPECT_EQ(people.Update({"Amy"}).arrivals, Names{"Amy"});
}

}  // namespace
