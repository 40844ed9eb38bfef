#include "einvoice/fatturapa.h"
#include <gtest/gtest.h>
TEST(Tooth, Slots) { EXPECT_EQ(POSIZIONEDENTE(1), 18); }
