#pragma once
// Binds a socket to a random port 50000 + n with n below 15000, for listeners whose
// port nobody needs to know in advance. Bounded: 100 random draws, then every port of
// the range once in order; when none binds, the last bind error.
#include "platform/com/HResult.h"

#include <cstdint>
#include <functional>

// Binds socket to address:port; 0 on success, else the errno value.
using PortBinder = std::function<int(int socket, std::uint32_t address, std::uint16_t port)>;

constexpr std::uint16_t RandomPortBase = 50000;
constexpr std::uint16_t RandomPortCount = 15000;
constexpr int RandomPortDraws = 100;

int BindSocketToPort(int socket, std::uint32_t address, std::uint16_t port);

// *port gets the bound port on success.
HRESULT BindRandomPort(int socket, std::uint32_t address, std::uint16_t* port,
                       const PortBinder& binder = BindSocketToPort);
