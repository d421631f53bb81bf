#pragma once

namespace zorvane {

// Options of the view animations: a bit set. The curve occupies bits 16-19 and the transition bits 20-23,
// so one value carries one curve and one transition.
using AnimationOptions = unsigned;

namespace AnimationOption {
inline constexpr AnimationOptions none = 0;
inline constexpr AnimationOptions layoutSubviews = 1u << 0;
inline constexpr AnimationOptions allowUserInteraction = 1u << 1;
inline constexpr AnimationOptions beginFromCurrentState = 1u << 2;
inline constexpr AnimationOptions repeat = 1u << 3;
inline constexpr AnimationOptions autoreverse = 1u << 4;
inline constexpr AnimationOptions curveEaseInOut = 0u << 16;
inline constexpr AnimationOptions curveEaseIn = 1u << 16;
inline constexpr AnimationOptions curveEaseOut = 2u << 16;
inline constexpr AnimationOptions curveLinear = 3u << 16;
inline constexpr AnimationOptions curveMask = 15u << 16;
inline constexpr AnimationOptions transitionNone = 0u << 20;
inline constexpr AnimationOptions transitionFlipFromLeft = 1u << 20;
inline constexpr AnimationOptions transitionFlipFromRight = 2u << 20;
inline constexpr AnimationOptions transitionCurlUp = 3u << 20;
inline constexpr AnimationOptions transitionCurlDown = 4u << 20;
inline constexpr AnimationOptions transitionCrossDissolve = 5u << 20;
inline constexpr AnimationOptions transitionFlipFromTop = 6u << 20;
inline constexpr AnimationOptions transitionFlipFromBottom = 7u << 20;
inline constexpr AnimationOptions transitionMask = 15u << 20;
} // namespace AnimationOption

} // namespace zorvane
