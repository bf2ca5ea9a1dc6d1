// Test entry point shared by every test program. The application object is
// made after GoogleTest has read its flags, and not at all when the program
// is only asked to list its tests (ctest does that with no display).
//
// With ORV_TEST_EACH_ALONE set (the CI run sets it), the program runs each
// of its tests in a process of its own, one after another: a child forked
// right after GoogleTest has read its flags, before anything else is made,
// runs that one test as a fresh run of the program would, so no test sees
// what another left behind, while the program is loaded and its tests
// registered once. A test that fails, crashes or runs past ORV_TEST_TIMEOUT
// seconds (600) is tried once more in a new child; what it printed is shown
// when it fails, and the program fails when a test fails twice.
// ORV_TEST_SHARD=i/n runs every n-th test from the i-th (counting from 0),
// so that one program's tests spread over several runs side by side; a
// --gtest_filter (or GTEST_FILTER) picks the tests first, as in a plain run.
// A child tells how its test ended through a file of its own, not through
// what it prints, so colours or a test's own output never decide a result.
// With ORV_TEST_RETRY_DIR set, each test that passed only on its second try
// is written there (a file per program and shard) with the whole output of
// its first try: scripts/test lists them at the end of a run.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#if ORV_TEST_GUI
#include <QApplication>

#include "services/Messages.h"
#include "services/ReadoutText.h"
#else
#include <QCoreApplication>
#endif

namespace {

#if ORV_TEST_GUI
// Every text a test makes the status line or the Log Window show keeps the
// rules of readouts, whichever window wrote it: a fault there fails the
// test that showed it.
void checkShownReadout(const char* where, const std::string& shown)
{
    const std::string fault = readoutTextFault(shown);
    if (!fault.empty())
        ADD_FAILURE() << where << " shows a readout with " << fault << ":\n" << shown;
}
#endif

// True for a test that GoogleTest leaves out unless asked (DISABLED_).
bool disabledName(const char* name)
{
    return std::strncmp(name, "DISABLED_", 9) == 0 || std::strstr(name, "/DISABLED_") != nullptr;
}

// True when the name matches the glob ('*' any run, '?' any one character).
bool globMatches(const char* glob, const char* name)
{
    const char* starGlob = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*glob == '*') {
            starGlob = ++glob;
            starName = name;
        } else if (*glob == '?' || *glob == *name) {
            ++glob;
            ++name;
        } else if (starGlob) {
            glob = starGlob;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*glob == '*')
        ++glob;
    return *glob == '\0';
}

// True when one of the ':'-separated globs matches the name.
bool anyGlobMatches(const std::string& globs, const std::string& name)
{
    size_t from = 0;
    for (;;) {
        const size_t to = globs.find(':', from);
        const std::string glob = globs.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (globMatches(glob.c_str(), name.c_str()))
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

// True when GoogleTest's filter (POSITIVE[-NEGATIVE], each ':'-separated
// globs; an empty positive part takes every test) picks the test.
bool filterPicks(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    if (!anyGlobMatches(positive, name))
        return false;
    return dash == std::string::npos || !anyGlobMatches(filter.substr(dash + 1), name);
}

// The full names of the tests of this shard that the filter picks, in the
// program's order.
std::vector<std::string> testsOfShard(int index, int count)
{
    const std::string filter = ::testing::GTEST_FLAG(filter);
    const bool alsoDisabled = ::testing::GTEST_FLAG(also_run_disabled_tests);
    std::vector<std::string> names;
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    int position = 0;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const ::testing::TestSuite* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const ::testing::TestInfo* info = suite->GetTestInfo(j);
            if (!alsoDisabled && (disabledName(suite->name()) || disabledName(info->name())))
                continue;
            std::string name = std::string(suite->name()) + "." + info->name();
            if (!filterPicks(filter, name))
                continue;
            if (position++ % count == index)
                names.push_back(std::move(name));
        }
    }
    return names;
}

double secondsSince(const timespec& start)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Attempt {
    bool passed = false;
    bool skipped = false;
    std::string how; // why it failed: its exit status, signal or time-out
    std::string output;
    double seconds = 0;
};

