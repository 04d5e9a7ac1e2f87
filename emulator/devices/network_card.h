// The network card at 00:19.0: a driver for the PCI function of class
// 02h/00h (Ethernet) that creates the child <controller path>/MAC(mac,0x1)
// with EFI_SIMPLE_NETWORK_PROTOCOL.
//
// The interface keeps UEFI's state machine (stopped, started, initialized;
// each member checks it), its receive filters, station address and
// multicast list, and takes frames for transmission: they are recorded,
// given back by GetStatus as sent, and go nowhere, since the emulated wire
// has nobody on it but the scripted PXE answers (pxe_boot.h). Nothing is
// ever received, so Receive is EFI_NOT_READY and WaitForPacket never comes.
// The interface keeps no statistics and has no NV RAM: Statistics and
// NvData answer EFI_UNSUPPORTED, as UEFI lets them.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/simple_network.h"

namespace emulator {

using MacAddress = std::array<UINT8, 6>;

constexpr MacAddress kReferenceMac = {0x00, 0x15, 0x17, 0x8A, 0x00, 0x19};

class NetworkCard : public EmulatedDriver {
 public:
  explicit NetworkCard(MacAddress mac = kReferenceMac);
  ~NetworkCard() override;

  EFI_HANDLE Controller() const { return controller_; }
  // The MAC child, null while there is none.
  EFI_HANDLE Interface() const { return child_; }
  EFI_SIMPLE_NETWORK_PROTOCOL* Snp() { return &snp_.protocol; }
  // Every frame transmitted, media header included.
  const std::vector<std::vector<UINT8>>& Sent() const { return sent_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  void ResetMode();
  // EFI_NOT_STARTED when stopped, EFI_DEVICE_ERROR when started but not initialized.
  EFI_STATUS RequireInitialized() const;

  static EFI_STATUS EFIAPI SnpStart(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI SnpStop(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Initialize(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN extra_rx,
                                      UINTN extra_tx) noexcept;
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINT32 enable, UINT32 disable,
                                          BOOLEAN reset_mcast, UINTN mcast_count,
                                          EFI_MAC_ADDRESS* mcast) noexcept;
  static EFI_STATUS EFIAPI StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN reset,
                                          EFI_MAC_ADDRESS* address) noexcept;
  static EFI_STATUS EFIAPI Statistics(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN reset, UINTN* size,
                                      EFI_NETWORK_STATISTICS* table) noexcept;
  static EFI_STATUS EFIAPI MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN ipv6, EFI_IP_ADDRESS* ip,
                                        EFI_MAC_ADDRESS* mac) noexcept;
  static EFI_STATUS EFIAPI NvData(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN read_write, UINTN offset,
                                  UINTN size, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINT32* interrupts,
                                     VOID** tx_buffer) noexcept;
  static EFI_STATUS EFIAPI Transmit(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN header_size, UINTN buffer_size,
                                    VOID* buffer, EFI_MAC_ADDRESS* source, EFI_MAC_ADDRESS* destination,
                                    UINT16* protocol) noexcept;
  static EFI_STATUS EFIAPI Receive(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN* header_size, UINTN* buffer_size,
                                   VOID* buffer, EFI_MAC_ADDRESS* source, EFI_MAC_ADDRESS* destination,
                                   UINT16* protocol) noexcept;
  static VOID EFIAPI WaitForPacketCheck(EFI_EVENT event, VOID* context) noexcept;

  MacAddress mac_;
  ProtocolRecord<EFI_SIMPLE_NETWORK_PROTOCOL, NetworkCard> snp_{};
  EFI_SIMPLE_NETWORK_MODE mode_{};
  std::vector<std::vector<UINT8>> sent_;
  std::deque<VOID*> recycled_;  // transmit buffers GetStatus has not handed back yet
  path_bytes::Bytes path_;
  EFI_HANDLE controller_ = nullptr;
  EFI_HANDLE child_ = nullptr;
};

}  // namespace emulator
