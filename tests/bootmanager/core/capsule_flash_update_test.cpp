// CapsuleFlashUpdate: the sleep type turned from S3 to S5 on a flash update,
// and the capsule's firmware volume processed and dispatched only when it
// lies inside the capsule, has a sound header and the platform accepts it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "bootmanager/core/bds_entry.h"
#include "bootmanager/core/security_diagnostic_tasks.h"
#include "emulator/core/pi_firmware_volume.h"
#include "emulator/hooks/security_policy.h"
#include "emulator/services/acpi_support.h"
#include "emulator/services/capsule_image.h"
#include "emulator/services/cpu_io.h"
#include "emulator/services/sleep_state_tables.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "uefi/firmware_volume_header.h"

namespace {

using bds_test::BdsPlatform;

// The port of the PM1a control register. The tests put it into the FADT, where the code under test
// finds it, and script its reading through CpuIo.
constexpr UINT32 kPm1aControl = 0x1804;
// Sleep types as the DSDT lists them. In the register they sit from bit 10 up: 5 << 10 is 0x1400
// and 7 << 10 is 0x1C00, the values used in the cases below.
constexpr UINT8 kS3 = 5, kS5 = 7;
constexpr EFI_GUID kCapsuleVolume = {0x6E4A1B7C, 0x33D2, 0x4F0B, {0x9D, 0x61, 0x0C, 0x8A, 0x55, 0x27, 0xE1, 0x3F}};
constexpr EFI_GUID kFlashDriverFile = {0x0B8E52F4, 0x7A61, 0x4C3D, {0xA2, 0x9F, 0x14, 0x6D, 0x3B, 0x80, 0xC5, 0x77}};
constexpr char kFlashDriver[] = "flash-update-driver";

int gResets = 0;
EFI_STATUS EFIAPI CountReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN) {
  ++gResets;
  return EFI_SUCCESS;
}

// Encodes a volume in its binary form, because the code under test reads the raw header. Its one
// driver file carries the name of the program that SetUp registers, which lets the dispatcher run
// it.
std::vector<UINT8> FlashVolume() {
  emulator::FirmwareVolumeImage volume{kCapsuleVolume, {emulator::DriverFile(kFlashDriverFile, kFlashDriver)}};
  return emulator::EncodePiFirmwareVolume(volume);
}

// Calls the task directly, without starting the driver. `platform` is declared before the services
// that are installed on it, so it is built before them and destroyed after them.
class CapsuleFlashUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.UseTablesWithoutDriver();
    platform.ConOut()->Reset = CountReset;
    // Gives the name inside the volume's driver file something to run. The program does nothing
    // but succeed; the test needs just the record of its start.
    platform.Core().Images().RegisterProgram(
        kFlashDriver, [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; },
        emulator::ImageKind::BootServiceDriver);
    ASSERT_EQ(io.Install(), EFI_SUCCESS);
    if (with_security_policy) ASSERT_EQ(policy.Install(), EFI_SUCCESS);
  }
  void InstallTables(std::vector<std::vector<UINT8>> tables) {
    for (std::vector<UINT8>& table : tables) {
      UINTN key = 0;
      ASSERT_EQ(acpi.InstallAcpiTable(table.data(), table.size(), &key), EFI_SUCCESS);
    }
  }
  // Sets the boot mode by hand, since the driver's entry, which would take it from the HOB list,
  // has not run.
  EFI_STATUS Run(UINT32 boot_mode) {
    bootmanager::mBootMode = boot_mode;
    return bootmanager::CapsuleFlashUpdate(nullptr, 0);
  }
  // Looks in the record of started images, so it proves that the volume was really dispatched and
  // not merely accepted.
  bool FlashDriverRan() {
    for (const auto& start : platform.Core().Images().Starts())
      if (start.name == kFlashDriver) return true;
    return false;
  }

  bool with_security_policy = true;
  BdsPlatform platform;
  emulator::AcpiSupport acpi;
  emulator::CpuIo io;
  emulator::SecurityPolicy policy;
};

// `reading` is what the control port returns, and `s5_first` picks the order of the two packages
// in the DSDT. Without a value in `written`, the port must not be written at all.
struct SleepCase {
  const char* what;
  UINT16 reading;
  bool s5_first;
  std::optional<UINT16> written;
};
void PrintTo(const SleepCase& c, std::ostream* out) { *out << c.what; }

// Adds the parameter through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class SleepTypes : public CapsuleFlashUpdate, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepTypes, OnAFlashUpdateAPendingS3BecomesS5BeforeTheVolumesDriversRun) {
  const SleepCase& c = GetParam();
  InstallTables({emulator::FadtWithPm1aControlBlock(kPm1aControl), emulator::DsdtWithSleepTypes(kS3, kS5, c.s5_first)});
  io.SetPort16(kPm1aControl, c.reading);
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());

  EXPECT_EQ(Run(BOOT_ON_FLASH_UPDATE), EFI_SUCCESS);

  if (c.written) {
    // Compares the whole list of writes, so a second write or one to another port fails too.
    EXPECT_EQ(io.Writes(), (std::vector<std::pair<UINT64, UINT16>>{{kPm1aControl, *c.written}}));
  } else {
    EXPECT_TRUE(io.Writes().empty());
  }
  // Expected in every case: whether the sleep type needed a change has no bearing on the volume.
  EXPECT_TRUE(FlashDriverRan());
  EXPECT_EQ(gResets, 1);
}

