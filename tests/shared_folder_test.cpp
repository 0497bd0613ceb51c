// Saving in a folder that everyone may write to: a link that another user put there never
// aims a save or an export at a file of someone else's, whether or not the kernel's own
// protection of such links is on; a name that cannot be looked at is never taken for a new one.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

const std::string Drawn = "LT;PU;PA400,100;PD;PA800,600;\r\n";  // what Drag(400, 100, 800, 600) stores
const std::string Thesis = "chapter one\n";
const std::string OpenFailed = CP866(" Нельзя открыть файл; нажмите Esc.");
const std::string Overwrite = CP866(" Стереть сущществующий файл? (Y/N): ");
const char ProtectedLinks[] = "/proc/sys/fs/protected_symlinks";

// A user number no account has: files given to it belong to nobody else on the machine.
int UnusedUid(int from) {
  for (int uid = from; uid < from + 1000; ++uid)
    if (!getpwuid(static_cast<uid_t>(uid))) return uid;
  return -1;
}

std::string ReadSetting(const char* path) {
  std::ifstream in(path);
  std::string value;
  in >> value;
  return value;
}

bool WriteSetting(const char* path, const std::string& value) {
  FILE* f = fopen(path, "w");
  if (!f) return false;
  bool ok = fputs(value.c_str(), f) >= 0;
  return fclose(f) == 0 && ok;
}

// A shared folder of mode 1777 (or as the case asks) owned by one made user, the owner of a
// private file elsewhere, and another made user who plants links in the shared folder.
class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    owner = UnusedUid(61000);
    planter = UnusedUid(owner + 1);
    if (owner < 0 || planter < 0) GTEST_SKIP() << "no free user numbers";
    savedSetting = ReadSetting(ProtectedLinks);
    root = MakeTempDir();
    chmod(root.c_str(), 0755);
    shared = root + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chown(shared.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    thesis = root + "/thesis.txt";
    WriteFileBytes(thesis, Thesis);
    ASSERT_EQ(chown(thesis.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (!savedSetting.empty()) WriteSetting(ProtectedLinks, savedSetting);
    if (root.empty()) return;
    RemoveTree(shared);
    RemoveTree(root);
  }
  // The kernel's protection on or off; false when it cannot be set here.
  bool Protect(bool on) { return !savedSetting.empty() && WriteSetting(ProtectedLinks, on ? "1" : "0"); }
  // A link in the shared folder to the private file, belonging to uid.
  void PlantLink(const std::string& name, int uid) {
    std::string link = shared + "/" + name;
    ASSERT_EQ(symlink(thesis.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)), 0);
  }
  bool StillALinkToTheThesis(const std::string& name) {
    char buf[4096];
    ssize_t n = readlink((shared + "/" + name).c_str(), buf, sizeof buf);
    return n > 0 && std::string(buf, static_cast<size_t>(n)) == thesis;
  }
  int owner = -1, planter = -1;
  std::string savedSetting, root, shared, thesis;
};

struct LinkCase {
  const char* name;
  const char* linkOwner;  // "planter", "saver" (the test's own user) or "owner" (the folder's and the file's)
  mode_t folderMode;
  bool followed;          // the save goes through the link to the private file
};

const LinkCase LinkCases[] = {
    {"AnotherUsersLinkInAStickyFolderIsRefused", "planter", 01777, false},
    {"TheSaversOwnLinkIsFollowed", "saver", 01777, true},
    {"TheFolderOwnersLinkIsFollowed", "owner", 01777, true},
    {"AnotherUsersLinkInAFolderWithoutTheStickyBitIsFollowed", "planter", 0777, true},
    {"AnotherUsersLinkInAStickyFolderNotOpenToAllIsFollowed", "planter", 01775, true},
};

int UidOf(const LinkCase& c, int owner, int planter) {
  std::string who = c.linkOwner;
  return who == "planter" ? planter : who == "owner" ? owner : static_cast<int>(geteuid());
}

