#pragma once

#include <cstdint>

namespace talvo {

// Device-independent modifier flags, bit for bit as config.json and the key tables use
// them.
using ModifierFlags = std::uint32_t;

inline constexpr ModifierFlags kFlagNone = 0;
inline constexpr ModifierFlags kFlagShift = 1u << 17;
inline constexpr ModifierFlags kFlagControl = 1u << 18;
inline constexpr ModifierFlags kFlagOption = 1u << 19;
inline constexpr ModifierFlags kFlagCommand = 1u << 20;
inline constexpr ModifierFlags kFlagFunction = 1u << 23;

// Key codes used by name in the code (the virtual key codes of the key tables).
namespace KeyCode {
inline constexpr std::uint16_t Return = 36;
inline constexpr std::uint16_t Tab = 48;
inline constexpr std::uint16_t Space = 49;
inline constexpr std::uint16_t Delete = 51;
inline constexpr std::uint16_t Escape = 53;
inline constexpr std::uint16_t RightCommand = 54;
inline constexpr std::uint16_t LeftCommand = 55;
inline constexpr std::uint16_t LeftShift = 56;
inline constexpr std::uint16_t CapsLock = 57;
inline constexpr std::uint16_t LeftOption = 58;
inline constexpr std::uint16_t LeftControl = 59;
inline constexpr std::uint16_t RightShift = 60;
inline constexpr std::uint16_t RightOption = 61;
inline constexpr std::uint16_t RightControl = 62;
inline constexpr std::uint16_t Function = 63;
}  // namespace KeyCode

}  // namespace talvo
