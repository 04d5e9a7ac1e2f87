// The platform's scriptable pre-boot authentication: PBA_PROTOCOL, whose
// Authenticate answers the scripted results one after another (the last
// one from then on), and the "PbaStatusVar" that arms it.
//
//   emulator::PreBootAuthentication pba;
//   pba.SetResults({EFI_ACCESS_DENIED, EFI_SUCCESS});   // wrong, then right
//   pba.Install();
//   pba.Arm(store);                                     // "PbaStatusVar", byte 11 = 1
#pragma once

#include <vector>

#include "emulator/runtime/variable_store.h"
#include "protocols/pre_boot_authentication.h"

namespace emulator {

class PreBootAuthentication {
 public:
  PreBootAuthentication();
  PreBootAuthentication(const PreBootAuthentication&) = delete;
  PreBootAuthentication& operator=(const PreBootAuthentication&) = delete;

  EFI_STATUS Install();
  void SetResults(std::vector<EFI_STATUS> results) { results_ = std::move(results); }
  // Writes "PbaStatusVar" of `size` bytes (12 when armed normally) with
  // byte 11 set to `armed` when the value reaches it.
  static EFI_STATUS Arm(VariableStore& store, UINT8 armed = 1, size_t size = 12);

  // How often Authenticate ran, and the TPL each call ran at.
  size_t Attempts() const { return tpls_.size(); }
  const std::vector<EFI_TPL>& TplsAtCall() const { return tpls_; }

 private:
  struct Record {
    PBA_PROTOCOL protocol;
    PreBootAuthentication* owner;
  };
  static EFI_STATUS EFIAPI Authenticate(PBA_PROTOCOL* This, UINT64* Out) noexcept;

  Record record_{};
  std::vector<EFI_STATUS> results_ = {EFI_SUCCESS};
  std::vector<EFI_TPL> tpls_;
};

}  // namespace emulator
