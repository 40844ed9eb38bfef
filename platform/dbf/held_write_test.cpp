// The one look at whether a file holds what was written into it, on a file
// whose contents another process puts back right after a write.
#include "platform/dbf/held_write.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::dbf {
namespace {

// A file in memory that another process puts back (`put_back`: older
// bytes, or zeros grown over a cut) right after the next write call or
// store. A store through its mapping lands where no file is, as one into
// the last page past a cut end does; what the mapping shows is the file.
class PutBackFile final : public os::RandomAccessFile {
 public:
  explicit PutBackFile(std::string bytes) : now(std::move(bytes)) {}
  std::string now;
  std::optional<std::string> put_back;
  bool mappable = false;

  os::IoResult<std::size_t> read_at(std::uint64_t o, void* b, std::size_t n) override {
    if (o >= now.size()) return {0};
    const std::size_t got = std::min<std::size_t>(n, now.size() - o);
    now.copy(static_cast<char*>(b), got, o);
    return {got};
  }
  os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
    if (now.size() < o + n) now.resize(o + n, '\0');
    now.replace(o, n, static_cast<const char*>(d), n);
    after();
    return {};
  }
  os::IoResult<std::uint64_t> size() override { return {now.size()}; }
  os::IoStatus truncate(std::uint64_t l) override {
    now.resize(l);
    return {};
  }
  os::IoStatus sync() override { return {}; }
  os::IoStatus try_lock(std::uint64_t, std::uint64_t, os::LockKind) override { return {}; }
  os::IoStatus wait_lock(std::uint64_t, std::uint64_t, os::LockKind) override { return {}; }
  os::IoStatus unlock(std::uint64_t, std::uint64_t) override { return {}; }
  void after() {
    if (put_back) now = *put_back;
    put_back.reset();
  }

  class View final : public os::MappedView {
   public:
    explicit View(PutBackFile& f) : f_(f), nowhere_(f.now.size(), '\0') {}
    const char* data() const override {
      f_.after();
      return f_.now.data();
    }
    std::uint64_t size() const override { return f_.now.size(); }
    char* writable() override { return f_.put_back ? nowhere_.data() : f_.now.data(); }

   private:
    PutBackFile& f_;
    std::string nowhere_;
  };
};

// Records of 10 bytes after a header of 20 ending in its mark.
const SoundBytes kTable{true, true, 20, 10};

std::string table_of(int records) {
  std::string t(19, 'H');
  t += '\r';
  for (int r = 0; r < records; ++r) t += " RECORD  " + std::to_string(r % 10);
  return t + '\x1a';
}

bool no_growth() {
  return false;
}

// Record 3 rewritten in place, through the mapping or with a call, while
// another process puts back an older copy or a copy cut short in the
// record's page and grown back with zeros: never answered held.
TEST(HeldWrite, BytesPutBackRightAfterTheirWriteAreNeverAnsweredHeld) {
  const std::string record = " EDITED  3";
  const std::string older = table_of(5);
  std::string zeros = older;
  zeros.replace(30, 30, 30, '\0');  // cut at record 2, grown back
  const struct {
    bool mapped;
    std::optional<std::string> put_back;
    bool held;
  } cases[] = {
      {true, std::nullopt, true},  {true, older, false},  {true, zeros, false},
      {false, std::nullopt, true}, {false, older, false}, {false, zeros, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.mapped ? "mapped" : "with a call") +
                             (!c.put_back            ? ""
                              : *c.put_back == older ? ", older copy put back"
                                                     : ", grown back with zeros");
    PutBackFile f(older);
    PutBackFile::View view(f);
    f.put_back = c.put_back;
    const HeldWrite w = write_held(f, c.mapped ? &view : nullptr, kTable, Target::held, 40,
                                   record.data(), record.size(), no_growth);
    EXPECT_EQ(w.ok(), c.held) << what;
    EXPECT_EQ(w.error, 0) << what;
  }
}

}  // namespace
}  // namespace platform::dbf
