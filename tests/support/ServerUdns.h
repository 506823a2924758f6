#pragma once
// The UDNs that suites write as the machine's "UPnPUDN" (upnp/ServerIdentity.h) before
// a server starts, so that they know the identity it must answer with: the test's own
// server (the main program's in-process server, or the media server program on the
// test's side) and the media server program on the other computer.
namespace test_support {

inline constexpr wchar_t OwnUdn[] = L"11111111-2222-33333333333333333333";
inline constexpr wchar_t OtherUdn[] = L"44444444-5555-66666666666666666666";

}
