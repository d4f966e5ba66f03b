/*
 * Checks that the pool makes a new collection or object on a take and remembers only which type
 * keys it has met. The tests take lists, dictionaries and tokens under a type key, give some back,
 * and then look at two things: the contents on both sides, and the number of entries. What is
 * given back must stay untouched with its holder, so nobody who still uses it sees it emptied or
 * shared.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/GarbageManager.hpp"
#include "platform/base/Math.hpp"

namespace lanefall {
namespace {

using platform::Color;

// Stands in for a menu token: an object menus keep and give back while still holding it.
struct Token {
    virtual ~Token() = default;
    std::string ThisAction;
};
// Adds nothing to its base; it exists so that an object's static and runtime types can differ.
struct HomeToken : Token {};

struct GarbageManagerTest : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so the entry counts below start from zero.
    GarbageManagerTest() { pool.Initialize(); }
    GarbageManager pool;
};

const Color red{1, 0, 0, 1};
const Color green{0, 1, 0, 1};
const Color blue{0, 0, 1, 1};

TEST_F(GarbageManagerTest, ACopyTakeHoldsTheSourceInOrderAndIsItsOwnList) {
    const std::vector<Color> source{red, green, blue};
    std::vector<Color> list = pool.ReInitList<Color>(typeid(Color), source);
    EXPECT_EQ(list, source);
    // Overwriting and growing are both tried, since a list that shared storage with the source
    // could show either change there.
    list[0] = blue;
    list.push_back(red);
    EXPECT_EQ(source, (std::vector<Color>{red, green, blue}));

    // Any indexable collection will do, contiguous or not.
    const std::array<Color, 2> array{green, red};
    EXPECT_EQ(pool.ReInitList<Color>(typeid(Color), array), (std::vector<Color>{green, red}));
    const std::deque<Color> deque{blue, green};
    EXPECT_EQ(pool.ReInitList<Color>(typeid(Color), deque), (std::vector<Color>{blue, green}));
    EXPECT_TRUE(pool.ReInitList<Color>(typeid(Color), std::vector<Color>{}).empty());
}

TEST_F(GarbageManagerTest, ACapacityTakeIsEmptyWithRoomForLength) {
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{24}}) {
        SCOPED_TRACE(length);
        std::vector<Color> list = pool.ReInitList<Color>(typeid(Color), length);
        EXPECT_TRUE(list.empty());
        // Length 0 must reserve nothing. For other lengths a vector may reserve more than asked,
        // so only the lower bound is checked.
        if (length == 0)
            EXPECT_EQ(list.capacity(), 0u);
        else
            EXPECT_GE(list.capacity(), length);
    }
}

TEST_F(GarbageManagerTest, TheFirstTakeOfAKeyRegistersItAndEveryTakeIsANewCollection) {
    EXPECT_EQ(pool.EntryCount(), 0u);
    std::vector<Color> first = pool.ReInitList<Color>(typeid(Color));
    EXPECT_TRUE(pool.HasEntry(typeid(Color)));
    EXPECT_EQ(pool.EntryCount(), 1u);

    // Filled and given back, the first list stays with its holder; the next take is fresh.
    first.push_back(red);
    // Giving back keys the list by its own type, std::vector<Color>, not by the Color it was taken
    // under. That makes the second entry.
    pool.AddGarbageClass(first);
    std::vector<Color> second = pool.ReInitList<Color>(typeid(Color));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(first, (std::vector<Color>{red}));
    EXPECT_TRUE(pool.HasEntry(typeid(std::vector<Color>)));
    EXPECT_EQ(pool.EntryCount(), 2u);

    using Category = std::map<std::string, int>;
    Category dict = pool.ReInitDict<std::string, int, Category>(typeid(Category));
    dict["a"] = 1;
    pool.AddGarbageClass(dict);
    EXPECT_TRUE((pool.ReInitDict<std::string, int, Category>(typeid(Category)).empty()));
    EXPECT_TRUE((pool.ReInitDict<std::string, int>(typeid(std::pair<std::string, int>)).empty()));
    // The four keys are Color, std::vector<Color>, Category and the string-int pair. Giving dict
    // back added none, as its type was already its take key.
    EXPECT_EQ(pool.EntryCount(), 4u);
}

TEST_F(GarbageManagerTest, AKeyTakenWithAnotherKindThanAtFirstStillYieldsANewCollection) {
    pool.ReInitList<Color>(typeid(Color));
    // The key was registered by a list of Color, yet the element type asked for here decides what
    // comes back, and the entry is reused.
    EXPECT_EQ(pool.ReInitList<int>(typeid(Color), std::vector<int>{4, 5}),
              (std::vector<int>{4, 5}));
    EXPECT_TRUE((pool.ReInitDict<std::string, Color>(typeid(Color)).empty()));
    EXPECT_NE(pool.GetGarbaClass<Token>(typeid(Color)), nullptr);
    EXPECT_EQ(pool.EntryCount(), 1u);
}

TEST_F(GarbageManagerTest, AGivenBackTokenStaysWithItsHolderAndTheNextTakeIsANewToken) {
    // The score menu keeps its token for the whole run; home gives it back every time.
    auto held = std::make_shared<Token>();
    held->ThisAction = "close score";
    pool.AddGarbageClass(held);
    // Given back twice on purpose: neither call may keep a reference, which the use count of 1
    // below confirms.
    pool.AddGarbageClass(held);

    std::shared_ptr<Token> taken = pool.GetGarbaClass<Token>(typeid(Token));
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken, held);
    EXPECT_EQ(taken->ThisAction, "");
    taken->ThisAction = "credits home";

    EXPECT_EQ(held->ThisAction, "close score");
    EXPECT_EQ(held.use_count(), 1);
    // The earlier token is still alive here, so a new one cannot happen to sit at its address.
    EXPECT_NE(pool.GetGarbaClass<Token>(typeid(Token)), taken);
}

TEST_F(GarbageManagerTest, AGivenBackObjectIsKeyedByItsRuntimeType) {
    std::shared_ptr<Token> shared = std::make_shared<HomeToken>();
    pool.AddGarbageClass(shared);
    EXPECT_TRUE(pool.HasEntry(typeid(HomeToken)));
    EXPECT_FALSE(pool.HasEntry(typeid(Token)));

    pool.AddGarbageClass(std::shared_ptr<Token>());  // nothing to key it by
    EXPECT_EQ(pool.EntryCount(), 1u);

    HomeToken local;
    const Token& asBase = local;
    // Through a base reference the runtime type is still HomeToken, whose entry exists, so the
    // count stays at 1.
    pool.AddGarbageClass(asBase);
    EXPECT_EQ(pool.EntryCount(), 1u);
}

}  // namespace
}  // namespace lanefall
