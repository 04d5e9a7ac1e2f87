// COM1 on the ISA bus: a driver for the ISA device Acpi(PNP0501,uid) that
// creates the UART child <device path>/Uart(115200,8,N,1) with
// EFI_SERIAL_IO_PROTOCOL.
//
// What the firmware writes is kept as the port's transcript (the raw bytes,
// escape sequences included); what the other end sends is scripted as bytes
// arriving at virtual times. Read returns the bytes that have arrived by now
// and EFI_TIMEOUT when fewer than asked for were there; with a loopback
// control bit set, written bytes come back as input. A change of the line
// settings (SetAttributes) reinstalls the child's device path with the new
// Uart node, as the node describes the line.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/core/virtual_clock.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/serial_io.h"

namespace emulator {

class SerialPort : public EmulatedDriver {
 public:
  explicit SerialPort(UINT32 uid = 0);
  ~SerialPort() override;

  // Bytes the other end sends, arriving at `time` (virtual ticks).
  void Send(UINT64 time, std::string_view bytes);
  // Called when scripted bytes arrive, so that a reader can poll for them.
  void SetArrivalListener(std::function<void()> listener) { listener_ = std::move(listener); }
  const std::string& Transcript() const { return transcript_; }

  EFI_HANDLE Controller() const { return controller_; }
  // The UART child, null while the port is stopped.
  EFI_HANDLE Port() const { return port_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Arrival {
    UINT64 time;
    char byte;
  };
  void TakeArrived();
  void ArmArrival();
  path_bytes::Bytes PathFor(const SERIAL_IO_MODE& mode) const;

  static EFI_STATUS EFIAPI Reset(EFI_SERIAL_IO_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI SetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 baud_rate, UINT32 fifo_depth,
                                         UINT32 timeout, EFI_PARITY_TYPE parity, UINT8 data_bits,
                                         EFI_STOP_BITS_TYPE stop_bits) noexcept;
  static EFI_STATUS EFIAPI SetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 control) noexcept;
  static EFI_STATUS EFIAPI GetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* control) noexcept;
  static EFI_STATUS EFIAPI Write(EFI_SERIAL_IO_PROTOCOL* This, UINTN* size, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI Read(EFI_SERIAL_IO_PROTOCOL* This, UINTN* size, VOID* buffer) noexcept;

  UINT32 uid_;
  ProtocolRecord<EFI_SERIAL_IO_PROTOCOL, SerialPort> serial_{};
  SERIAL_IO_MODE mode_{};
  UINT32 control_ = 0;
  std::vector<Arrival> script_;  // in time order
  size_t next_ = 0;              // first scripted byte not yet arrived
  std::deque<char> received_;    // arrived, not yet read
  std::string transcript_;
  std::function<void()> listener_;
  VirtualClock::AlarmId arrival_ = 0;
  path_bytes::Bytes parent_path_;
  path_bytes::Bytes port_path_;
  std::vector<path_bytes::Bytes> retired_paths_;  // earlier paths stay valid for whoever kept a pointer
  EFI_HANDLE controller_ = nullptr;
  EFI_HANDLE port_ = nullptr;
};

}  // namespace emulator
