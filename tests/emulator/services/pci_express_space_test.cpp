/*
 * Reads PCI Express configuration space through the platform's access functions and checks that
 * anything absent reads as all ones.
 */
#include "emulator/services/pci_express_space.h"

#include <gtest/gtest.h>

#include "platformdata/hardware_access.h"

namespace emulator {
namespace {

TEST(PciExpressSpace, AbsentFunctionsReadAllOnesThroughTheSeam) {
  // Read before a space exists; constructing one below is enough for the same function to reach
  // it.
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x1C, 0, 0x52), 0xFFFF) << "no space at all";
  PciExpressSpace space;
  AddReferenceBoardRootPorts(space);
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x1C, 3, 0), 0xFFFF);
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x1C, 0, 0), 0x8086);
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x1C, 0, 0x52) & 0x2000, 0x2000);
  // An absent function would read as all ones, so a clear bit also shows that function 1 is there.
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x1C, 1, 0x52) & 0x2000, 0);
  EXPECT_EQ(platformdata::PciExpressRead16(0, 0x01, 0, 0xBA) & 0x40, 0x40);
  space.Write16(0, 0x1C, 3, 0x52, 0x2000);
  EXPECT_EQ(space.Read16(0, 0x1C, 3, 0x52), 0xFFFF) << "a write to an absent function is dropped";
  EXPECT_EQ(space.Read8(0, 0x1C, 0, 0x1000), 0xFF) << "past the 4 KiB of a function";
}

}  // namespace
}  // namespace emulator
