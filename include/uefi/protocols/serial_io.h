// EFI_SERIAL_IO_PROTOCOL: a UART with its line settings and control bits.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID EFI_SERIAL_IO_PROTOCOL_GUID = {
    0xBB25CF6F, 0xF1D4, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0xFD}};

constexpr UINT32 EFI_SERIAL_IO_PROTOCOL_REVISION = 0x00010000;

enum EFI_PARITY_TYPE : UINT32 { DefaultParity, NoParity, EvenParity, OddParity, MarkParity, SpaceParity };
enum EFI_STOP_BITS_TYPE : UINT32 { DefaultStopBits, OneStopBit, OneFiveStopBits, TwoStopBits };

// Control bits: the first group is settable with SetControl, all are read with GetControl.
constexpr UINT32 EFI_SERIAL_DATA_TERMINAL_READY = 0x0001;
constexpr UINT32 EFI_SERIAL_REQUEST_TO_SEND = 0x0002;
constexpr UINT32 EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE = 0x1000;
constexpr UINT32 EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE = 0x2000;
constexpr UINT32 EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE = 0x4000;
constexpr UINT32 EFI_SERIAL_CLEAR_TO_SEND = 0x0010;
constexpr UINT32 EFI_SERIAL_DATA_SET_READY = 0x0020;
constexpr UINT32 EFI_SERIAL_RING_INDICATE = 0x0040;
constexpr UINT32 EFI_SERIAL_CARRIER_DETECT = 0x0080;
constexpr UINT32 EFI_SERIAL_INPUT_BUFFER_EMPTY = 0x0100;
constexpr UINT32 EFI_SERIAL_OUTPUT_BUFFER_EMPTY = 0x0200;

struct SERIAL_IO_MODE {
  UINT32 ControlMask;
  UINT32 Timeout;  // microseconds
  UINT64 BaudRate;
  UINT32 ReceiveFifoDepth;
  UINT32 DataBits;
  UINT32 Parity;
  UINT32 StopBits;
};

struct EFI_SERIAL_IO_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_SERIAL_RESET)(EFI_SERIAL_IO_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_SERIAL_SET_ATTRIBUTES)(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate,
                                                      UINT32 ReceiveFifoDepth, UINT32 Timeout,
                                                      EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                                      EFI_STOP_BITS_TYPE StopBits);
typedef EFI_STATUS(EFIAPI* EFI_SERIAL_SET_CONTROL_BITS)(EFI_SERIAL_IO_PROTOCOL* This, UINT32 Control);
typedef EFI_STATUS(EFIAPI* EFI_SERIAL_GET_CONTROL_BITS)(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control);
typedef EFI_STATUS(EFIAPI* EFI_SERIAL_WRITE)(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_SERIAL_READ)(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);

struct EFI_SERIAL_IO_PROTOCOL {
  UINT32 Revision;
  EFI_SERIAL_RESET Reset;
  EFI_SERIAL_SET_ATTRIBUTES SetAttributes;
  EFI_SERIAL_SET_CONTROL_BITS SetControl;
  EFI_SERIAL_GET_CONTROL_BITS GetControl;
  EFI_SERIAL_WRITE Write;
  EFI_SERIAL_READ Read;
  SERIAL_IO_MODE* Mode;
};
static_assert(sizeof(EFI_SERIAL_IO_PROTOCOL) == 64);
