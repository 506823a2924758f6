#pragma once
// The reader runs that the fuzz targets make of one input, shared with the test
// that replays every kept finding. Tag inputs become an in-memory file opened
// through "/proc/self/fd/N", so the readers' own open and reads run.
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz_input {

// Id3TagReader::Read of the input as a file: its result.
int ReadId3(std::span<const std::uint8_t> input);

// Mp4TagReader::Read of the input as a file, then Mp4HasAccountIdAtom: the read's
// result.
int ReadMp4(std::span<const std::uint8_t> input);

// The input as a Windows Media file, then as a recorded-television file: each result.
std::vector<int> ReadAsf(std::span<const std::uint8_t> input);

// The input through the Ogg, FLAC and APE readers: each result.
std::vector<int> ReadVorbisApe(std::span<const std::uint8_t> input);

// ExifReader::ReadFile of the input, then the texts through the dispatcher's
// conversion to wide text: the read's result.
int ReadExif(std::span<const std::uint8_t> input);

// The input through the reader of every playlist extension, then through the ASX
// reader with the UTF-8 MIME row: each result.
std::vector<int> ReadPlaylists(std::span<const std::uint8_t> input);

} // namespace fuzz_input
