#pragma once
// What the peer's endpoint answers (see ipc_test_peer.cpp).
#include "ipc/ipc.h"

namespace peer {

using platform::ipc::kWmUser;

constexpr uint32_t kAdd = kWmUser + 1;         // answers wParam + lParam
constexpr uint32_t kAccumulate = kWmUser + 2;  // posted: adds wParam to the sum
constexpr uint32_t kSum = kWmUser + 3;         // answers the sum
constexpr uint32_t kCallBack = kWmUser + 4;    // sends kEcho(99) to the window wParam, answers its result + 1
constexpr uint32_t kEcho = kWmUser + 5;        // answered by the test's own window
constexpr uint32_t kHandled = kWmUser + 6;     // answers how many messages the peer has handled
// WM_COPYDATA: answers copyDataId * 1000 + the sum of the bytes, or -1 when wParam is not the sender.

}  // namespace peer
