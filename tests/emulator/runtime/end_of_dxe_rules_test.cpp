// What the end of DXE closes on boards that choose it: images from outside
// the firmware volumes wait for it, and afterwards (or after the first
// ready-to-boot signal) the EFI global GUID takes only the names UEFI defines.
#include "emulator/runtime/end_of_dxe_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/core/firmware_volume.h"
#include "emulator/core/program_image.h"
#include "emulator/runtime/uefi_global_variables.h"

namespace emulator {
namespace {

// The three GUIDs differ only in their first field, which is enough to keep the volume, the file
// in it and the vendor namespace apart.
constexpr EFI_GUID kVolume = {0xE0D0E0D0, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kLoaderFile = {0xE1D1E1D1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kVendor = {0xE2D2E2D2, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}};

// Gives the registered program something to point at. The image cases stop at LoadImage, so this
// body never runs here.
EFI_STATUS EFIAPI Nothing(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }

// How far boot has come when a case acts. Dxe stands for no signal at all.
enum class Phase { Dxe, EndOfDxe, ReadyToBoot };

// Signals one group at most. ReadyToBoot does not signal the end of DXE first, so a case can tell
// which of the two signals a rule reacts to.
void Enter(Platform& platform, Phase phase) {
  if (phase == Phase::EndOfDxe) platform.Events().SignalGroup(EFI_END_OF_DXE_EVENT_GROUP);
  if (phase == Phase::ReadyToBoot) platform.Events().SignalGroup(EFI_EVENT_GROUP_READY_TO_BOOT);
}

// One LoadImage attempt. from_volume picks how the image is named to the loader: by device path
// into the volume, or as bytes in memory.
struct ImageCase {
  const char* what;
  bool defer;
  bool from_volume;
  Phase phase;
  EFI_STATUS expected;
};

class DeferredImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DeferredImages, LoadImageWaitsForTheEndOfDxeOnlyForImagesFromOutsideTheVolumes) {
  const ImageCase& c = GetParam();
  Platform platform;
  VariableStore store;
  platform.Dxe().AddFirmwareVolume({kVolume, {ApplicationFile(kLoaderFile, "Loader")}});
  platform.Images().RegisterProgram("Loader", Nothing);
  // The rules go in before the phase is entered, so that they are in place when the event group is
  // signalled.
  ApplyEndOfDxeRules({.defer_outside_images = c.defer}, platform, store);
  Enter(platform, c.phase);

  // Starts as null so that the last check can tell whether LoadImage handed out a handle.
  EFI_HANDLE image = nullptr;
  path_bytes::Bytes path = FirmwareFileDevicePath(kVolume, kLoaderFile);
  std::vector<UINT8> bytes = ImageFileBytes("Loader");
  // With a path and no buffer the loader has to fetch the file from the volume. With a buffer and
  // no path nothing ties the image to a volume, which makes it an outside image.
  const EFI_STATUS status =
      c.from_volume
          ? platform.BootServices()->LoadImage(false, platform.CoreImageHandle(), path_bytes::View(path), nullptr,
                                               0, &image)
          : platform.BootServices()->LoadImage(false, platform.CoreImageHandle(), nullptr, bytes.data(),
                                               bytes.size(), &image);
  EXPECT_EQ(status, c.expected) << c.what;
  EXPECT_EQ(image != nullptr, c.expected == EFI_SUCCESS) << c.what;
}

// The first three rows keep the image and move the phase. The last two stay before the end of DXE,
// where the first row is refused, and change the origin or the setting instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeferredImages,
    ::testing::Values(ImageCase{"outside image before the end of DXE", true, false, Phase::Dxe, EFI_ACCESS_DENIED},
                      ImageCase{"outside image after it", true, false, Phase::EndOfDxe, EFI_SUCCESS},
                      // Ready to boot is no end of DXE for the image loader.
                      ImageCase{"outside image after ready to boot only", true, false, Phase::ReadyToBoot,
                                EFI_ACCESS_DENIED},
                      ImageCase{"volume file before the end of DXE", true, true, Phase::Dxe, EFI_SUCCESS},
                      ImageCase{"no deferral: outside image at once", false, false, Phase::Dxe, EFI_SUCCESS}));

// One write of name under guid. The write is refused only if lock, phase, name and GUID all call
// for it, so the rows change these one at a time.
struct NameCase {
  const char* what;
  bool lock;
  std::u16string name;
  EFI_GUID guid;
  Phase phase;
  EFI_STATUS expected;
};

class LockedGlobalNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LockedGlobalNames, AfterTheEndOfDxeOnlyUefiNamesAreWrittenUnderTheGlobalGuid) {
  const NameCase& c = GetParam();
  Platform platform;
  VariableStore store;
  const std::vector<UINT8> value = {0x0F, 0x00};
  // Stored before the rules apply, because "Existing" is no UEFI name and a locked store would
  // refuse it. Attributes 7 are non-volatile (1), boot service (2) and runtime (4) access.
  ASSERT_EQ(store.Set(u"Existing", EFI_GLOBAL_VARIABLE_GUID, 7, value), EFI_SUCCESS);
  ApplyEndOfDxeRules({.lock_global_names = c.lock}, platform, store);
  Enter(platform, c.phase);

