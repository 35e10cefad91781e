// A save never leaves a partial settings file behind: failures of every step,
// and a process killed in the middle of a save. These run as root in CI, so
// the failures come from the file system's shape, not from permissions.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/values/registry/RegistryTestSupport.h"
#include "values/AtomicFile.h"

namespace registry_test {
namespace {

using Clock = std::chrono::steady_clock;

const char kOldText[] = "{\n  \"configuration\": {\n    \"tracking_mode\": \"old\"\n  }\n}";

// Waits for a child, killing it when it outlives the deadline. Returns the
// wait status, or -1 after a kill.
int WaitFor(pid_t child, std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

TEST_F(RegistryTest, FailedSavesLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    std::string file;  // the section's file
    std::function<void(const TempFolder&)> prepare;
    std::vector<std::string> untouched;  // files whose bytes must not change
  };
  const TempFolder folder;
  const Case cases[] = {
      {"path under a regular file",
       folder / "plain/settings.json",
       [](const TempFolder& f) { WriteBytes(f / "plain", kOldText); },
       {"plain"}},
      {"missing folder", folder / "missing/settings.json", [](const TempFolder&) {}, {}},
      {"folder at the path",
       folder / "settings.json",
       [](const TempFolder& f) {
         fs::create_directory(f / "settings.json");
         WriteBytes(f / "settings.json/inside", kOldText);
       },
       {"settings.json/inside"}},
      {"folder at the temporary name",
       folder / "settings.json",
       [](const TempFolder& f) {
         WriteBytes(f / "settings.json", kOldText);
         fs::create_directory(f / "settings.json.tmp");
         WriteBytes(f / "settings.json.tmp/inside", "not ours");
       },
       {"settings.json", "settings.json.tmp/inside"}},
      {"loop of links at the path",
       folder / "settings.json",
       [](const TempFolder& f) {
         fs::create_symlink(f / "other.json", f / "settings.json");
         fs::create_symlink(f / "settings.json", f / "other.json");
       },
       {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder.path());
    fs::create_directory(folder.path());
    c.prepare(folder);
    std::map<std::string, std::string> before;
    for (const std::string& name : c.untouched) before[name] = ReadBytes(folder / name);
    const auto listing = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::recursive_directory_iterator(folder.path())) {
        names.push_back(e.path().string());
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> filesBefore = listing();

    ASSERT_TRUE(registry().ResetDefaults());
    registry().SetSectionFile(c.file, "configuration");
    ASSERT_TRUE(registry().Set("tracking_mode", "new", true));
    EXPECT_FALSE(registry().SaveSection("configuration")) << c.name;

    for (const auto& [name, bytes] : before) {
      EXPECT_EQ(ReadBytes(folder / name), bytes) << c.name << ": " << name;
    }
    EXPECT_EQ(listing(), filesBefore) << c.name << ": a file was added or removed";
  }
}

// A settings file that exists but cannot be read must not be taken for a
// missing one: rewriting it with one section would lose all the others. Root
// reads whatever the permission bits say, so the save runs in a child that
// has given up root.
TEST_F(RegistryTest, AFileThatCannotBeReadFailsTheSaveAndStaysWhole) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  const std::string text =
      "{\n  \"configuration\": {\n    \"tracking_mode\": \"old\"\n  },\n"
      "  \"other\": {\n    \"kept\": 1\n  }\n}";
  WriteBytes(path, text);
  // Write-only for its owner (root); the folder open to all, so that only
  // the read can fail.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  registry().SetSectionFile(path, "configuration");
  ASSERT_TRUE(registry().Set("tracking_mode", "new", true));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        ::_exit(2);
      }
    }
    if (::access(path.c_str(), R_OK) == 0) ::_exit(3);  // the file is readable after all
    ::_exit(registry().SaveSection("configuration") ? 1 : 0);
  }
  const int status = WaitFor(child, std::chrono::seconds(60));
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish";
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not give up root";
  ASSERT_NE(WEXITSTATUS(status), 3) << "the file could be read";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(ReadBytes(path), text);
  EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST_F(RegistryTest, AWriteBeyondTheFileSizeLimitFailsTheSave) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  WriteBytes(path, kOldText);
  registry().SetSectionFile(path, "configuration");
  // About 60 KB of text against a limit of 4 KB.
  ASSERT_TRUE(registry().Set("screen_calibration1", Value(ValueList(6000, Value(0.125))), true));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // writes then fail with EFBIG instead of killing
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = registry().SaveSection("configuration");
    ::_exit(saved ? 1 : 0);
  }
  const int status = WaitFor(child, std::chrono::seconds(60));
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(ReadBytes(path), kOldText);
  EXPECT_FALSE(Exists(path + ".tmp"));

  // Without the limit the same save succeeds.
  EXPECT_TRUE(registry().SaveSection("configuration"));
  EXPECT_GT(ReadBytes(path).size(), 4096u);
}

