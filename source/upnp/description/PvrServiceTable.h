#pragma once
// The PersonalVideoRecorder service as a description: 35 actions whose arguments keep
// their order (in and out interleaved), each related to "A_ARG_TYPE_" + its type
// word, and 62 state variables, the last six evented. A_ARG_TYPE_TransferStatus
// takes the given allowed values.
#include "upnp/description/ScpdDocument.h"

ScpdDocument PvrServiceDocument(const std::vector<std::string>& transferStatusValues);
