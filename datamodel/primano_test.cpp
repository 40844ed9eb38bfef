#include "datamodel/primano.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

TEST(CashBook, IsPresentWithMoviInAnyCase) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("planzoti-primano-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(cash_book_present(dir));
  std::ofstream(dir / "movi.Dbf") << "x";
  EXPECT_TRUE(cash_book_present(dir));
  EXPECT_FALSE(cash_book_present(dir / "missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
