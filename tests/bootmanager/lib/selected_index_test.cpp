/*
 * Runs ForEachSelectedIndex with a visitor that logs the indexes it accepts, then checks the log,
 * the returned status and the accumulator. The log is one global shared by both tests, so it is
 * cleared before a run whose visits are compared. The visitor hands back the address of that
 * global, which makes a null accumulator mean that no visit added anything.
 */
#include "lib/selected_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace bootmanager {
namespace {

// The accumulator is a list of visited indexes; the visit of index 7 adds
// nothing, as a group without devices does.
struct Visited {
  std::vector<UINT8> indexes;
};
Visited gVisited;

EFI_STATUS Visit(UINT8 index, Visited** accumulator) {
  // Returns before touching the log or the accumulator, so selection {7, 7} must end in
  // EFI_NOT_FOUND with an empty log.
  if (index == 7) return EFI_NOT_FOUND;
  gVisited.indexes.push_back(index);
  *accumulator = &gVisited;
  return EFI_SUCCESS;
}

TEST(ForEachSelectedIndex, VisitsTheSelectedIndexesBelowTheLimit) {
  struct Case {
    const char* what;
    std::vector<UINT8> selection;
    UINTN limit;
    std::vector<UINT8> visited;
    EFI_STATUS status;
  };
  const Case kCases[] = {
      {"no selection visits every index", {}, 3, {0, 1, 2}, EFI_SUCCESS},
      {"indexes at or above the limit are skipped", {5, 1}, 3, {1}, EFI_SUCCESS},
      {"given order, twice when given twice", {2, 0, 2}, 3, {2, 0, 2}, EFI_SUCCESS},
      {"a limit of 0 with no selection", {}, 0, {}, EFI_NOT_FOUND},
      {"only skipped indexes", {10, 11}, 10, {}, EFI_NOT_FOUND},
      {"visits that add nothing", {7, 7}, 10, {}, EFI_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    gVisited.indexes.clear();
    // Starts non-null, so finding null after EFI_NOT_FOUND proves that the function cleared it.
    Visited* accumulator = &gVisited;
    const UINT8* selection = c.selection.empty() ? nullptr : c.selection.data();
    EXPECT_EQ(ForEachSelectedIndex(selection, c.selection.size(), c.limit, Visit, &accumulator), c.status)
        << c.what;
    EXPECT_EQ(gVisited.indexes, c.visited) << c.what;
    if (c.status == EFI_NOT_FOUND) EXPECT_EQ(accumulator, nullptr) << c.what << ": starts from null";
  }
}

TEST(ForEachSelectedIndex, RefusesMissingArgumentsAndStopsAt256Indexes) {
  Visited* accumulator = nullptr;
  EXPECT_EQ(ForEachSelectedIndex<Visited>(nullptr, 0, 3, Visit, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ForEachSelectedIndex<Visited>(nullptr, 0, 3, nullptr, &accumulator), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ForEachSelectedIndex<Visited>(nullptr, 2, 3, Visit, &accumulator), EFI_INVALID_PARAMETER);
  gVisited.indexes.clear();
  EXPECT_EQ(ForEachSelectedIndex<Visited>(nullptr, 0, 1000, Visit, &accumulator), EFI_SUCCESS);
  // A limit of 1000 is cut to 256 indexes, and the visit of 7 logs nothing: 256 - 1 = 255.
  EXPECT_EQ(gVisited.indexes.size(), 255u) << "indexes 0 to 255 less the empty index 7";
  EXPECT_EQ(gVisited.indexes.back(), 255);
}

}  // namespace
}  // namespace bootmanager
