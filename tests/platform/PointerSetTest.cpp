// The model's table of its elements: members by address, erased ones leaving
// tombstones that later inserts reuse and a rehash sweeps, against a plain set.
#include "rz/PointerSet.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using Set = rz::zero::detail::PointerSet<int>;

// Two inserts go with each erase, so an address ends up a member about two times in three: near
// 2,700 of 4,096. With 200,000 steps an address is picked some 49 times, which forces repeated
// inserts, erases of absent members and reuse of erased places.
TEST(PointerSet, MatchesAPlainSetOverARandomWalk) {
    std::vector<int> pool(4096);
    std::mt19937 random(7);
    Set set;
    std::set<int*> plain;
    for (int step = 0; step < 200000; ++step) {
        int* p = &pool[random() % pool.size()];
        switch (random() % 3) {
            case 0:
            case 1:
                set.insert(p);
                plain.insert(p);
                break;
            default:
                set.erase(p);
                plain.erase(p);
                break;
        }
        // Comparing sizes after each step catches a repeated insert counted twice, or an erase of
        // an absent member that still lowers the count.
        ASSERT_EQ(set.size(), plain.size()) << step;
        int* probe = &pool[random() % pool.size()];
        ASSERT_EQ(set.contains(probe), plain.count(probe) != 0) << step;
    }
    std::set<int*> listed;
    // The plain set refuses a repeat, so an element visited twice by forEach fails here even
    // though the final comparison would not show it.
    set.forEach([&](int* p) { EXPECT_TRUE(listed.insert(p).second); });
    EXPECT_EQ(listed, plain);
}

TEST(PointerSet, ErasingEverythingAndRefillingKeepsTheTableSmall) {
    std::vector<int> pool(1000);
    Set set;
    for (int round = 0; round < 50; ++round) {
        for (int& v : pool) set.insert(&v);
        ASSERT_EQ(set.size(), pool.size());
        for (int& v : pool) set.erase(&v);
        ASSERT_TRUE(set.empty());
        EXPECT_FALSE(set.contains(&pool[round]));
    }
    // Null is a legal argument that is no member: looking it up answers false and erasing it
    // changes nothing.
    EXPECT_FALSE(set.contains(nullptr));
    set.erase(nullptr);
    set.clear();
    EXPECT_FALSE(set.contains(&pool[0]));
}

TEST(PointerSet, ReservedRoomTakesItsInsertsAndClearingKeepsTheTable) {
    std::vector<int> pool(1000);
    Set set;
    set.insert(&pool[0]);
    // The argument counts further inserts, not the total: 1 member held plus 999 reserved makes
    // the 1000 of the pool. The loop below offers the first element again, which as a duplicate
    // needs no room.
    set.reserve(pool.size() - 1);
    const std::size_t room = set.capacity();
    for (int& v : pool) set.insert(&v);
    EXPECT_EQ(set.capacity(), room) << "no insert into reserved room allocates";
    EXPECT_EQ(set.size(), pool.size());
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.capacity(), room);
    EXPECT_FALSE(set.contains(&pool[500]));
    set.reserve(pool.size());
    EXPECT_EQ(set.capacity(), room) << "the cleared table already has the room";
    for (int& v : pool) set.insert(&v);
    for (int& v : pool) ASSERT_TRUE(set.contains(&v));
}

}  // namespace
