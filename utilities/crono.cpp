#include "utilities/crono.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "lib/get/winget.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/names.h"
#include "platform/core/value.h"

namespace {

constexpr int kBarRow = 10;  // rows 10, 11 and 12 of the window
constexpr int kBarCol = 2;
constexpr int kOffer = 60;
// Each pass waits this long for a key, so the loop does not spin.
constexpr double kPassSeconds = 0.05;

// A count in five columns without decimals; a wider one shows whole.
std::string five(double n) {
  return fmt::format("{:5d}", std::lround(n));
}

double seconds_now() {
  return static_cast<double>(platform::core::clock().ticks_ms()) / 1000.0;
}

long rounded(double x) {
  return std::lround(x);
}

class Stopwatch {
 public:
  explicit Stopwatch(const WinRecord& w) : w_(w), length_(MYMAXCOL() - 1 - 4) {}

  // One countdown; the key that ended it (Esc, F3) or 0 when it ran out.
  int run(double time) {
    auto& c = con::console();
    double start = seconds_now();
    double elapsed = 0;
    int tick_mark = 0;
    long drawn = 0;
    int k = 0;
    while (elapsed <= time && k != key::Esc && k != key::F3) {
      fill(drawn, length_, "...");
      elapsed = std::fabs(seconds_now() - start);
      const long end = (time <= 0 || elapsed > time) ? length_ : rounded(elapsed / time * length_);
      fill(drawn, end, "\xB0\xB1\xB2");
      drawn = time <= 0 ? length_ : std::min<long>(length_, rounded(elapsed / time * length_));
      WINSAY(w_, 4, 30, five(elapsed));
      WINSAY(w_, 5, 30, five(time - elapsed));
      WINSAY(w_, 7, 30, five(time > 0 ? elapsed / time * 100 : 0));
      k = c.read_key(kPassSeconds);
      const double left = time - elapsed;
      const int whole = static_cast<int>(std::trunc(left));
      if (whole < 10 && whole != tick_mark && whole < time) {
        tick_mark = whole;
        c.tone(whole * 50 + 500, 1);
      }
      if (k == key::F1) {
        start = seconds_now();
        elapsed = 0;
      } else if (k == key::F2) {
        // The display stands still; the time keeps running. The key that
        // ends the pause is handled by the next pass.
        c.refresh();
        const int pressed = c.read_key(std::max(left, 0.001));
        if (pressed != 0) c.unread_key(pressed);
      }
    }
    if (k == key::Esc || k == key::F3) return k;
    if (elapsed > 0) {
      for (double f : {800, 1600, 700, 1400, 600, 1400, 700, 1600, 800}) c.tone(f, 1);
    }
    return 0;
  }

 private:
  // Draws the three bar rows from `from` to `to` (cells from 0), each with
  // its own character.
  void fill(long from, long to, const char* chars) {
    if (to <= from) return;
    for (int r = 0; r < 3; ++r)
      WINSAY(w_, kBarRow + r, kBarCol + static_cast<int>(from),
             std::string(static_cast<std::size_t>(to - from), chars[r]));
  }

  const WinRecord& w_;
  long length_;
};

}  // namespace

void CRONO() {
  ROUTINE("CRONO");
  WinRecord w = WINOPEN(5, 0, 22, MYMAXCOL() - 1,
                        {.title = "CRONOMETRO",
                         .footer = "Esc=Stop F1=Re-Start F2=Intertempo F3=Nuovo cronometraggio",
                         .frame_colour = "N/BG,N/BG+",
                         .body_colour = "N/W,N/W+",
                         .shadow = true});
  WINSAY(w, 2, 2, "STOP A secondi:");
  WINSAY(w, 4, 2, "TEMPO TRASCORSO secondi:");
  WINSAY(w, 5, 2, "TEMPO MANCANTE  secondi:");
  WINSAY(w, 7, 2, "PERCENTUALE TRASCORSA:");
  WINSAY(w, 7, 37, "%");
  Stopwatch watch(w);
  int offer = kOffer;
  for (;;) {
    // Esc in the box keeps the value offered.
    const Value answer = WINCAMPO(Value(offer), "TEMPO IN SECONDI", std::string("Tempo"));
    const double time = answer.is_number() ? answer.as_double() : offer;
    const int ended = watch.run(time);
    if (ended == key::Esc) break;
    offer = ended == key::F3 ? kOffer : static_cast<int>(time);
  }
  WINCLOSE(w);
}
