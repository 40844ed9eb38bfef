/*
 * Checks File against a scratch folder. An open matches a name in any case and reports the on-disk
 * spelling. A create lowers the new name and gives it mode 0660. A missing file's error text names
 * the file, and moves hand the descriptor over.
 */
#include "platform/os/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <type_traits>

#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

static_assert(!std::is_copy_constructible_v<File>);
static_assert(std::is_nothrow_move_constructible_v<File>);

TEST(File, OpensWhateverTheCaseAndCreatesInLowerCase) {
  testing::TestFolder t;
  t.write("LEGGIMI.TXT", "ciao");
  File f = File::open(t / "leggimi.txt", File::Mode::read);
  ASSERT_TRUE(f.is_open()) << f.error_text();
  EXPECT_EQ(f.path(), t / "LEGGIMI.TXT");
  EXPECT_EQ(f.size(), 4);
  char buf[8];
  EXPECT_EQ(f.read(buf, sizeof buf), 4);
  // This read returns 0 because the first one consumed all 4 bytes and left the position at the
  // end.
  EXPECT_EQ(f.read(buf, sizeof buf), 0);

  File n = File::create(t / "Nuovo.TXT");
  ASSERT_TRUE(n.is_open()) << n.error_text();
  EXPECT_EQ(n.path(), t / "nuovo.txt");
  EXPECT_EQ(n.write("abc"), 3);
  struct stat st;
  ASSERT_EQ(::stat((t / "nuovo.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  File missing = File::open(t / "manca.txt", File::Mode::read);
  EXPECT_FALSE(missing.is_open());
  EXPECT_NE(missing.error_text().find("manca.txt"), std::string::npos);
}

TEST(File, MoveHandsOverTheDescriptor) {
  testing::TestFolder t;
  File a = File::create(t / "x");
  ASSERT_TRUE(a.is_open());
  File b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(b.write("12345"), 5);
  EXPECT_EQ(b.position(), 5);
  EXPECT_EQ(b.seek(1), 1);
  // Traced: after the 5 bytes are written, seek(1) moves to 1, then the end minus 1 gives 5 - 1 =
  // 4.
  EXPECT_EQ(b.seek(-1, File::Origin::end), 4);
  a = std::move(b);
  EXPECT_EQ(a.size(), 5);
  a.close();
  // After close, fd_ is -1, so position returns -1 without calling lseek.
  EXPECT_EQ(a.position(), -1);
}

}  // namespace
}  // namespace platform::os
