// The Windows suite's main: started again as a child (sim/system), it runs its work from
// child_works.h and nothing else; otherwise the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/system/system.h"
#include "tests/sim/system/child_works.h"

int main(int argc, char** argv)
{
    std::string work;
    size_t      index = 0;
    int         fd = -1;
    if (ChildWork(&work, &index, &fd)) {
        for (const ChildWorkEntry& entry : ChildWorks)
            if (work == entry.name)
                entry.run(fd, nullptr);
        return 1;
    }
    StartProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
