// A second workstation for the tests of the table layer and of the screens
// above it: the running test binary started again, which opens tables and
// takes locks on command. Built once (lib_db_peer) for every test binary
// that starts one.
#pragma once

#include "platform/os/test_peer.h"

namespace dbtest {

// Requests, one answer line each ("ok", "refused" or "ok <n>"):
// "open <path> [<alias> [<0|1 exclusive>]]", "rlock <recno>", "flock",
// "unlock", "append" (adds a record and keeps it locked), "put <recno>
// <field> <text>" (locked, written, committed, unlocked; a number or a
// "yyyymmdd" date for a field of that type), "newrec <times>",
// "index <file> <key text>" (an order its writes keep), "blank <recno>"
// (locked, emptied and deleted as a workstation deletes, unlocked),
// "close".
class Peer : public platform::os::testing::PeerProcess {
 public:
  Peer();
};

}  // namespace dbtest