TEST(AtomicFile, LinksAtTheTemporaryNameAreNeverFollowed) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  const std::string sentinel = folder / "sentinel";
  WriteBytes(path, kOldText);
  WriteBytes(sentinel, "sentinel");

  // A link to an existing file, then a dangling one (following it would
  // create its target).
  fs::create_symlink(sentinel, path + ".tmp");
  EXPECT_TRUE(WriteFileAtomically(path, "first"));
  EXPECT_EQ(ReadBytes(path), "first");
  EXPECT_EQ(ReadBytes(sentinel), "sentinel");
  EXPECT_FALSE(Exists(path + ".tmp"));

  fs::create_symlink(folder / "created", path + ".tmp");
  EXPECT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(ReadBytes(path), "second");
  EXPECT_FALSE(Exists(folder / "created"));
  EXPECT_FALSE(fs::is_symlink(path));

  // A stale temporary file from an interrupted save is replaced.
  WriteBytes(path + ".tmp", "stale and longer than the new text");
  EXPECT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_FALSE(Exists(path + ".tmp"));
}

// A child saves two large, different contents in turn; it is killed at
// random moments just after it starts a save. The file must always hold one
// of the two contents whole.
TEST_F(RegistryTest, AKilledSaveLeavesOneWholeFile) {
  const TempFolder folder;
  const std::string path = folder / "settings.json";
  registry().SetSectionFile(path, "configuration");
  const Value contents[] = {Value(ValueList(60000, Value(1.5))),
                            Value(ValueList(80000, Value(-2.25)))};
  std::string expected[2];
  for (int i = 0; i < 2; ++i) {
    expected[i] = ValueToJson(
        Value(ValueMap{{"configuration", ValueMap{{"screen_calibration1", contents[i]}}}}), false,
        true);
  }
  ASSERT_TRUE(registry().Set("screen_calibration1", contents[0], true));
  ASSERT_TRUE(registry().SaveSection("configuration"));
  ASSERT_EQ(ReadBytes(path), expected[0]);

  std::mt19937 rng(7);
  const auto deadline = Clock::now() + std::chrono::seconds(40);
  int kills = 0, seenSecond = 0, staleTemporary = 0;
  for (int round = 0; round < 25 && Clock::now() < deadline; ++round) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      for (int i = 1;; ++i) {
        registry().Set("screen_calibration1", contents[i % 2], true);
        const char started = 's';
        if (::write(pipeFds[1], &started, 1) != 1) ::_exit(2);
        registry().SaveSection("configuration");
      }
    }
    ::close(pipeFds[1]);
    // Let a random number of saves start, then kill within the time a save
    // takes (tens of ms: reading the old file, writing, syncing).
    const int starts = std::uniform_int_distribution<int>(1, 3)(rng);
    char byte;
    for (int i = 0; i < starts; ++i) {
      if (::read(pipeFds[0], &byte, 1) != 1) break;
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
    ::kill(child, SIGKILL);
    ::close(pipeFds[0]);
    const int status = WaitFor(child, std::chrono::seconds(30));
    ASSERT_TRUE(status == -1 || WIFSIGNALED(status)) << "the child ended by itself";
    ++kills;

    const std::string now = ReadBytes(path);
    ASSERT_TRUE(now == expected[0] || now == expected[1])
        << "after kill " << kills << " the file holds " << now.size() << " other bytes";
    if (now == expected[1]) ++seenSecond;
    if (Exists(path + ".tmp")) ++staleTemporary;
  }
  EXPECT_GE(kills, 5);
  std::cout << kills << " kills; the second content was found " << seenSecond
            << " times, a stale temporary file " << staleTemporary << " times\n";

  // The next save cleans up after the killed ones.
  ASSERT_TRUE(registry().Set("screen_calibration1", Value(ValueList{1, 2, 3}), true));
  ASSERT_TRUE(registry().SaveSection("configuration"));
  EXPECT_FALSE(Exists(path + ".tmp"));
}

}  // namespace
}  // namespace registry_test
