/*
 * Reports status codes through the located runtime protocol and checks what the listener stored
 * and answered. The answer is a setting that applies to later calls, and a report is stored even
 * when the answer is an error. The service is tied to the listener's lifetime, and one platform
 * accepts a single listener at a time.
 */
#include "emulator/hooks/status_code_listener.h"

#include <gtest/gtest.h>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

EFI_STATUS_CODE_RUNTIME_PROTOCOL* Locate(Platform& platform) {
  VOID* service = nullptr;
  platform.BootServices()->LocateProtocol(&EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, nullptr, &service);
  return static_cast<EFI_STATUS_CODE_RUNTIME_PROTOCOL*>(service);
}

TEST(StatusCodeListener, KeepsEveryReportWithItsExtendedData) {
  Platform platform;
  StatusCodeListener listener;
  EFI_STATUS_CODE_RUNTIME_PROTOCOL* service = Locate(platform);
  ASSERT_NE(service, nullptr);
  // Extended data is a header followed directly by its payload; the header gives its own size, 20,
  // and the payload's, 4.
  struct {
    EFI_STATUS_CODE_DATA header;
    UINT32 value;
  } data = {{sizeof(EFI_STATUS_CODE_DATA), sizeof(UINT32), {}}, 0x11223344};
  const EFI_GUID caller = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

  EXPECT_EQ(service->ReportStatusCode(EFI_PROGRESS_CODE, 0x03138000, 0, nullptr, nullptr), EFI_SUCCESS);
  listener.SetAnswer(EFI_DEVICE_ERROR);
  EXPECT_EQ(service->ReportStatusCode(EFI_ERROR_CODE, 0x0101, 2, &caller, &data.header), EFI_DEVICE_ERROR);

  ASSERT_EQ(listener.Reports().size(), 2u);
  EXPECT_EQ(listener.Reports()[0].value, 0x03138000u);
  // Null caller and data pointers are stored as an absent id and an empty buffer.
  EXPECT_FALSE(listener.Reports()[0].caller_id.has_value());
  EXPECT_TRUE(listener.Reports()[0].data.empty());
  EXPECT_EQ(listener.Reports()[1].instance, 2u);
  EXPECT_TRUE(listener.Reports()[1].caller_id.has_value());
  // The stored bytes cover header and payload together, 20 + 4 = 24.
  EXPECT_EQ(listener.Reports()[1].data.size(), sizeof(data));
  EXPECT_EQ(platform.Log().OfKind("status-code")[0].text, "type 0x00000001 value 0x03138000 instance 0");
}

TEST(StatusCodeListener, TheServiceExistsOncePerPlatform) {
  Platform platform;
  {
    StatusCodeListener listener;
    // The refused second listener must leave the first one installed; the block's end then removes
    // that one, making room for another.
    EXPECT_THROW(StatusCodeListener second, std::logic_error);
  }
  EXPECT_EQ(Locate(platform), nullptr);
  EXPECT_NO_THROW(StatusCodeListener again);
}

}  // namespace
}  // namespace emulator