// Set in a child: the parent's loop is left and main goes on with one test.
bool inChild = false;
// In a child, the file its test's end is written to.
std::string childResultPath;

// Written by a child when its test ends: how it ended and its name, a line
// that the parent reads. A child that ends before (an exit in the middle of
// the test) writes nothing.
class ResultRecorder : public ::testing::EmptyTestEventListener {
public:
    explicit ResultRecorder(std::string path)
        : path(std::move(path))
    {
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult* result = info.result();
        const char* how = result->Skipped() ? "skipped" : result->Passed() ? "passed" : "failed";
        std::ofstream(path, std::ios::app) << how << ' ' << info.test_suite_name() << '.' << info.name() << '\n';
    }

private:
    std::string path;
};

// Runs one test in a forked child. Returns only in the parent; in the child
// it returns with inChild set, the filter naming that one test and the
// output going to outputPath.
Attempt runAlone(const std::string& name, const std::string& outputPath, int timeoutSeconds)
{
    Attempt attempt;
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &childEnded, &before);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const std::string resultPath = outputPath + ".result";
    unlink(resultPath.c_str());
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        // Its own process group, so that a child that hangs goes with every
        // process it started; and a program or death test it starts runs
        // its tests as usual.
        setpgid(0, 0);
        unsetenv("ORV_TEST_EACH_ALONE");
        unsetenv("ORV_TEST_SHARD");
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        ::testing::GTEST_FLAG(filter) = name;
        ::testing::GTEST_FLAG(brief) = false;
        childResultPath = resultPath;
        inChild = true;
        return attempt;
    }
    if (child < 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        attempt.how = std::string("could not start: ") + std::strerror(errno);
        return attempt;
    }
    int status = 0;
    bool timedOut = false;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR) {
            attempt.how = std::string("lost: ") + std::strerror(errno);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            return attempt;
        }
        const double left = timeoutSeconds - secondsSince(start);
        if (left <= 0) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            timedOut = true;
            break;
        }
        const double wait = left < 1.0 ? left : 1.0;
        timespec step {};
        step.tv_sec = static_cast<time_t>(wait);
        step.tv_nsec = static_cast<long>((wait - static_cast<double>(step.tv_sec)) * 1e9);
        sigtimedwait(&childEnded, nullptr, &step);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    attempt.seconds = secondsSince(start);
    attempt.output = fileText(outputPath);
    if (timedOut) {
        attempt.how = "stopped after " + std::to_string(timeoutSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        attempt.how = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " ("
            + strsignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        attempt.how = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        const std::string ended = fileText(resultPath);
        if (ended == "passed " + name + "\n" || ended == "skipped " + name + "\n") {
            attempt.passed = true;
            attempt.skipped = ended[0] == 's';
        } else if (ended == "failed " + name + "\n") {
            attempt.how = "failed";
        } else {
            // A test that is not in the program any more, or an exit(0) in
            // the middle of a test: it did not pass.
            attempt.how = "did not run to its end";
        }
    }
    unlink(resultPath.c_str());
    return attempt;
}

// The last lines of a text, for the log of a test that passed on its
// second try.
std::string lastLines(const std::string& text, int count)
{
    size_t at = text.size();
    while (count-- > 0 && at > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
    }
    return text.substr(at);
}

