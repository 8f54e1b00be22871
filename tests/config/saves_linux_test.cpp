// Saves that lose nothing: a process killed in the middle of saving state.json over and over,
// and saves into a full and into a read-only file system.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "config/files.h"
#include "config/setup.h"
#include "events/fixture.h"
#include "events/scripts.h"
#include "support/scratch.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

State small_state() { return State{"https://kings.example.org/student/tests/7", {"7"}}; }

// Large enough that a save takes several writes' worth of time.
State large_state() {
  State state{std::nullopt, {}};
  for (int i = 0; i < 2000; ++i) state.held.push_back(std::to_string(1'000'000 + i));
  return state;
}

// Arms a one-shot timer that kills this process `delay` from now.
void arm_kill_timer(std::chrono::nanoseconds delay) {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGKILL;
  timer_t timer{};
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(delay.count() / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(delay.count() % 1'000'000'000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
      ::timer_settime(timer, 0, &when, nullptr) != 0) {
    ::_exit(3);
  }
}

// The helper process: saves the two states in turn and, after `before` saves, arms a timer
// that kills it during the next save, then goes on saving. The moment comes from the helper's
// own pace: past the time it takes to build that save's text, then `fraction` of the rest of a
// save as long as its last one took. A slow or loaded machine (or a sanitizer build) moves it
// along with the saves instead of out of them.
[[noreturn]] void save_until_killed(const std::string& folder, const State (&states)[2], int before,
                                    double fraction) {
  using Clock = std::chrono::steady_clock;
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // the timer as exact as the system allows
  Clock::duration last_save{0};
  for (int i = 0;; ++i) {
    if (i == before) {
      const Clock::time_point start = Clock::now();
      const std::string next_text = state_json(states[i % 2]);  // what the next save builds first
      const Clock::duration building = Clock::now() - start;
      const Clock::duration rest = std::max(last_save - building, Clock::duration{0});
      arm_kill_timer(building + std::chrono::duration_cast<Clock::duration>(rest * fraction));
    }
    const Clock::time_point start = Clock::now();
    save_state(folder, states[i % 2]);
    last_save = Clock::now() - start;
  }
}

TEST(CrashSafeSaves, KilledAtRandomMomentsLeavesTheOldOrTheNewState) {
  ScratchFolder scratch;
  const std::string folder = scratch / "user";
  const State first{"https://kings.example.org/", {}};
  const State states[] = {small_state(), large_state()};
  save_state(folder, first);
  const std::string state_file = folder + "/state.json";
  const std::string temporary = folder + "/state.tmp";

  // Each round lets the helper finish 2 to 5 saves, so that either state may be the last one
  // whole, and kills it within the next save; the cube draws more moments near the beginning of
  // its writing, where the temporary file is created and written. Rounds go on, with no time
  // limit, until every kind of moment was met, which takes about as many rounds on any machine.
  constexpr int least_rounds = 100;
  constexpr int most_rounds = 2000;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> saves_before(2, 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int seen[3] = {0, 0, 0};  // first, small, large
  int cut_temporary = 0;    // rounds that ended with the temporary file cut short
  int done = 0;
  const auto covered = [&] { return seen[1] > 0 && seen[2] > 0 && cut_temporary > 0; };
  for (; done < most_rounds && (done < least_rounds || !covered()); ++done) {
    const int before = saves_before(random);
    const double fraction = std::pow(unit(random), 3.0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) save_until_killed(folder, states, before, fraction);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the helper ended without being killed (exit code "
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";

    const auto text = read_bytes(state_file);
    ASSERT_TRUE(text) << "round " << done << ": state.json is gone";
    ASSERT_FALSE(text->empty()) << "round " << done << ": state.json is empty";
    const State loaded = load_state(folder);
    if (*text == state_json(first)) {
      ++seen[0];
    } else if (*text == state_json(states[0])) {
      ++seen[1];
      EXPECT_EQ(loaded, states[0]);
    } else if (*text == state_json(states[1])) {
      ++seen[2];
      EXPECT_EQ(loaded, states[1]);
    } else {
      FAIL() << "round " << done << ": state.json holds neither state (" << text->size()
             << " bytes)";
    }
    if (const auto partial = read_bytes(temporary);
        partial && *partial != state_json(states[0]) && *partial != state_json(states[1])) {
      ++cut_temporary;
    }
  }
  std::cout << done << " rounds: state.json held the first state " << seen[0]
            << " times, the small one " << seen[1] << ", the large one " << seen[2]
            << "; the kill cut the temporary file short in " << cut_temporary << " rounds\n";
  // The kills fell at every kind of moment: both states were found whole, and some saves were
  // cut in the middle of writing (where a save in place would have left a cut state.json).
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(cut_temporary, 0);
}

TEST(CrashSafeSaves, AStateTooLargeToBeReadBackKeepsTheEarlierFile) {
  // 700 000 ids of 20 digits make a file of about 20 MB, more than the reader takes in: written,
  // it would be refused at the next start, and the held papers and the last page lost with it.
  ScratchFolder scratch;
  const std::string folder = scratch / "user";
  save_state(folder, small_state());
  State huge{"https://kings.example.org/student/tests/1", {}};
  for (int i = 0; i < 700'000; ++i) huge.held.push_back(std::to_string(10'000'000'000'000'000'000u + i));

  const auto saved = write_json_file(folder + "/state.json", state_json(huge));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save to " + folder +
                               "/state.json: the text is larger than the 16 MB a data file may hold");
  save_state(folder, huge);
  EXPECT_EQ(load_state(folder), small_state());
  EXPECT_FALSE(fs::exists(folder + "/state.tmp"));
}

// A small tmpfs mounted over a folder for the life of the object. The mount is made in a
// mount namespace of this test process when the system allows one, so that it disappears
// with the process even if the test dies; it is also unmounted at the end.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    if (::unshare(CLONE_NEWNS) == 0) {
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Fills every free byte.
  void fill() const {
    std::ofstream filler(folder_ + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      filler.flush();
    }
  }

  bool make_read_only() const {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

#define MOUNT_OR_SKIP(fs)                                                                  \
  if (!(fs).mounted())                                                                     \
  GTEST_SKIP() << "cannot mount a tmpfs here (" << (fs).error()                            \
               << "): saves into a full or read-only file system are not tested"

const Config older{"kings", "https://kings.example.org", std::string(32, 'a'),
                   std::string(64, 'b')};
const Config newer{"queens", "https://queens.example.org", std::string(32, 'c'),
                   std::string(64, 'd')};

// What makes a small file system refuse saves, and the reason a refused save gives.
struct Breakage {
  const char* name;
  bool (*apply)(const SmallFileSystem& disk);
  const char* reason;
};

const Breakage breakages[] = {
    {"full",
     [](const SmallFileSystem& disk) {
       disk.fill();
       return true;
     },
     "No space left on device (os error 28)"},
    {"read-only", [](const SmallFileSystem& disk) { return disk.make_read_only(); },
     "Read-only file system (os error 30)"},
};

TEST(CrashSafeSaves, FullOrReadOnlyFileSystem) {
  for (const Breakage& breakage : breakages) {
    SCOPED_TRACE(breakage.name);
    const std::string reason = breakage.reason;
    ScratchFolder scratch;
    const std::string machine = scratch / "machine";
    const std::string user = scratch / "user";
    SmallFileSystem disk(machine);
    MOUNT_OR_SKIP(disk);
    ASSERT_TRUE(save_config(machine, older));
    save_state(machine, small_state());
    ASSERT_TRUE(breakage.apply(disk));

    const auto saved = write_json_file(machine + "/state.json", state_json(large_state()));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not save to " + machine + "/state.json: " + reason);
    save_state(machine, large_state());  // the state's own save drops the failure
    EXPECT_EQ(read_bytes(machine + "/state.json"), state_json(small_state()));
    EXPECT_EQ(load_state(machine), small_state());

    const auto config_saved = save_config(machine, newer);
    ASSERT_FALSE(config_saved);
    EXPECT_EQ(config_saved.error(), "Could not save to " + machine + "/config.json: " + reason);
    EXPECT_EQ(load_config(machine), older);

    // Nor into a folder that the save has to make first.
    const auto below = save_config(machine + "/deeper", newer);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error(), "Could not save to " + machine + "/deeper/config.json: " + reason);

    // The setup page's store falls back to the user folder and leaves the machine's file alone.
    ASSERT_TRUE(store_config(machine, user, newer));
    EXPECT_EQ(load_config(user), newer);
    EXPECT_EQ(load_config(machine), older);

    // Neither folder writable: the message names the user folder's file.
    SmallFileSystem user_disk(user + "2");
    MOUNT_OR_SKIP(user_disk);
    ASSERT_TRUE(breakage.apply(user_disk));
    const auto stored = store_config(machine, user + "2", newer);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "Could not save to " + user + "2/config.json: " + reason);
  }
}

// The running kiosk with its data folders on small file systems.
class SavesWhileRunning : public testing::EventsTest {
 protected:
  static nlohmann::json setup_message() {
    return {{"kind", "setup"}, {"school", "queens.example.org"}, {"pin", "1357"}, {"confirm", "1357"}};
  }
};

TEST_F(SavesWhileRunning, SetupPageFallsBackToTheUserFolderWhenTheMachineFolderIsReadOnly) {
  SmallFileSystem machine_disk(machine_dir);
  MOUNT_OR_SKIP(machine_disk);
  configure();  // an older config.json in the machine folder
  const auto older_text = read_bytes(machine_dir + "/config.json");
  ASSERT_TRUE(machine_disk.make_read_only());
  const std::string setup_page = show_setup_page();

  portal_message(setup_page, setup_message());

  EXPECT_TRUE(recorded.scripts.empty()) << "no setupError: " << last_script(View::Portal);
  ASSERT_TRUE(app().config.has_value());
  EXPECT_EQ(app().config->portal, "https://queens.example.org");
  EXPECT_EQ(load_config(user_dir), app().config);
  EXPECT_EQ(read_bytes(machine_dir + "/config.json"), older_text);
  EXPECT_EQ(opened_in(View::Portal), std::vector<std::string>{"qvexam://localhost/connect"});
  // The run goes on with the new configuration: its PIN unlocks.
  clear_recorded();
  pin("1357");
  EXPECT_EQ(last_script(View::Bar), "bar.unlocked()");
  EXPECT_FALSE(control.exiting());
}

TEST_F(SavesWhileRunning, NeitherFolderWritableAnswersWithTheUserFoldersMessage) {
  SmallFileSystem machine_disk(machine_dir);
  MOUNT_OR_SKIP(machine_disk);
  SmallFileSystem user_disk(user_dir);
  MOUNT_OR_SKIP(user_disk);
  user_disk.fill();
  ASSERT_TRUE(machine_disk.make_read_only());
  const std::string setup_page = show_setup_page();

  portal_message(setup_page, setup_message());

  EXPECT_EQ(last_script(View::Portal),
            "setupError(" +
                js_string("Could not save to " + user_dir +
                          "/config.json: No space left on device (os error 28)") +
                ")");
  EXPECT_FALSE(app().config.has_value());
  EXPECT_TRUE(recorded.opened.empty());
  EXPECT_FALSE(control.exiting());
}

TEST_F(SavesWhileRunning, AStateThatCannotBeSavedIsKeptInMemoryAndTheRunGoesOn) {
  SmallFileSystem user_disk(user_dir);
  MOUNT_OR_SKIP(user_disk);
  configure();
  const std::string page = testing::portal_page("/student/tests/12");
  show_in_portal(page);
  loaded(page);
  portal_message(page, {{"kind", "held"}, {"ids", {"12"}}, {"reason", "load"}});
  const State on_disk = saved_state();
  ASSERT_EQ(on_disk.held, std::vector<std::string>{"12"});
  user_disk.fill();

  portal_message(page, {{"kind", "held"}, {"ids", {"12", "13"}}, {"reason", "load"}});
  EXPECT_EQ(app().state.held, (std::vector<std::string>{"12", "13"}));
  EXPECT_EQ(saved_state(), on_disk) << "the earlier file is intact";

  // A leave still warns with the list in memory, and the kiosk keeps running.
  unlock();
  bar({{"kind", "exit"}});
  portal_message(page, {{"kind", "held"}, {"ids", {"12", "13"}}, {"reason", "exit"}});
  EXPECT_TRUE(last_script(View::Bar).starts_with("bar.unsent(\"2 papers"));
  EXPECT_FALSE(control.exiting());
}

}  // namespace
}  // namespace qv