// In the second case 0x3401 is SLP_EN (0x2000), type 5 (0x1400) and bit 0. Clearing bits 10-13
// leaves 0x0001, and adding type 7 gives 0x1C01. SLP_EN stays clear, so the write itself does not
// put the machine to sleep.
INSTANTIATE_TEST_SUITE_P(
    Capsule, SleepTypes,
    ::testing::Values(SleepCase{"S3 pending: SLP_TYP becomes S5", 0x1400, false, 0x1C00},
                      SleepCase{"S3 pending with SLP_EN and other bits: only bits 10-13 change", 0x3401, false, 0x1C01},
                      SleepCase{"_S5_ before _S3_ in the DSDT: both are found", 0x1400, true, 0x1C00},
                      SleepCase{"already S5: nothing is written", 0x1C00, false, std::nullopt}),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(CapsuleFlashUpdate, InRecoveryModeOnlyTheVolumeIsProcessedAndDispatched) {
  InstallTables({emulator::FadtWithPm1aControlBlock(kPm1aControl), emulator::DsdtWithSleepTypes(kS3, kS5)});
  // The same pending S3 that a flash update rewrites. It is set up here so that the lack of a
  // write comes from the boot mode and not from the register.
  io.SetPort16(kPm1aControl, 0x1400);
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());

  EXPECT_EQ(Run(BOOT_IN_RECOVERY_MODE), EFI_SUCCESS);
  EXPECT_TRUE(io.Writes().empty());
  EXPECT_TRUE(FlashDriverRan());
}

TEST_F(CapsuleFlashUpdate, OtherBootModesAndBootsWithoutCapsuleDoNothing) {
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());
  EXPECT_EQ(Run(BOOT_WITH_FULL_CONFIGURATION), EFI_SUCCESS);
  EXPECT_FALSE(FlashDriverRan());
  // The policy was never asked, so the task stopped before authentication and not merely before
  // dispatch.
  EXPECT_TRUE(policy.FileSizesAsked().empty());
}

TEST_F(CapsuleFlashUpdate, WithoutACapsuleVolumeHobNothingIsProcessed) {
  // A missing capsule volume is no error, unlike a volume that is present but refused, which gives
  // EFI_DEVICE_ERROR.
  EXPECT_EQ(Run(BOOT_ON_FLASH_UPDATE), EFI_SUCCESS);
  EXPECT_FALSE(FlashDriverRan());
  EXPECT_EQ(gResets, 0);
}

TEST_F(CapsuleFlashUpdate, WithoutCpuIoOrSleepTypesTheVolumeIsStillProcessed) {
  // A DSDT without \_S5_: the sleep types are not both known.
  std::vector<UINT8> dsdt = emulator::DsdtWithSleepTypes(kS3, 0);
  InstallTables({emulator::FadtWithPm1aControlBlock(kPm1aControl), dsdt});
  io.SetPort16(kPm1aControl, 0x1400);
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());
  EXPECT_EQ(Run(BOOT_ON_FLASH_UPDATE), EFI_SUCCESS);
  // S3 is known and pending, but without the S5 type there is nothing valid to write, so the
  // register is left alone.
  EXPECT_TRUE(io.Writes().empty());
  EXPECT_TRUE(FlashDriverRan());
}

// A DSDT that ends right after "_S3_" and the first bytes of its package:
// the byte 9 past the name lies outside the table, which the scan must not
// read (the table is copied into a buffer of exactly its length).
TEST_F(CapsuleFlashUpdate, TheDsdtScanStopsAtTheTablesEnd) {
  // Puts \_S5_ first, so that \_S3_ is the last package and the cut falls inside it.
  std::vector<UINT8> dsdt = emulator::DsdtWithSleepTypes(kS3, kS5, true);
  // Cut inside the second package (\_S3_): its name and three bytes remain.
  const size_t header = sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  const size_t second_name = header + 7 + 14;
  // Leaves eight bytes from the start of the second name, so an offset of 9 is already outside the
  // table.
  dsdt.resize(second_name + 8);
  const UINT32 length = static_cast<UINT32>(dsdt.size());
  // Offset 4 is the Length field of the ACPI header, which must agree with the shortened table.
  // The checksum covers this field, so it is recomputed afterwards.
  std::memcpy(dsdt.data() + 4, &length, sizeof(length));
  emulator::FixAcpiChecksum(dsdt);
  InstallTables({emulator::FadtWithPm1aControlBlock(kPm1aControl), dsdt});
  io.SetPort16(kPm1aControl, 0x1400);
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());

  EXPECT_EQ(Run(BOOT_ON_FLASH_UPDATE), EFI_SUCCESS);
  // The value of S3 was cut off, so the pending 0x1400 cannot be recognised and is not replaced.
  EXPECT_TRUE(io.Writes().empty());
}

