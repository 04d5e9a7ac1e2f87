#include "tests/firmware/qemu_store.h"

#include <filesystem>

namespace qemu_test {

std::string CopyStockStore(const std::string& folder) {
  const std::string path = folder + "/vars.fd";
  std::filesystem::copy_file(QEMU_STOCK_VARS, path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

std::vector<uint8_t> U16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

}  // namespace qemu_test
