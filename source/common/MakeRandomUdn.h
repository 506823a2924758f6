#pragma once
// The media server's device identity texts ("UPnPUDN", "UPnPSerialNum"): eight
// 16-bit numbers from getrandom, each as four lower-case hex digits, grouped
// 8-4-20 with two dashes ("%04x%04x-%04x-%04x%04x%04x%04x%04x"), without "uuid:".
// Peers key on the identity, so it never comes from a guessable generator.
#include <string>

// The empty text when the kernel gives no random bytes.
std::wstring MakeRandomUdn();