// One way to make a volume unacceptable. A null `spoil` leaves the capsule's bytes intact, and
// `policy` is the security policy's answer.
struct VolumeCase {
  const char* what;
  std::function<void(emulator::CapsuleImage&)> spoil;
  UINT64 hob_length_cut;  // bytes the HOB's length falls short of the capsule
  EFI_STATUS policy;
};
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

class UntrustedVolumes : public CapsuleFlashUpdate, public ::testing::WithParamInterface<VolumeCase> {};

// Points at the volume inside the capsule, right after the capsule header, so that a case can
// damage the volume's own header fields.
UINT8* VolumeOf(emulator::CapsuleImage& capsule) { return capsule.Bytes().data() + emulator::CapsuleImage::kHeaderSize; }

TEST_P(UntrustedVolumes, AreNotProcessed) {
  const VolumeCase& c = GetParam();
  emulator::CapsuleImage capsule(FlashVolume());
  if (c.spoil) c.spoil(capsule);
  // The length is given explicitly so that a case can make the HOB one byte too short while the
  // capsule itself stays whole.
  capsule.AddHob(platform.Core().Hobs(), capsule.Bytes().size() - c.hob_length_cut);
  policy.SetAnswer(c.policy);

  // Recovery mode leaves out the sleep-type step, so these cases need no ACPI tables and the
  // status comes from the volume checks.
  EXPECT_EQ(Run(BOOT_IN_RECOVERY_MODE), EFI_DEVICE_ERROR);
  EXPECT_FALSE(FlashDriverRan());
  EXPECT_EQ(gResets, 0);
}

// The cases with a damaged header or length have a policy that accepts, so the structural checks
// must refuse them. The last case is the reverse: a sound volume that the policy turns down.
INSTANTIATE_TEST_SUITE_P(
    Capsule, UntrustedVolumes,
    ::testing::Values(
        VolumeCase{"HeaderSize past the capsule's length",
                   [](emulator::CapsuleImage& c) {
                     // One more than the whole capsule, which would place the volume's start
                     // outside the buffer.
                     const UINT32 size = static_cast<UINT32>(c.Bytes().size() + 1);
                     std::memcpy(c.Bytes().data() + offsetof(EFI_CAPSULE_HEADER, HeaderSize), &size, sizeof(size));
                   },
                   0, EFI_SUCCESS},
        VolumeCase{"FvLength past the capsule volume HOB's length", nullptr, 1, EFI_SUCCESS},
        VolumeCase{"no _FVH signature",
                   [](emulator::CapsuleImage& c) { VolumeOf(c)[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature)] = 'X'; },
                   0, EFI_SUCCESS},
        VolumeCase{"a header checksum that does not hold",
                   [](emulator::CapsuleImage& c) { VolumeOf(c)[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum)] ^= 1; },
                   0, EFI_SUCCESS},
        VolumeCase{"HeaderLength past FvLength",
                   [](emulator::CapsuleImage& c) {
                     // An even number, so it is a whole count of 16-bit words and must be refused
                     // for its size. Summing a header of that length would read past the end of
                     // the volume.
                     const UINT16 length = 0xFFFE;
                     std::memcpy(VolumeOf(c) + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), &length, 2);
                   },
                   0, EFI_SUCCESS},
        VolumeCase{"the platform's security policy refuses the volume", nullptr, 0, EFI_SECURITY_VIOLATION}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return "Case" + std::to_string(info.index); });

class CapsuleWithoutSecurityPolicy : public CapsuleFlashUpdate {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which reads the flag to decide whether to install the
    // policy.
    with_security_policy = false;
    CapsuleFlashUpdate::SetUp();
  }
};

TEST_F(CapsuleWithoutSecurityPolicy, AVolumeNobodyCanAuthenticateIsNotProcessed) {
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());
  // Having no policy to ask counts as a refusal, not as consent.
  EXPECT_EQ(Run(BOOT_IN_RECOVERY_MODE), EFI_DEVICE_ERROR);
  EXPECT_FALSE(FlashDriverRan());
}

TEST_F(CapsuleFlashUpdate, TheAcceptedVolumeIsTheOneAuthenticated) {
  emulator::CapsuleImage capsule(FlashVolume());
  capsule.AddHob(platform.Core().Hobs());
  EXPECT_EQ(Run(BOOT_IN_RECOVERY_MODE), EFI_SUCCESS);
  // One question, about the volume's full size. The capsule's size would be larger by its header,
  // so this shows which bytes were put to the policy.
  EXPECT_EQ(policy.FileSizesAsked(), std::vector<UINTN>{FlashVolume().size()});
}

}  // namespace
