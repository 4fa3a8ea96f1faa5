/*
 * Tests z_create_sep, which splits a writable text in place into a malloc'd, null-ended list of
 * fields, and the MALLOC helper. split works on a copy of the text, copies the fields out while
 * the list and buffer still exist, and frees the list with std::free. Runs of separators count as
 * one and empty fields are dropped, as with strtok; at most 24 fields are taken, and a note is
 * logged once the limit is reached. Each call owns its list, so lists from separate calls and
 * threads do not overwrite each other.
 */
#include "test_zlog_support.h"
#include "zparse.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Split
{
    std::vector<std::string> fields;
    // Starts at -1 so a count never written can be told from a real 0.
    int count = -1;
    bool nullAfterLast = false;
};

// Splits a copy of text and gathers the fields while the list is still alive.
Split split(const std::string& text, const char* separators)
{
    std::string buffer = text;
    Split result;
    // The fields point into buffer, which is declared first and so outlives the list; both are
    // gone on return, so fields are copied out before then.
    std::unique_ptr<char*, decltype(&std::free)> list(z_create_sep(buffer.data(), separators, &result.count),
                                                      &std::free);
    if (!list)
        return result;
    for (int i = 0; i < result.count; ++i)
        result.fields.emplace_back(list.get()[i]);
    // Reads the slot after the last field, which must hold the null ending.
    result.nullAfterLast = list.get()[result.count] == nullptr;
    return result;
}

// For example joinedFields(3, ':') gives "f1:f2:f3:", whose trailing separator adds no field.
std::string joinedFields(int n, char separator)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "f" + std::to_string(i) + separator;
    return text;
}

} // namespace

TEST(Zparse, SplitsLikeTheStringTokeniser)
{
    struct Case
    {
        std::string text;
        const char* separators;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a::b", ":", {"a", "b"}},
        {":COM3:115200:", ":", {"COM3", "115200"}},
        {"cipher=4,genkeys=1", ",=", {"cipher", "4", "genkeys", "1"}},
        {"", ":", {}},
        {":::", ":", {}},
        {"no separators", ":", {"no separators"}},
    };
    for (const auto& c : cases) {
        const Split s = split(c.text, c.separators);
        EXPECT_EQ(s.fields, c.fields) << c.text;
        EXPECT_EQ(s.count, static_cast<int>(c.fields.size())) << c.text;
        EXPECT_TRUE(s.nullAfterLast) << c.text;
    }
}

TEST(Zparse, TakesAtMostTwentyFourFieldsAndSaysSo)
{
    struct Case
    {
        int fieldsGiven;
        int fieldsTaken;
        bool noteLogged;
    };
    // 23 fields fit with no note; at 24 the list is full and the note is logged; 30 are cut to the
    // first 24.
    for (const Case c : {Case{23, 23, false}, Case{24, 24, true}, Case{30, 24, true}}) {
        ScopedLogFile log;
        const Split s = split(joinedFields(c.fieldsGiven, ':'), ":");
        ASSERT_EQ(s.count, c.fieldsTaken);
        EXPECT_EQ(s.fields.back(), "f" + std::to_string(c.fieldsTaken));
        EXPECT_EQ(log.text().find("z_create_sep end of token list increase MAX_TOKENS=24\n") !=
                      std::string::npos,
                  c.noteLogged)
            << c.fieldsGiven;
    }
}

TEST(Zparse, EveryCallOwnsItsList)
{
    std::string first = "a:b";
    std::string second = "x:y:z";
    int firstCount = 0;
    int secondCount = 0;
    char** firstList = z_create_sep(first.data(), ":", &firstCount);
    char** secondList = z_create_sep(second.data(), ":", &secondCount);
    // Both lists are alive at once, and firstList must still hold a and b after the second call.
    ASSERT_TRUE(firstList && secondList);
    EXPECT_EQ(firstCount, 2);
    EXPECT_STREQ(firstList[0], "a");
    EXPECT_STREQ(firstList[1], "b");
    EXPECT_EQ(firstList[2], nullptr);
    EXPECT_EQ(secondCount, 3);
    std::free(firstList);
    std::free(secondList);

    // Threads splitting different texts at the same time each get their own fields.
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            // Thread t splits t + 2 fields, 2 to 5, 2000 times and counts any result whose count
            // or last field is not its own.
            const std::string text = joinedFields(t + 2, ',');
            for (int i = 0; i < 2000; ++i) {
                const Split s = split(text, ",");
                if (s.count != t + 2 || s.fields.back() != "f" + std::to_string(t + 2))
                    ++mismatches[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(Zparse, MallocZeroFillsAndRefusesZeroOrOverflow)
{
    ScopedLogFile log;
    // 10 × 4 gives 40 bytes, all of which must be zero.
    auto* block = static_cast<unsigned char*>(MALLOC(10, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 40), std::string(40, '\0'));
    std::free(block);

    EXPECT_EQ(MALLOC(0, 4), nullptr);
    EXPECT_EQ(MALLOC(4, 0), nullptr);
    // SIZE_MAX / 2 × 4 does not fit in size_t, so the request is refused.
    EXPECT_EQ(MALLOC(SIZE_MAX / 2, 4), nullptr);
    // After the three refusals, both messages must be in the log.
    const std::string text = log.text();
    EXPECT_NE(text.find(":MALLOC zero size\n"), std::string::npos);
    EXPECT_NE(text.find(":MALLOC NULL\n"), std::string::npos);
}