TEST_F(SharedFolder, SaveThroughALinkFollowsTheKernelsRuleForSharedFolders) {
  for (bool kernelProtects : {true, false}) {
    if (!Protect(kernelProtects)) {
      if (kernelProtects) GTEST_SKIP() << "cannot switch " << ProtectedLinks;
      continue;
    }
    for (const LinkCase& c : LinkCases) {
      SCOPED_TRACE(std::string(c.name) + (kernelProtects ? ", kernel protection on" : ", off"));
      ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
      WriteFileBytes(thesis, Thesis);
      unlink((shared + "/plan.plt").c_str());
      PlantLink("plan.plt", UidOf(c, owner, planter));
      // With the protection on, the kernel refuses to open the planted link even for reading;
      // without it the name looks like a file and the question comes first.
      bool looksExisting = c.followed || !kernelProtects;
      RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("plan.plt") + "shot q.png\n" +
                                 (looksExisting ? "key y\n" : "") + "shot m.png\n" +
                                 (c.followed ? ExitCommand() : "key Esc\n" + ExitAsksThenSaveAs("k.plt")),
                             {}, shared);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(StillALinkToTheThesis("plan.plt"));
      if (c.followed) {
        EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), Overwrite));
        EXPECT_TRUE(NoQuestion(ShotOf(r, "m.png")));
        EXPECT_EQ(ReadFileBytes(thesis), VgaHeader + Drawn);
      } else {
        EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), looksExisting ? Overwrite : OpenFailed));
        EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), OpenFailed));
        EXPECT_EQ(ReadFileBytes(thesis), Thesis);
        // The drawing was kept and could still be saved under a name of its own.
        EXPECT_EQ(ReadFileBytes(shared + "/k.plt"), VgaHeader + Drawn);
        unlink((shared + "/k.plt").c_str());
      }
      struct stat st;
      ASSERT_EQ(stat(thesis.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, static_cast<uid_t>(owner));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      for (const std::string& n : NamesIn(shared))
        EXPECT_TRUE(n == "plan.plt" || n == ".stdout" || n == ".stderr" || n == "session.zs" || EndsWith(n, ".png"))
            << n;
    }
  }
}

// The same rule for the outputs of the command-line export.
TEST_F(SharedFolder, ExportThroughAnotherUsersLinkIsRefused) {
  if (!Protect(true)) GTEST_SKIP() << "cannot switch " << ProtectedLinks;
  WriteFileBytes(shared + "/in.plt", VgaHeader + Drawn);
  for (const char* output : {"plan.svg", "plan.pdf", "plan.eps", "plan.png"}) {
    SCOPED_TRACE(output);
    PlantLink(output, planter);
    SpawnOptions how;
    how.dir = shared;
    how.err = shared + "/.stderr";
    pid_t pid = SpawnProgram({ZERIK_BINARY, "--export", "in.plt", output}, how);
    ASSERT_GT(pid, 0);
    int status = ExitCodeOf(WaitForExit(pid, 30));
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadFileBytes(shared + "/.stderr").find(output), std::string::npos) << ReadFileBytes(shared + "/.stderr");
    EXPECT_TRUE(StillALinkToTheThesis(output));
    EXPECT_EQ(ReadFileBytes(thesis), Thesis);
  }
  EXPECT_EQ(NamesIn(shared), (std::set<std::string>{"in.plt", ".stderr", "plan.svg", "plan.pdf", "plan.eps",
                                                    "plan.png"}));
}

// A file that exists but cannot be read is not a new name: no save without the question.
TEST_F(SharedFolder, AFileThatCannotBeReadIsNeverWrittenWithoutTheQuestion) {
  std::string dir = root + "/own";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
  std::string file = dir + "/w.plt";
  WriteFileBytes(file, "write only\n");
  ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand(file) + "shot m.png\nkey Esc\n" +
                             ExitAsksThenSaveAs("k.plt"),
                         {"@uid=" + std::to_string(owner)}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), OpenFailed));
  EXPECT_EQ(ReadFileBytes(file), "write only\n");
  EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), VgaHeader + Drawn);
  RemoveTree(dir);
}

}  // namespace
