/*
 * Matches a name first against a list of fixed names, then against a few prefixes that take four
 * hexadecimal digits, and keeps no state between calls.
 */
#include "emulator/runtime/uefi_global_variables.h"

#include <algorithm>
#include <iterator>

namespace emulator {

namespace {

constexpr std::u16string_view kFixedNames[] = {
    u"AuditMode",        u"BootCurrent",       u"BootNext",
    u"BootOptionSupport", u"BootOrder",        u"ConIn",
    u"ConInDev",         u"ConOut",            u"ConOutDev",
    u"CryptoIndications", u"CryptoIndicationsActivated", u"CryptoIndicationsSupported",
    u"dbDefault",        u"dbrDefault",        u"dbtDefault",
    u"dbxDefault",       u"DeployedMode",      u"DriverOrder",
    u"ErrOut",           u"ErrOutDev",         u"HwErrRecSupport",
    u"KEK",              u"KEKDefault",        u"Lang",
    u"LangCodes",        u"OsIndications",     u"OsIndicationsSupported",
    u"OsRecoveryOrder",  u"PK",                u"PKDefault",
    u"PlatformLang",     u"PlatformLangCodes", u"PlatformRecoveryOrder",
    u"SecureBoot",       u"SetupMode",         u"SignatureSupport",
    u"SysPrepOrder",     u"Timeout",           u"VendorKeys"};

constexpr std::u16string_view kNumberedPrefixes[] = {u"Boot", u"Driver", u"Key", u"PlatformRecovery",
                                                                  u"SysPrep"};

// Lower-case digits count too, so "Boot00a0" passes as well as "Boot00A0".
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

}  // namespace

bool IsUefiGlobalVariableName(std::u16string_view name) {
  // The whole name is compared, and case matters: "bootorder" is not found here.
  if (std::find(std::begin(kFixedNames), std::end(kFixedNames), name) != std::end(kFixedNames)) return true;
  for (std::u16string_view prefix : kNumberedPrefixes) {
    // The length test makes the digit count exact: "Boot0001" has 4 + 4 characters and goes on to
    // the digit test, while "Boot001" and "Boot00001" are skipped.
    if (name.size() != prefix.size() + 4 || !name.starts_with(prefix)) continue;
    if (std::all_of(name.begin() + prefix.size(), name.end(), IsHexDigit)) return true;
  }
  return false;
}

}  // namespace emulator