  EXPECT_EQ(store.Set(c.name, c.guid, 7, value), c.expected) << c.what;
  EXPECT_EQ(store.Find(c.name, c.guid) != nullptr, c.expected == EFI_SUCCESS) << c.what << ": nothing is stored";
  // A deletion of a variable under a locked name is refused the same way.
  const EFI_STATUS deletion = store.Set(u"Existing", EFI_GLOBAL_VARIABLE_GUID, 7, {});
  // Worked out from lock and phase rather than from c.expected, since "Existing" is locked
  // whatever name the row writes. In the BootCurrent row the write succeeds while this deletion is
  // refused.
  const bool locked = c.lock && c.phase != Phase::Dxe;
  EXPECT_EQ(deletion, locked ? kUndefinedGlobalNameStatus : EFI_SUCCESS) << c.what;
  // A refused deletion must leave the variable in place, and an accepted one must remove it.
  EXPECT_EQ(store.Find(u"Existing", EFI_GLOBAL_VARIABLE_GUID) != nullptr, locked) << c.what;
}

// LastBootCurrent is the name UEFI does not define. BootCurrent and Boot00A0 show that a fixed and
// a numbered name stay writable, and the kVendor row that other namespaces are not touched.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockedGlobalNames,
    ::testing::Values(
        NameCase{"own name before the end of DXE", true, u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID, Phase::Dxe,
                 EFI_SUCCESS},
        NameCase{"own name after it", true, u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID, Phase::EndOfDxe,
                 kUndefinedGlobalNameStatus},
        NameCase{"own name after ready to boot without an end of DXE", true, u"LastBootCurrent",
                 EFI_GLOBAL_VARIABLE_GUID, Phase::ReadyToBoot, kUndefinedGlobalNameStatus},
        NameCase{"UEFI name after it", true, u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID, Phase::EndOfDxe,
                 EFI_SUCCESS},
        NameCase{"numbered UEFI name after it", true, u"Boot00A0", EFI_GLOBAL_VARIABLE_GUID, Phase::EndOfDxe,
                 EFI_SUCCESS},
        NameCase{"own name under another GUID after it", true, u"LastBootCurrent", kVendor, Phase::EndOfDxe,
                 EFI_SUCCESS},
        NameCase{"no lock: own name after the end of DXE", false, u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID,
                 Phase::EndOfDxe, EFI_SUCCESS}));

TEST(UefiGlobalVariableNames, AreTheFixedNamesAndTheNumberedFormsWithFourHexDigits) {
  struct Case {
    std::u16string name;
    bool defined;
  };
  // The digits may be of either case (Boot00aF), but the rest of the name must match exactly, so
  // bootorder is refused. Boot000 and Boot00000 miss the four digits by one on either side, and
  // BootOrderDefault shows that starting with a defined name is not enough.
  const Case cases[] = {
      {u"BootOrder", true},        {u"PlatformLangCodes", true}, {u"OsIndicationsSupported", true},
      {u"Boot0000", true},         {u"Boot00aF", true},          {u"Driver1234", true},
      {u"Key000F", true},          {u"PlatformRecovery0000", true}, {u"SysPrep0001", true},
      {u"Boot000", false},         {u"Boot00000", false},        {u"Boot00G0", false},
      {u"BootOrderDefault", false}, {u"LastBootCurrent", false}, {u"BootMenu", false},
      {u"bootorder", false},       {u"", false},
  };
  // Narrowing the characters one by one for the message loses nothing, as the names are plain
  // ASCII.
  for (const Case& c : cases)
    EXPECT_EQ(IsUefiGlobalVariableName(c.name), c.defined) << std::string(c.name.begin(), c.name.end());
}

}  // namespace
}  // namespace emulator
