// The simulator's ports (sim/system), on each system the same: wildcards, files kept byte for
// byte, renames over a file, write times, temporary folders, children and their reports, stops
// and kills, and watched folders. On Windows the children are this program started again,
// which finds its work in ChildWorks (child_works.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "sim/system/system.h"
#include "tests/sim/sim_test_support.h"
#include "tests/sim/system/child_works.h"

TEST(SystemPorts, PathsMatchAShellsWildcards)
{
    struct Case {
        const char* pattern;
        const char* path;
        bool        matches;
    };
    const Case cases[] = {
        {"*.session", "demo.session", true},
        {"*.session", "demo.sessions", false},
        {"tests/*", "tests/sessions/a.session", true},
        {"*hold*", "tests/sessions/hold.session", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[ab]x", "bx", true},
        {"[!ab]x", "bx", false},
        {"[a-c]x", "cx", true},
        {"*", "", true},
        {"a*", "b", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathMatches(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
}

static std::string ReadAll(int fd)
{
    std::string bytes;
    char        buffer[256];
    // A read may return fewer bytes than asked for, so it is repeated until it gives 0 at the end
    // or a negative number on an error.
    for (long count; (count = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(count));
    return bytes;
}

TEST(SystemPorts, FilesKeepTheirBytesAndNewOnesAreNew)
{
    const std::string folder = FreshFolder("system-files"), path = folder + "/bytes";
    ASSERT_TRUE(MakeOneFolder(folder.c_str()));
    // These are the bytes that a text mode would alter on Windows: \r\n, a lone \n and \x1a, which
    // ends a text file there. The length of 16 is given because the zero byte would otherwise cut
    // the string short at 12.
    const std::string bytes("line\r\nnext\n\x1a\0end", 16);
    int               fd = OpenFile(path.c_str(), OpenFor::Making);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<long>(bytes.size()));
    close(fd);
    // Making must refuse a path that exists already, and callers can tell that case from other
    // failures by errno.
    EXPECT_EQ(OpenFile(path.c_str(), OpenFor::Making), -1);
    EXPECT_EQ(errno, EEXIST);
    fd = OpenFile(path.c_str(), OpenFor::Reading);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadAll(fd), bytes);
    close(fd);
    // Opening for Replacing empties the file at once; nothing is written before the check below
    // finds it empty.
    fd = OpenFile(path.c_str(), OpenFor::Replacing);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ReadFile(path), "");
}

TEST(SystemPorts, ARenameReplacesWhatIsThere)
{
    const std::string folder = FreshFolder("system-rename");
    ASSERT_TRUE(MakeOneFolder(folder.c_str()));
    WriteFile(folder + "/new", "new bytes");
    WriteFile(folder + "/old", "old bytes");
    ASSERT_TRUE(RenameOver(folder + "/new", folder + "/old"));
    EXPECT_EQ(ReadFile(folder + "/old"), "new bytes");
    EXPECT_FALSE(Exists(folder + "/new"));
}

TEST(SystemPorts, AWriteTimeCanBeMovedOnASecond)
{
    const std::string folder = FreshFolder("system-time"), path = folder + "/file";
    ASSERT_TRUE(MakeOneFolder(folder.c_str()));
    WriteFile(path, "x");
    int64_t before = 0, after = 0;
    ASSERT_TRUE(WriteTime(path, &before));
    // Times are in nanoseconds, so this adds one second. The difference is compared exactly, which
    // means that no part of it may be lost to rounding when the time is stored and read back.
    ASSERT_TRUE(SetWriteTime(path, before + 1000000000));
    ASSERT_TRUE(WriteTime(path, &after));
    EXPECT_EQ(after - before, 1000000000);
    EXPECT_FALSE(WriteTime(path + "-missing", &after));
}

TEST(SystemPorts, TemporaryFoldersAreEachNewAndCanBeRemoved)
{
    std::string first, second;
    ASSERT_TRUE(MakeTemporaryFolder("autoheli-system-test-", &first));
    ASSERT_TRUE(MakeTemporaryFolder("autoheli-system-test-", &second));
    EXPECT_NE(first, second);
    // rfind with position 0 can only match at the start, so this checks that the name begins with
    // the given prefix.
    EXPECT_TRUE(FileNameOf(first).rfind("autoheli-system-test-", 0) == 0) << first;
    EXPECT_TRUE(Exists(first) && Exists(second));
    EXPECT_TRUE(RemoveFolder(first) && RemoveFolder(second));
    EXPECT_FALSE(Exists(first));
    EXPECT_TRUE(MakeOneFolder(first.c_str()) && MakeOneFolder(first.c_str())) << "made, then there already";
    EXPECT_TRUE(RemoveFolder(first));
}

// A child's whole report, and how it ended.
static ChildEnd ReportOf(ChildProcess* child, std::string* report)
{
    // ReadReport appends to the text and returns 0 at the end of the report; anything else means
    // try again after waiting for more. The report is read to its end and closed before the child
    // is waited for.
    while (ReadReport(child->report, report) != 0)
        AwaitReports({child->report}, 1000);
    CloseReport(child->report);
    return WaitForChild(child);
}

static bool StartWork(const char* name, ChildProcess* child)
{
    for (const ChildWorkEntry& work : ChildWorks)
        if (std::string(work.name) == name)
            return StartChildProcess(work.name, 0, work.run, nullptr, child);
    return false;
}

TEST(SystemPorts, AChildReportsAndEndsWithItsStatus)
{
    ChildProcess child;
    ASSERT_TRUE(StartWork("report", &child));
    std::string    report;
    const ChildEnd end = ReportOf(&child, &report);
    EXPECT_EQ(report, "one line\nanother\n");
    EXPECT_TRUE(end.exited);
    // The 7 is the status that the "report" work exits with.
    EXPECT_EQ(end.status, 7);
}

// The child says "ready" once it catches stop requests, and then its request.
static void AwaitReady(ChildProcess* child, std::string* report)
{
    // The report may arrive in pieces, so the text gathered so far is searched each time.
    // ReadReport is called only when AwaitReports has named something to read, and its 0 ends the
    // loop, so a child that dies early cannot keep the test waiting forever.
    while (report->find("ready\n") == std::string::npos)
        if (!AwaitReports({child->report}, 1000).empty() && ReadReport(child->report, report) == 0)
            break;
}

TEST(SystemPorts, AStopRequestReachesAChild)
{
    ChildProcess child;
    ASSERT_TRUE(StartWork("stop", &child));
    std::string report;
    // The wait is needed: a request sent before the child has set its handler could end it without
    // a word.
    AwaitReady(&child, &report);
    ASSERT_EQ(report, "ready\n");
    StopChild(child, 15);
    const ChildEnd end = ReportOf(&child, &report);
    // The report still holds the first line, as reading goes on in the same string. Request 15 is
    // named TERM, and the child exits with 128 + 15 = 143.
    EXPECT_EQ(report, "ready\nstopped by TERM\n");
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 128 + 15);
}

TEST(SystemPorts, AKilledChildEndsWhateverItDoes)
{
    ChildProcess child;
    ASSERT_TRUE(StartWork("hang", &child));
    std::string report;
    AwaitReady(&child, &report);
    KillChild(child);
    const ChildEnd end = ReportOf(&child, &report);
    // How a killed child ends may differ between systems, so only a normal exit with status 0 is
    // ruled out.
    EXPECT_FALSE(end.exited && end.status == 0) << "status " << end.status;
    EXPECT_EQ(report, "ready\n");
}

// Run by the next test alone, which asks for it, to see a program that fails.
TEST(SystemPorts, DISABLED_FailsWhenAsked)
{
    FAIL() << "as asked";
}

TEST(SystemPorts, AProgramRunsWithItsOutputReadAndItsStatus)
{
    // The test starts its own program again, which gives it a child with known output on either
    // system. The filters keep those runs from starting this test over again: the first only lists
    // names, the second runs just the failing test.
    const std::string self = testing::internal::GetArgvs()[0];
    std::string       output;
    EXPECT_EQ(RunProgram({self, "--gtest_list_tests", "--gtest_filter=SystemPorts.AProgramRuns*"}, &output), 0);
    EXPECT_NE(output.find("AProgramRunsWithItsOutputReadAndItsStatus"), std::string::npos) << output;
    // Emptied so that the next search looks only at the output of the second run.
    output.clear();
    EXPECT_EQ(
        RunProgram({self, "--gtest_also_run_disabled_tests", "--gtest_filter=SystemPorts.DISABLED_FailsWhenAsked"},
                   &output),
        1);
    EXPECT_NE(output.find("as asked"), std::string::npos) << output;
    // A program that cannot be started gives -1, distinct from the 0 and 1 that the finished runs
    // above return.
    EXPECT_EQ(RunProgram({"no-such-program-autoheli"}, &output), -1);
}

TEST(SystemPorts, AWatchedFolderTellsOfNewFilesAndFolders)
{
    const std::string folder = FreshFolder("system-watch");
    ASSERT_TRUE(MakeOneFolder(folder.c_str()));
    FolderWatch* watch = StartWatching();
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(WatchFolder(watch, folder));
    // Watching a folder that does not exist is refused, and the watch stays usable for the folder
    // added before.
    EXPECT_FALSE(WatchFolder(watch, folder + "/missing"));
    WriteFile(folder + "/saved.cpp", "int x;");
    MakeOneFolder((folder + "/made").c_str());
    std::vector<std::string> files, folders;
    // The file and the folder may be told of in separate waits, so the loop goes on until both
    // lists have something. The limit of 100 rounds makes a missing notice fail the checks below
    // instead of hanging the suite.
    for (int looks = 0; looks < 100 && (files.empty() || folders.empty()); ++looks)
        ASSERT_TRUE(WaitForChanges(watch, 100, &files, &folders));
    StopWatching(watch);
    // Searched for instead of compared as a whole list, so repeated or additional notices do no
    // harm. The paths come back with the watched folder in front.
    EXPECT_NE(std::find(files.begin(), files.end(), folder + "/saved.cpp"), files.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), folder + "/made"), folders.end());
}
