// The variable store of the emulated platform, with the semantics of UEFI's
// GetVariable, SetVariable, GetNextVariableName and QueryVariableInfo.
//
// Layout of the store, and the order GetNextVariableName walks it in:
//
//   volatile list      [v1][v2]...        creation order, dropped at reset
//   non-volatile list  [n1][n2][n3]...    store order: a rewrite keeps its
//                                         place, a new variable (also a
//                                         deleted and recreated one) goes last
//
// The walk lists every volatile variable first, then the non-volatile ones,
// as the firmware this platform copies does.
//
// A variable's size is the size of its name (with terminator) plus its data;
// it is bounded per variable, and each list is bounded as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"
#include "uefi/runtime_services.h"

namespace emulator {

// Attribute bits of UEFI 2.x beyond NV, BS and RT. The store keeps NV, BS and
// RT; it supports APPEND_WRITE as a way of writing and none of the others.
constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x00000040;
constexpr UINT32 EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x00000080;

struct Variable {
  std::u16string name;  // without terminator
  EFI_GUID guid{};
  UINT32 attributes = 0;
  std::vector<UINT8> data;

  bool NonVolatile() const { return (attributes & EFI_VARIABLE_NON_VOLATILE) != 0; }
  // Name with terminator plus data: what counts against the limits.
  UINT64 Footprint() const { return (name.size() + 1) * sizeof(CHAR16) + data.size(); }
};

struct VariableStoreLimits {
  UINT64 max_variable_size = 0x10000;    // name + data of one variable
  UINT64 non_volatile_size = 0x40000;    // all non-volatile variables together
  UINT64 volatile_size = 0x40000;        // all volatile variables together
};

// One SetVariable call as the boot log shows it.
struct VariableWrite {
  std::u16string name;  // empty when the call gave no readable name
  EFI_GUID guid{};
  UINT32 attributes = 0;
  UINTN data_size = 0;
  EFI_STATUS status = EFI_SUCCESS;
};

// One change that a SetVariable call committed: the variable as it is now, or
// its removal.
struct VariableChange {
  Variable variable;  // for a removal: name and GUID only
  bool deleted = false;
};

struct VariableCounters {
  UINT64 reads = 0;       // GetVariable calls
  UINT64 writes = 0;      // SetVariable calls
  UINT64 name_walks = 0;  // GetNextVariableName calls
};

class VariableStore {
 public:
  VariableStore() = default;
  explicit VariableStore(const VariableStoreLimits& limits) : limits_(limits) {}

  // The UEFI services, with their parameters and answers.
  EFI_STATUS GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                         UINTN* DataSize, VOID* Data);
  EFI_STATUS GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid);
  EFI_STATUS SetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                         UINTN DataSize, const VOID* Data);
  EFI_STATUS QueryVariableInfo(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                               UINT64* RemainingVariableStorageSize, UINT64* MaximumVariableSize) const;

  // SetVariable for tests and scenarios: same checks, counters and hooks.
  EFI_STATUS Set(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes,
                 std::span<const UINT8> data);
  // Looks a variable up without counting a read.
  const Variable* Find(std::u16string_view name, const EFI_GUID& guid) const;
  // Every variable, in the order GetNextVariableName lists them.
  std::vector<const Variable*> List() const;
  size_t Count() const { return volatile_.size() + non_volatile_.size(); }

  // Forgets the volatile variables, as a reset does.
  void DropVolatile() { volatile_.clear(); }
  // The store as the next boot finds it: the non-volatile variables and the
  // limits, without volatile variables, counters, faults or hooks.
  VariableStore CopyForNextBoot() const;

  const VariableStoreLimits& Limits() const { return limits_; }
  void SetLimits(const VariableStoreLimits& limits) { limits_ = limits; }
  // Bytes the variables of one list take (see Variable::Footprint).
  UINT64 Used(bool non_volatile) const;

  // Fault injection, counted in SetVariable calls from the call of the setter
  // on (n = 1 is the next call). The n-th call fails with `status` and
  // changes nothing.
  void FailNthWrite(UINT64 n, EFI_STATUS status = EFI_DEVICE_ERROR);
  // From the n-th call on, every write that would store data answers
  // EFI_OUT_OF_RESOURCES; deletions still work, as on a full flash.
  void ReportFullFromNthWrite(UINT64 n);
  void ClearFaults();

  // Called after every SetVariable call with its outcome.
  void SetWriteHook(std::function<void(const VariableWrite&)> hook) { hooks_.write = std::move(hook); }
  // Called for every change a SetVariable call commits, before it returns.
  void SetChangeHook(std::function<void(const VariableChange&)> hook) { hooks_.change = std::move(hook); }
  // Asked before every write or deletion of a well-formed call: an error
  // status refuses it (the call answers that status and changes nothing), as
  // firmware does that guards names by policy.
  void SetWriteCheck(std::function<EFI_STATUS(std::u16string_view name, const EFI_GUID& guid)> check) {
    hooks_.check = std::move(check);
  }

  const VariableCounters& Counters() const { return counters_; }

  // Makes a change committed on another copy of this store happen here too,
  // with the same place in the store order. Limits are not checked: the copy
  // that committed it checked them.
  void ApplyChange(const VariableChange& change);

  // The serialised form, for handing a store between processes: limits and
  // variables in store order, no counters, faults or hooks
  // (variable_store_image.cpp). Deserialize accepts only what a store could
  // hold and answers nothing for anything else.
  std::vector<UINT8> Serialize() const;
  static std::optional<VariableStore> Deserialize(std::span<const UINT8> bytes);

 private:
  EFI_STATUS Write(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                   UINTN DataSize, const VOID* Data, std::u16string* name);
  std::vector<Variable>& ListOf(bool non_volatile) { return non_volatile ? non_volatile_ : volatile_; }
  Variable* FindMutable(std::u16string_view name, const EFI_GUID& guid, bool* non_volatile);
  void Erase(std::u16string_view name, const EFI_GUID& guid);
  bool StoreFull() const;
  // Length of a terminated name of at most `max_chars` characters, or
  // nothing when there is no terminator within them.
  static std::optional<size_t> NameLength(const CHAR16* name, size_t max_chars);
  size_t MaxNameChars() const;

  VariableStoreLimits limits_;
  std::vector<Variable> volatile_;
  std::vector<Variable> non_volatile_;
  VariableCounters counters_;
  std::optional<UINT64> fail_at_write_;
  EFI_STATUS fail_status_ = EFI_DEVICE_ERROR;
  std::optional<UINT64> full_from_write_;
  // Hooks belong to one store object: a copy starts without them, so that a
  // snapshot never reports its changes as the original's, and assigning a
  // copy keeps the target's hooks. A move takes them along.
  struct Hooks {
    Hooks() = default;
    Hooks(const Hooks&) {}
    Hooks& operator=(const Hooks&) { return *this; }
    Hooks(Hooks&&) = default;
    Hooks& operator=(Hooks&&) = default;
    std::function<void(const VariableWrite&)> write;
    std::function<void(const VariableChange&)> change;
    std::function<EFI_STATUS(std::u16string_view, const EFI_GUID&)> check;
  };
  Hooks hooks_;
};

}  // namespace emulator