// The parent's loop. Returns true in the parent, with the program's exit
// code; false in a child, which runs its one test.
bool runEachAlone(const char* program, int* exitCode)
{
    int index = 0;
    int count = 1;
    if (const char* shard = std::getenv("ORV_TEST_SHARD"); shard && *shard) {
        if (std::sscanf(shard, "%d/%d", &index, &count) != 2 || count < 1 || index < 0 || index >= count) {
            std::cerr << "ORV_TEST_SHARD must be i/n with 0 <= i < n, not " << shard << "\n";
            *exitCode = 2;
            return true;
        }
    }
    int timeoutSeconds = 600;
    if (const char* timeout = std::getenv("ORV_TEST_TIMEOUT"); timeout && std::atoi(timeout) > 0)
        timeoutSeconds = std::atoi(timeout);
    const char* tmp = std::getenv("TMPDIR");
    std::string outputPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-test-XXXXXX";
    const int made = mkstemp(outputPath.data());
    if (made < 0) {
        std::cerr << "cannot make a file for the tests' output in " << outputPath << "\n";
        *exitCode = 2;
        return true;
    }
    close(made);

    const std::vector<std::string> names = testsOfShard(index, count);
    std::string title = program;
    if (const size_t slash = title.rfind('/'); slash != std::string::npos)
        title = title.substr(slash + 1);
    if (count > 1)
        title += " " + std::to_string(index) + "/" + std::to_string(count);
    // Where the tests that passed only on their second try are written.
    std::string retryPath;
    if (const char* retryDir = std::getenv("ORV_TEST_RETRY_DIR"); retryDir && *retryDir) {
        std::string file = title;
        for (char& c : file)
            if (c == ' ' || c == '/')
                c = '_';
        retryPath = std::string(retryDir) + "/" + file + ".txt";
    }
    int passed = 0;
    int skipped = 0;
    std::vector<std::string> failed;
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (const std::string& name : names) {
        Attempt first = runAlone(name, outputPath, timeoutSeconds);
        if (inChild)
            return false;
        Attempt last = first;
        if (!first.passed) {
            std::cout << "[ RETRY    ] " << name << ": " << first.how << ", tried again" << std::endl;
            last = runAlone(name, outputPath, timeoutSeconds);
            if (inChild)
                return false;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", first.seconds + (first.passed ? 0 : last.seconds));
        if (last.passed) {
            ++passed;
            skipped += last.skipped ? 1 : 0;
            std::cout << (last.skipped ? "[  SKIPPED ] " : "[       OK ] ") << name << " (" << seconds << ")";
            if (!first.passed)
                std::cout << ", on its second try; the first ended:\n" << lastLines(first.output, 30);
            std::cout << std::endl;
            if (!first.passed && !retryPath.empty())
                std::ofstream(retryPath, std::ios::app)
                    << "==== " << name << " (" << title << ") passed on its second try; the first ("
                    << first.how << ") printed:\n"
                    << first.output << (first.output.empty() || first.output.back() == '\n' ? "" : "\n");
        } else {
            failed.push_back(name);
            std::cout << "[  FAILED  ] " << name << " (" << seconds << "): " << last.how << "\n"
                      << "---- its output, first try (" << first.how << "):\n"
                      << first.output << "\n---- second try (" << last.how << "):\n"
                      << last.output << "\n----" << std::endl;
        }
    }
    unlink(outputPath.c_str());
    char total[32];
    std::snprintf(total, sizeof total, "%.1f s", secondsSince(start));
    std::cout << "== " << title << ": " << passed << " tests passed";
    if (skipped > 0)
        std::cout << " (" << skipped << " of them skipped)";
    std::cout << " and " << failed.size() << " failed, each in a process of its own, in " << total << std::endl;
    for (const std::string& name : failed)
        std::cout << "[  FAILED  ] " << name << std::endl;
    *exitCode = failed.empty() ? 0 : 1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (const char* alone = std::getenv("ORV_TEST_EACH_ALONE"); alone && *alone && std::strcmp(alone, "0") != 0) {
        int exitCode = 0;
        if (runEachAlone(argv[0], &exitCode))
            return exitCode;
    }
    if (inChild)
        ::testing::UnitTest::GetInstance()->listeners().Append(new ResultRecorder(childResultPath));
    // Qt keeps its own settings (the file dialogs' last folder and view) in
    // the user's configuration folder, found once from the HOME of the first
    // test that shows a dialog and written when the dialog goes: that test's
    // temporary home was made again after it was removed. One folder for the
    // whole run, removed after the application object is gone.
    QTemporaryDir qtSettings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qtSettings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings.path());
#if ORV_TEST_GUI
    QApplication app(argc, argv);
    setShownTextWatcher(checkShownReadout);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
