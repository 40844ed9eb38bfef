/*
 * Checks the cash-book lookup in a scratch folder: MOVI.DBF matches in any letter case, a missing
 * folder gives false, and PRIMANO falls back to the working folder.
 */
#include "datamodel/primano.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/test_folder.h"

namespace {

TEST(CashBook, IsPresentWithMoviInAnyCase) {
  platform::os::testing::TestFolder folder;
  const std::filesystem::path dir = folder.path();
  EXPECT_FALSE(cash_book_present(dir));
  std::ofstream(dir / "movi.Dbf") << "x";
  EXPECT_TRUE(cash_book_present(dir));
  EXPECT_FALSE(cash_book_present(dir / "missing"));
}

TEST(CashBook, PrimanoLooksInTheWorkingFolderWhenNoDataFolderIsChosen) {
  platform::os::testing::TestFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  EXPECT_FALSE(PRIMANO());
  std::ofstream("MOVI.DBF") << "x";
  EXPECT_TRUE(PRIMANO());
  // Puts the working folder back. A failed EXPECT above does not skip this, since EXPECT does not
  // return.
  std::filesystem::current_path(previous);
}

}  // namespace
