// The send register of electronic invoices (PA): one row per sending of an
// invoice's XML file with its progressive, file name, version and
// namespaces, and the state the user records by hand (date of sending, the
// exchange system's identifier, the outcome, the date of payment). A row is
// open while IDSDI and ESITOINVIO are blank and sent once either is filled.
#pragma once

#include <optional>
#include <string>

#include "platform/core/date.h"

// The first sending of an electronic invoice: a row with the next
// progressive and its file, then the register on the invoice's rows. False
// when the invoice's file could not be valid, when the invoice is already
// registered (the register is shown), or when no row could be made.
bool XML_NEW(long frif);
// The writer's checks on the invoice (XMLPA_CHECK): false, after the alert
// that says what is missing, when its file could not be written validly.
bool XML_PRECHK(long frif);

struct SendingOf {
  long number = 0;
  platform::core::Date date;
  std::string series;
};
// With `of`, a new sending of the invoice; without, the current PA row's
// sending is regenerated or sent anew as the user chooses. The progressive
// is taken under the "PA" semaphore row, never one given before. True.
bool NEWINVIOPA(long frif, const std::optional<SendingOf>& of = std::nullopt);

// The register screen: every row by progressive, or with `frif` that
// invoice's rows. False when left with Esc.
bool PA(std::optional<long> frif = std::nullopt);

// The portal's pages and the local view, with the file's path on the
// clipboard for the upload dialog.
void IEXPLORERVIEWURL(const std::string& url, const std::string& file_name, bool notice);
void BROWSER_VIEWLOCALXML(const std::string& file_name);
void BROWSER_CHKXML(const std::string& file_name);
void BROWSER_VIEWONLINEXML(const std::string& file_name);
void BROWSER_CHKSENDXML(const std::string& file_name);

// The name of a sending's file: country, tax code, "_", five digits, ".xml".
std::string send_file_name(long progressive);
