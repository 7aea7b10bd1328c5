#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "job-attribute-map.h"

namespace {

TEST(JobAttributeMap, GivesEntriesInByteOrderOfNames) {
    JobAttributeMap map;
    // Upper case before lower case, and a byte above 0x7F after every ASCII name.
    for (const char* name : {"mac-inv-num", "\xc3\xa9tat", "copies", "Zeta", "job-name", ""}) {
        map.set(name, std::string("v-") + name);
    }
    std::vector<std::string> names;
    for (const auto& [name, text] : map) {
        names.push_back(name);
        EXPECT_EQ(text, "v-" + name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "Zeta", "copies", "job-name", "mac-inv-num",
                                               "\xc3\xa9tat"}));
}

TEST(JobAttributeMap, StoresReplacesFindsAndClears) {
    JobAttributeMap map;
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("copies"), nullptr);

    map.set("copies", "1");
    map.set("job-name", "");
    map.set("copies", "2");
    EXPECT_EQ(map.size(), 2u);
    ASSERT_NE(map.find("copies"), nullptr);
    EXPECT_EQ(*map.find("copies"), "2");
    EXPECT_TRUE(map.contains("job-name"));  // an empty text is still an entry
    EXPECT_FALSE(map.contains("job"));

    // Names and texts are byte strings: embedded zero bytes stay.
    map.set(std::string("a\0b", 3), std::string("x\0y", 3));
    EXPECT_EQ(*map.find(std::string("a\0b", 3)), std::string("x\0y", 3));
    EXPECT_FALSE(map.contains("a"));

    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.begin(), map.end());
}

}  // namespace
