/*
 * Checks ReportStatus on an emulated platform, first without and then with a status code service
 * installed. The fake service is a plain function pointer that gets no object, so it leaves its
 * last report and its call count in static members. The second test reads those members to see
 * that the arguments went through and that the service was looked up once.
 */
#include "lib/status_code.h"

#include <gtest/gtest.h>

#include "lib/service_tables.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

struct StatusCodeService {
  static EFI_STATUS EFIAPI Report(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                                  const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data) {
    last = {type, value, instance, callerId, data};
    ++reports;
    // A warning instead of success, so the test can tell that the service's own status comes back
    // to the caller.
    return EFI_WARN_WRITE_FAILURE;
  }
  struct Report_ {
    EFI_STATUS_CODE_TYPE type;
    EFI_STATUS_CODE_VALUE value;
    UINT32 instance;
    const EFI_GUID* callerId;
    const EFI_STATUS_CODE_DATA* data;
  };
  static inline Report_ last{};
  static inline int reports = 0;
  EFI_STATUS_CODE_RUNTIME_PROTOCOL protocol{Report};
};

TEST(ReportStatus, UnsupportedWithoutTheService) {
  test_support::TestPlatform platform;
  EXPECT_EQ(ReportStatus(EFI_PROGRESS_CODE, 0x03051001, 0, nullptr, nullptr), EFI_UNSUPPORTED);
  gBS = nullptr;  // after the boot services are gone
  EXPECT_EQ(ReportStatus(EFI_PROGRESS_CODE, 0x03051001, 0, nullptr, nullptr), EFI_UNSUPPORTED);
}

TEST(ReportStatus, PassesTheReportOnAndKeepsTheService) {
  test_support::TestPlatform platform;
  StatusCodeService service;
  platform.InstallProtocol(EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, &service.protocol);
  const EFI_GUID caller = EFI_GLOBAL_VARIABLE_GUID;
  const EFI_STATUS_CODE_DATA data = {sizeof(EFI_STATUS_CODE_DATA), 0, caller};
  EXPECT_EQ(ReportStatus(EFI_PROGRESS_CODE, 0x03051001, 2, &caller, &data), EFI_WARN_WRITE_FAILURE);
  EXPECT_EQ(StatusCodeService::last.type, EFI_PROGRESS_CODE);
  EXPECT_EQ(StatusCodeService::last.value, 0x03051001u);
  EXPECT_EQ(StatusCodeService::last.instance, 2u);
  // Compares addresses, not contents: the caller's pointers must be handed over as they are.
  EXPECT_EQ(StatusCodeService::last.callerId, &caller);
  EXPECT_EQ(StatusCodeService::last.data, &data);
  // Counted after the first report, so the second one must reach the service without another
  // LocateProtocol call.
  const size_t lookups = platform.ServiceCalls("LocateProtocol");
  ReportStatus(EFI_ERROR_CODE, 1, 0, nullptr, nullptr);
  EXPECT_EQ(platform.ServiceCalls("LocateProtocol"), lookups);
  EXPECT_EQ(StatusCodeService::reports, 2);
}

}  // namespace
}  // namespace bootmanager
