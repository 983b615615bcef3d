// The plugin's checksum in a JUnit file is what sha256sum prints: the standard's vectors, one
// of them exactly a padding block long, and a file of many blocks.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/basics/sha256.h"
#include "tests/sim/sim_test_support.h"

TEST(Sha256, MatchesTheStandardsVectors)
{
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    const std::string file = FreshFolder("sha256") + ".bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(c.digest, FileSha256(file));
    }
    EXPECT_EQ("", FileSha256(file + ".missing"));
}
